/*
 * Holds one application pointer, null until set and never deleted here.
 */
#include "platform/WinApp.h"

namespace {

CWinApp* g_pApp = nullptr;

} // namespace

CWinApp* AfxGetApp()
{
    return g_pApp;
}

void AfxSetCurrentApp(CWinApp* pApp)
{
    g_pApp = pApp;
}
