#include "platform/WinApp.h"

#include "platform/DocTemplate.h"
#include "platform/Document.h"
#include "platform/Frame.h"
#include "platform/Resources.h"
#include "platform/View.h"

#include <QApplication>

#include <algorithm>
#include <set>
#include <string>

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, &CWinApp::OnUpdateRecentFileMenu)
    ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE1 + 15, &CWinApp::OnOpenRecentFile)
END_MESSAGE_MAP()

namespace {

CWinApp* g_pApp = nullptr;

void DestroyViewFrame(CView* pView)
{
    if (CFrameWnd* frame = pView->GetParentFrame())
        frame->DestroyWindow();
    else
        pView->DestroyWindow();
}

void UpdateFrameCounts(CDocument* pDoc)
{
    std::vector<CFrameWnd*> frames;
    for (CView* view : pDoc->GetViews()) {
        CFrameWnd* frame = view->GetParentFrame();
        if (frame && std::find(frames.begin(), frames.end(), frame) == frames.end())
            frames.push_back(frame);
    }
    int number = 0;
    for (CFrameWnd* frame : frames) {
        frame->m_nWindow = frames.size() > 1 ? ++number : 0;
        frame->OnUpdateFrameTitle(TRUE);
    }
}

void AddToRecentFileList(LPCSTR lpszPathName)
{
    if (g_pApp)
        g_pApp->AddToRecentFileList(lpszPathName);
}

void RemoveDocument(CDocTemplate* pTemplate, CDocument* pDoc)
{
    pTemplate->RemoveDocument(pDoc);
}

void ShowWaitCursor(BOOL bShow)
{
    if (!QGuiApplication::instance())
        return;
    if (bShow)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

const CDocumentWindowHooks DOCUMENT_WINDOW_HOOKS = {
    &DestroyViewFrame,
    &UpdateFrameCounts,
    &AddToRecentFileList,
    &RemoveDocument,
};

} // namespace

CWinApp* AfxGetApp()
{
    return g_pApp;
}

void CCommandLineInfo::ParseParam(LPCSTR pszParam, BOOL bFlag, BOOL)
{
    CString param(pszParam);
    if (bFlag) {
        if (param.CompareNoCase("p") == 0) {
            m_nShellCommand = FilePrint;
        } else if (param.CompareNoCase("pt") == 0) {
            m_nShellCommand = FilePrintTo;
            m_nPrintToArgs = 3;
        } else if (param.CompareNoCase("dde") == 0) {
            m_nShellCommand = FileDDE;
        } else if (param.CompareNoCase("unregister") == 0 || param.CompareNoCase("unregserver") == 0) {
            m_nShellCommand = AppUnregister;
        }
        return;
    }
    if (m_strFileName.IsEmpty()) {
        m_strFileName = param;
        if (m_nShellCommand == FileNew)
            m_nShellCommand = FileOpen;
        return;
    }
    // After /pt and the file: printer, driver, port.
    if (m_nShellCommand == FilePrintTo && m_nPrintToArgs > 0) {
        CString* fields[] = {&m_strPrinterName, &m_strDriverName, &m_strPortName};
        *fields[3 - m_nPrintToArgs] = param;
        --m_nPrintToArgs;
    }
}

CWinApp::CWinApp(LPCSTR lpszAppName)
{
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName;
    }
    g_pApp = this;
    AfxSetDocumentWindowHooks(&DOCUMENT_WINDOW_HOOKS);
    AfxSetWaitCursorHandler(&ShowWaitCursor);
}

CWinApp::~CWinApp()
{
    for (CDocTemplate* tmpl : m_templates)
        delete tmpl;
    if (g_pApp == this)
        g_pApp = nullptr;
}

