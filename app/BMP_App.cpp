#include "app/BMP_App.h"

#include "app/ChildFrm.h"
#include "app/MainFrm.h"
#include "display/BMP_View.h"
#include "display/DisplayPrep.h"
#include "document/BMP_Doc.h"
#include "res/Resources.h"

namespace {

// An overlapped window with caption, system menu, sizing border and both boxes, whose
// title shows the active document's.
constexpr DWORD MAIN_FRAME_STYLE = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE;

} // namespace

BEGIN_MESSAGE_MAP(CBMP_App, CWinApp)
    ON_COMMAND(ID_FILE_OPEN, &CBMP_App::OnOpenBmp)
    ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)   // never reached: the entry above wins
    ON_COMMAND(ID_READ_PICT, &CBMP_App::OnReadPict)
    ON_UPDATE_COMMAND_UI(ID_READ_PICT, &CBMP_App::OnUpdateReadPict)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, &CBMP_App::OnUpdateFileSave)
    ON_COMMAND(ID_APP_ABOUT, &CBMP_App::OnAppAbout)
    ON_COMMAND(ID_HOMEPAGE, &CBMP_App::OnHomePage)
    ON_COMMAND(ID_ABOUT_PICT, &CBMP_App::OnAboutPict)
    ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_PRINT_SETUP, &CWinApp::OnFilePrintSetup)
END_MESSAGE_MAP()

// No name of its own: the framework takes string 57344.
CBMP_App::CBMP_App() = default;

BOOL CBMP_App::InitApplication()
{
    return CWinApp::InitApplication();
}

BOOL CBMP_App::InitInstance()
{
    Enable3dControls();
    SetRegistryKey("Tarvin");
    LoadStdProfileSettings(4);
    GetDisplayBitsPerPixel();   // read and cached before the first picture is drawn

    AddDocTemplate(new CMultiDocTemplate(IDR_PICTTYPE, RUNTIME_CLASS(CBMP_Doc), RUNTIME_CLASS(CChildFrame),
                                         RUNTIME_CLASS(CBMP_View)));

    auto* pMainFrame = new CMainFrame;
    if (!pMainFrame->LoadFrame(IDR_MAINFRAME, MAIN_FRAME_STYLE)) {
        delete pMainFrame;
        return FALSE;
    }
    m_pMainWnd = pMainFrame;

    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    if (!ProcessShellCommand(cmdInfo))
        return FALSE;

    pMainFrame->ShowWindow(m_nCmdShow);
    pMainFrame->UpdateWindow();
    return TRUE;
}

CDocument* CBMP_App::OpenDocumentFile(LPCSTR lpszFileName)
{
    return CWinApp::OpenDocumentFile(lpszFileName);
}

void CBMP_App::OnUpdateFileSave(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(FALSE);   // documents are never modified, so there is nothing to save
}

void CBMP_App::OnUpdateReadPict(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
}
