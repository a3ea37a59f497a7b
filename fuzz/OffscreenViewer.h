#pragma once
// The viewer started once in a fuzz process, offscreen, with settings and a work folder of
// its own, its first empty window closed; and the steps the whole-path targets share.

#include "app/BMP_App.h"
#include "display/DisplayPrep.h"
#include "platform/Gdi.h"
#include "platform/UiHost.h"
#include "res/Resources.h"

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline CBMP_App* g_pApp = nullptr;
inline std::filesystem::path g_home;

inline void ProcessEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline CMDIFrameWnd* Main()
{
    return static_cast<CMDIFrameWnd*>(g_pApp->m_pMainWnd);
}

inline CDocTemplate* PictureTemplate()
{
    return g_pApp->GetDocTemplates().front();
}

inline void CloseAll()
{
    while (!PictureTemplate()->GetDocuments().empty())
        PictureTemplate()->GetDocuments().front()->OnCloseDocument();
    ProcessEvents();
}

// Paints the view into its pixels now.
inline void Paint(CView* pView)
{
    reinterpret_cast<QWidget*>(pView->m_hWnd)->grab();
}

inline void UseDisplayDepth(int bitsPerPixel)
{
    setenv("PELMORA_DISPLAY_BPP", std::to_string(bitsPerPixel).c_str(), 1);
    ForgetDisplayBitsPerPixel();
    SetDisplayDeviceBitsPerPixel(bitsPerPixel);
}

inline void RemoveHome()
{
    std::error_code error;
    std::filesystem::remove_all(g_home, error);
}

// Starts the viewer on the first call; the folder for the run's files.
inline std::filesystem::path StartViewer(CUiHost* pHost)
{
    if (g_pApp)
        return g_home / "work";
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string home = std::filesystem::temp_directory_path() / "pelmora-fuzz-XXXXXX";
    if (!mkdtemp(home.data()))
        abort();
    g_home = home;
    std::atexit(RemoveHome);
    std::filesystem::create_directories(g_home / "work");
    setenv("XDG_CONFIG_HOME", (g_home / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    static int argc = 1;
    static char name[] = "pelmora-fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    RegisterProgramResources();
    AfxSetUiHost(pHost);
    g_pApp = new CBMP_App;
    if (!g_pApp->InitApplication() || !g_pApp->InitInstance())
        abort();
    Main()->MoveWindow(0, 0, 1000, 800);   // room for frames fitted to pictures
    CloseAll();
    return g_home / "work";
}

}  // namespace fuzz