BOOL CWinApp::InitApplication()
{
    if (!m_pszAppName) {
        AfxLoadString(AFX_IDS_APP_TITLE, m_strAppName);
        m_pszAppName = m_strAppName;
    }
    return TRUE;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::Run()
{
    if (m_pMainWnd && QCoreApplication::instance())
        QCoreApplication::exec();
    return ExitInstance();
}

int CWinApp::ExitInstance()
{
    SaveRecentFileList();
    return 0;
}

BOOL CWinApp::Enable3dControls()
{
    return TRUE;
}

void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey)
{
    m_strRegistryKey = lpszRegistryKey;
    m_pszRegistryKey = m_strRegistryKey;
    m_pszProfileName = m_pszAppName;
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    m_nMaxMRU = std::min(nMaxMRU, 16u);
    // FIXME: read the list from the settings once they exist
}

void CWinApp::SaveRecentFileList()
{
    // FIXME: write the list to the settings once they exist
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    m_templates.push_back(pTemplate);
}

CDocument* CWinApp::OpenDocumentFile(LPCSTR lpszFileName)
{
    return m_templates.empty() ? nullptr : m_templates.front()->OpenDocumentFile(lpszFileName);
}

void CWinApp::AddToRecentFileList(LPCSTR lpszPathName)
{
    if (m_nMaxMRU == 0)
        return;
    CString path(lpszPathName);
    std::erase_if(m_recentFiles, [&](const CString& entry) { return entry.CompareNoCase(path) == 0; });
    m_recentFiles.insert(m_recentFiles.begin(), path);
    if (m_recentFiles.size() > m_nMaxMRU)
        m_recentFiles.resize(m_nMaxMRU);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    for (size_t i = 0; i < m_args.size(); ++i) {
        LPCSTR param = m_args[i];
        BOOL flag = param[0] == '/' || param[0] == '-';
        rCmdInfo.ParseParam(flag ? param + 1 : param, flag, i + 1 == m_args.size());
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo)
{
    switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        if (!OnCmdMsg(ID_FILE_NEW, nullptr))
            OnFileNew();
        return m_pMainWnd ? TRUE : FALSE;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(rCmdInfo.m_strFileName) ? TRUE : FALSE;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo:
        // Printed without a window shown; the program ends afterwards.
        m_nCmdShow = 0;
        if (OpenDocumentFile(rCmdInfo.m_strFileName) && m_pMainWnd)
            m_pMainWnd->OnCmdMsg(ID_FILE_PRINT_DIRECT, nullptr);
        return FALSE;
    case CCommandLineInfo::FileNothing:
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CWinApp::OnCmdMsg(UINT nID, CCmdUI* pCmdUI, BOOL bQuery)
{
    return DispatchOwnCmdMsg(nID, pCmdUI, bQuery);
}

void CWinApp::OnFileNew()
{
    if (!m_templates.empty())
        m_templates.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFilePrintSetup()
{
    // FIXME: the printer setup dialog; printing is not supported, so nothing to set up
}

void CWinApp::CloseAllDocuments()
{
    for (CDocTemplate* tmpl : m_templates)
        tmpl->CloseAllDocuments();
}

void CWinApp::OnAppExit()
{
    if (m_pMainWnd && m_pMainWnd->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        static_cast<CFrameWnd*>(m_pMainWnd)->OnClose();
    else
        CloseAllDocuments();
}

void CWinApp::OnOpenRecentFile(UINT nID)
{
    size_t index = nID - ID_FILE_MRU_FILE1;
    if (index >= m_recentFiles.size())
        return;
    CString path = m_recentFiles[index];
    if (!OpenDocumentFile(path))
        m_recentFiles.erase(m_recentFiles.begin() + index);
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    // FIXME: show the recent files in place of the item
    pCmdUI->Enable(!m_recentFiles.empty());
}

int AfxWinMain(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    for (int i = 1; i < argc; ++i)
        app->m_args.push_back(argv[i]);
    if (!app->InitApplication() || !app->InitInstance()) {
        if (app->m_pMainWnd)
            app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}
