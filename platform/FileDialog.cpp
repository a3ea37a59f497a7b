#include "platform/FileDialog.h"
#include "platform/File.h"
#include "platform/FrameworkStrings.h"
#include "platform/Resources.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

LPCSTR OrEmpty(LPCSTR psz)
{
    return psz ? psz : "";
}

// Position of the extension's dot in the last component of path, or npos.
size_t FindExtensionDot(const std::string& path)
{
    size_t slash = path.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < start)
        return std::string::npos;
    return dot;
}

}   // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                         LPCSTR lpszFilter, CWnd*)
{
    m_request.bOpenFileDialog = bOpenFileDialog;
    m_request.defExt = OrEmpty(lpszDefExt);
    m_request.fileName = OrEmpty(lpszFileName);
    m_request.dwFlags = dwFlags;
    m_request.filter = OrEmpty(lpszFilter);
}

int CFileDialog::DoModal()
{
    if (m_ofn.lpstrTitle) {
        m_request.title = m_ofn.lpstrTitle;
    } else {
        CString title;
        AfxLoadString(m_request.bOpenFileDialog ? AFX_IDS_OPENFILE : AFX_IDS_SAVEFILE, title);
        m_request.title = LPCSTR(title);
    }
    std::string chosen;
    if (!AfxGetUiHost()->RunFileDialog(m_request, chosen) || chosen.empty())
        return IDCANCEL;
    std::string full = CompleteFileDialogPath(m_request, chosen);
    m_strPathName = full.c_str();
    if (!(m_request.dwFlags & OFN_NOCHANGEDIR)) {
        std::string folder = full.substr(0, full.rfind('/'));
        // Best effort: if the folder went away under the dialog, the full path still names the file.
        [[maybe_unused]] int changed = chdir(folder.empty() ? "/" : folder.c_str());
    }
    return IDOK;
}

CString CFileDialog::GetPathName() const
{
    return m_strPathName;
}

CString CFileDialog::GetFileName() const
{
    int slash = m_strPathName.ReverseFind('/');
    return m_strPathName.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const
{
    std::string path = LPCSTR(m_strPathName);
    size_t dot = FindExtensionDot(path);
    return dot == std::string::npos ? CString() : CString(path.c_str() + dot + 1);
}

CString CFileDialog::GetFileTitle() const
{
    std::string path = LPCSTR(m_strPathName);
    size_t slash = path.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = FindExtensionDot(path);
    return CString(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start).c_str());
}

std::vector<std::pair<std::string, std::string>> ParseFileDialogFilter(const std::string& filter)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos < filter.size()) {
        size_t bar = filter.find('|', pos);
        if (bar == std::string::npos)
            bar = filter.size();
        if (bar == pos)
            break;   // "||" ends the list
        parts.push_back(filter.substr(pos, bar - pos));
        pos = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

std::string CompleteFileDialogPath(const UiFileDialogRequest& request, const std::string& chosen)
{
    std::string full = LPCSTR(AfxGetFullPath(chosen.c_str()));
    // A file chosen to be opened that is there as named keeps its name: old Mac files often
    // have no extension.
    struct stat status;
    if (request.bOpenFileDialog && stat(full.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        return full;
    if (!request.defExt.empty() && FindExtensionDot(full) == std::string::npos)
        full += "." + request.defExt;
    return full;
}
