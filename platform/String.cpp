#include "platform/String.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

LPCSTR OrEmpty(LPCSTR psz)
{
    return psz ? psz : "";
}

char FoldAsciiLower(char ch)
{
    return (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : ch;
}

char FoldAsciiUpper(char ch)
{
    return (ch >= 'a' && ch <= 'z') ? char(ch - 'a' + 'A') : ch;
}

int ClampToLength(int value, int length)
{
    if (value < 0)
        return 0;
    return value > length ? length : value;
}

}   // namespace

CString::CString(LPCSTR psz) : m_str(OrEmpty(psz))
{
}

CString& CString::operator=(LPCSTR psz)
{
    m_str.assign(OrEmpty(psz));
    return *this;
}

char CString::operator[](int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetLength())
        return 0;
    return m_str[size_t(nIndex)];
}

CString CString::Left(int nCount) const
{
    return Mid(0, nCount);
}

CString CString::Right(int nCount) const
{
    int count = ClampToLength(nCount, GetLength());
    return Mid(GetLength() - count, count);
}

CString CString::Mid(int nFirst) const
{
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const
{
    int first = ClampToLength(nFirst, GetLength());
    int count = ClampToLength(nCount, GetLength() - first);
    CString part;
    part.m_str.assign(m_str, size_t(first), size_t(count));
    return part;
}

int CString::Find(char ch, int nStart) const
{
    if (nStart > GetLength())
        return -1;
    size_t pos = m_str.find(ch, size_t(nStart < 0 ? 0 : nStart));
    return pos == std::string::npos ? -1 : int(pos);
}

int CString::Find(LPCSTR pszSub, int nStart) const
{
    if (!pszSub || nStart > GetLength())
        return -1;
    size_t pos = m_str.find(pszSub, size_t(nStart < 0 ? 0 : nStart));
    return pos == std::string::npos ? -1 : int(pos);
}

int CString::ReverseFind(char ch) const
{
    size_t pos = m_str.rfind(ch);
    return pos == std::string::npos ? -1 : int(pos);
}

int CString::Compare(LPCSTR psz) const
{
    return std::strcmp(m_str.c_str(), OrEmpty(psz));
}

int CString::CompareNoCase(LPCSTR psz) const
{
    LPCSTR left = m_str.c_str();
    LPCSTR right = OrEmpty(psz);
    for (;; ++left, ++right) {
        int a = (unsigned char)FoldAsciiLower(*left);
        int b = (unsigned char)FoldAsciiLower(*right);
        if (a != b || a == 0)
            return a - b;
    }
}

CString& CString::MakeLower()
{
    for (char& ch : m_str)
        ch = FoldAsciiLower(ch);
    return *this;
}

CString& CString::MakeUpper()
{
    for (char& ch : m_str)
        ch = FoldAsciiUpper(ch);
    return *this;
}

void CString::Format(LPCSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    va_list measure;
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, OrEmpty(pszFormat), measure);
    va_end(measure);
    // Formatted apart from m_str, which may itself be one of the arguments.
    std::string text;
    if (length > 0) {
        text.resize(size_t(length));
        std::vsnprintf(text.data(), text.size() + 1, OrEmpty(pszFormat), args);
    }
    va_end(args);
    m_str.swap(text);
}

CString& CString::operator+=(const CString& str)
{
    m_str += str.m_str;
    return *this;
}

CString& CString::operator+=(LPCSTR psz)
{
    m_str += OrEmpty(psz);
    return *this;
}

CString& CString::operator+=(char ch)
{
    m_str += ch;
    return *this;
}

CString operator+(const CString& str1, const CString& str2)
{
    CString result(str1);
    result += str2;
    return result;
}

CString operator+(const CString& str, LPCSTR psz)
{
    CString result(str);
    result += psz;
    return result;
}

CString operator+(LPCSTR psz, const CString& str)
{
    CString result(psz);
    result += str;
    return result;
}

CString operator+(const CString& str, char ch)
{
    CString result(str);
    result += ch;
    return result;
}

CString operator+(char ch, const CString& str)
{
    CString result;
    result += ch;
    result += str;
    return result;
}

bool operator==(const CString& str1, const CString& str2)
{
    return str1.Compare(str2) == 0;
}

bool operator==(const CString& str, LPCSTR psz)
{
    return str.Compare(psz) == 0;
}

std::strong_ordering operator<=>(const CString& str1, const CString& str2)
{
    return str1.Compare(str2) <=> 0;
}

std::strong_ordering operator<=>(const CString& str, LPCSTR psz)
{
    return str.Compare(psz) <=> 0;
}
