#include "app/HelpDialogs.h"

#include "app/BMP_App.h"
#include "res/Resources.h"

// No parent of their own: the framework puts them over the main window.
CVersion_Dlg::CVersion_Dlg() : CDialog(IDD_VERSION)
{
}

CAboutPICT_Dlg::CAboutPICT_Dlg() : CDialog(IDD_ABOUT_PICT)
{
}

void CBMP_App::OnAppAbout()
{
    CVersion_Dlg dialog;
    dialog.DoModal();
}

void CBMP_App::OnAboutPict()
{
    CAboutPICT_Dlg dialog;
    dialog.DoModal();
}

void CBMP_App::OnHomePage()
{
    CString address = AfxGetProfileString(HOME_PAGE_SECTION, HOME_PAGE_ENTRY, DEFAULT_HOME_PAGE);
    // Nothing is reported when no browser starts.
    ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOW);
}
