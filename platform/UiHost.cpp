#include "platform/UiHost.h"
#include "platform/ConsoleUiHost.h"

#include <atomic>

namespace {

std::atomic<CUiHost*> g_pCurrentHost{nullptr};
std::atomic<PFN_RUNTEMPLATEDIALOG> g_pfnRunTemplateDialog{nullptr};

CUiHost& DefaultHost()
{
    static CConsoleUiHost* host = new CConsoleUiHost;   // outlives every static object
    return *host;
}

}   // namespace

CUiHost* AfxGetUiHost()
{
    CUiHost* host = g_pCurrentHost.load();
    return host ? host : &DefaultHost();
}

CUiHost* AfxSetUiHost(CUiHost* pHost)
{
    CUiHost* previous = g_pCurrentHost.exchange(pHost);
    return previous ? previous : &DefaultHost();
}

void AfxSetTemplateDialogRunner(PFN_RUNTEMPLATEDIALOG pfnRun)
{
    g_pfnRunTemplateDialog.store(pfnRun);
}

int AfxRunTemplateDialog(CDialog* pDialog, UINT nIDTemplate)
{
    PFN_RUNTEMPLATEDIALOG run = g_pfnRunTemplateDialog.load();
    return run ? run(pDialog, nIDTemplate) : -1;
}

std::string DescribeMessageBoxButtons(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK: return "OK";
    case MB_OKCANCEL: return "OK Cancel";
    case MB_ABORTRETRYIGNORE: return "Abort Retry Ignore";
    case MB_YESNOCANCEL: return "Yes No Cancel";
    case MB_YESNO: return "Yes No";
    case MB_RETRYCANCEL: return "Retry Cancel";
    default: return "?";
    }
}

std::string DescribeMessageBoxIcon(UINT type)
{
    switch (type & MB_ICONMASK) {
    case 0: return "";
    case MB_ICONHAND: return "stop";
    case MB_ICONQUESTION: return "question";
    case MB_ICONEXCLAMATION: return "exclamation";
    case MB_ICONINFORMATION: return "information";
    default: return "?";
    }
}

BOOL IsMessageBoxButton(UINT type, int result)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK: return result == IDOK;
    case MB_OKCANCEL: return result == IDOK || result == IDCANCEL;
    case MB_ABORTRETRYIGNORE: return result == IDABORT || result == IDRETRY || result == IDIGNORE;
    case MB_YESNOCANCEL: return result == IDYES || result == IDNO || result == IDCANCEL;
    case MB_YESNO: return result == IDYES || result == IDNO;
    case MB_RETRYCANCEL: return result == IDRETRY || result == IDCANCEL;
    default: return FALSE;
    }
}
