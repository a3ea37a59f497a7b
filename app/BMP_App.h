#pragma once
// CBMP_App: the application object. Its start-up makes the one document template and the
// main window and carries out the command line; it handles the open and help commands and
// keeps Save disabled and Read PICT enabled.

#include "platform/Framework.h"

class CBMP_App : public CWinApp {
    DECLARE_MESSAGE_MAP()

public:
    CBMP_App();

    BOOL InitApplication() override;
    BOOL InitInstance() override;
    CDocument* OpenDocumentFile(LPCSTR lpszFileName) override;

    // Open BMP (57601) and Read PICT (32771), in OpenCommands.cpp.
    void OnOpenBmp();
    void OnReadPict();
    // The version dialog (57664), the home page (32773) and About PICT (32774), in
    // HelpDialogs.cpp.
    void OnAppAbout();
    void OnHomePage();
    void OnAboutPict();

    void OnUpdateFileSave(CCmdUI* pCmdUI);
    void OnUpdateReadPict(CCmdUI* pCmdUI);
};

// The home page's address: "HomePage" in the "Settings" section of the application's
// profile, else this.
constexpr LPCSTR HOME_PAGE_SECTION = "Settings";
constexpr LPCSTR HOME_PAGE_ENTRY = "HomePage";
constexpr LPCSTR DEFAULT_HOME_PAGE = "https://example.org/pelmora/";
