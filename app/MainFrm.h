#pragma once
// CMainFrame: the main window, a multi-document frame without toolbar or status bar.

#include "platform/Framework.h"

class CMainFrame : public CMDIFrameWnd {
    DECLARE_DYNAMIC(CMainFrame)

public:
    CMainFrame();
    ~CMainFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
};
