/*
 * Answers each request at once, without waiting for a user. SetAnswer and SetFileDialogPath store
 * replies that ShowMessageBox and RunFileDialog look up later, so they must run before the
 * question comes. A stored reply is not used up: it serves every later question of its kind until
 * it is replaced.
 */
#include "platform/ConsoleUiHost.h"
#include "platform/FrameworkStrings.h"

namespace {

// The answer as the message box's button shows it: "はい(Y)", "ｷｬﾝｾﾙ"...
CString ResultName(int result)
{
    LPCSTR label = AfxGetMessageBoxButtonLabel(result);
    return label ? AfxStripMnemonic(label) : CString("?");
}

// Cancel where there is one; otherwise the button that does nothing.
int DefaultAnswer(UINT type)
{
    // The mask drops icon and default-button flags: MB_YESNO | MB_ICONQUESTION (0x24) becomes
    // MB_YESNO (4).
    switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;
    }
}

}   // namespace

CConsoleUiHost::CConsoleUiHost(std::FILE* stream) : m_pStream(stream)
{
}

std::FILE* CConsoleUiHost::Stream() const
{
    return m_pStream ? m_pStream : stderr;
}

void CConsoleUiHost::SetAnswer(UINT type, int result)
{
    m_answers[type & MB_TYPEMASK] = result;
}

void CConsoleUiHost::SetFileDialogPath(LPCSTR path)
{
    // The flag tells null from an empty path: "" still counts as an answer, and RunFileDialog then
    // returns TRUE.
    m_bHasPath = path != nullptr;
    m_strPath = path ? path : "";
}

int CConsoleUiHost::ShowMessageBox(LPCSTR text, LPCSTR, UINT type)
{
    std::FILE* stream = Stream();
    std::fputs(text ? text : "", stream);
    UINT buttons = type & MB_TYPEMASK;
    if (buttons == MB_OK) {
        std::fputc('\n', stream);
        std::fflush(stream);
        return IDOK;
    }
    auto preset = m_answers.find(buttons);
    int result = DefaultAnswer(type);
    // A preset that IsMessageBoxButton rejects for this type is ignored, and the default stands.
    if (preset != m_answers.end() && IsMessageBoxButton(type, preset->second))
        result = preset->second;
    std::fprintf(stream, " [%s]\n", LPCSTR(ResultName(result)));
    std::fflush(stream);
    return result;
}

BOOL CConsoleUiHost::RunFileDialog(const UiFileDialogRequest&, std::string& path)
{
    if (!m_bHasPath)
        return FALSE;
    path = m_strPath;
    return TRUE;
}

int CConsoleUiHost::RunDialog(CDialog*, UINT)
{
    return -1;
}

BOOL CConsoleUiHost::OpenUrl(LPCSTR address)
{
    std::fprintf(Stream(), "%s\n", address ? address : "");
    std::fflush(Stream());
    return FALSE;
}
