#pragma once
// Frame windows: CFrameWnd, the multi-document main window CMDIFrameWnd and the child frame
// CMDIChildWnd, which holds one view.

#include "platform/Wnd.h"

#include <vector>

class CDocTemplate;
class CDocument;
class CMDIChildWnd;
class CView;

// What a new frame needs to create its view.
struct CCreateContext {
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;   // the frame being copied (New Window), or null
};

// Framework commands that frames handle.
enum : UINT {
    ID_WINDOW_NEW = 57648,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE_HORZ = 57651,
    AFX_IDM_FIRST_MDICHILD = 0xFF00,   // the window list of the Window menu
};

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
    DECLARE_MESSAGE_MAP()

public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Creates the window with the menu, accelerators, icon and title of resource
    // nIDResource. FALSE, with nothing created, when the resources are missing.
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);

    virtual CView* GetActiveView() const;
    void SetActiveView(CView* pView);
    virtual CDocument* GetActiveDocument();
    virtual CFrameWnd* GetActiveFrame();

    // Routes to the active view (and through it its document), then this frame, then
    // the application.
    BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI, BOOL bQuery = FALSE) override;

    // Sends the first update to the frame's views, and shows the frame.
    virtual void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    // Closing by the user or by the framework.
    virtual void OnClose();

    UINT m_nIDHelp = 0;           // the resource number it was loaded from
    DWORD m_dwStyle = 0;
    int m_nWindow = 0;            // number of this window on its document, 0 when alone
    CString m_strTitle;           // title from the resource

protected:
    CView* CreateView(CCreateContext* pContext);
    void PostNcDestroy() override;

    CView* m_pViewActive = nullptr;
};

class CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNAMIC(CMDIFrameWnd)
    DECLARE_MESSAGE_MAP()

public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
    BOOL DestroyWindow() override;

    CMDIChildWnd* MDIGetActive() const;
    void MDIActivate(CWnd* pWndActivate);
    void MDICascade();
    void MDITile();
    void MDIIconArrange();
    // The MDI client area, parent of every child frame.
    CWnd* GetMDIClient() { return &m_wndMDIClient; }

    CView* GetActiveView() const override;
    CDocument* GetActiveDocument() override;
    CFrameWnd* GetActiveFrame() override;

    // Routes to the active child first (view, document, child frame, application), then
    // this frame, then the application.
    BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI, BOOL bQuery = FALSE) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    void OnClose() override;

    // Runs the command as a menu item or accelerator does: only when the update handlers
    // leave it enabled. Returns whether it ran.
    BOOL SendCommand(UINT nID);
    // The framework's child frames, in creation order.
    const std::vector<CMDIChildWnd*>& GetChildFrames() const { return m_children; }

    void OnWindowNew();
    void OnMDIWindowCmd(UINT nID);   // arrange, cascade, tile
    void OnUpdateMDIWindowCmd(CCmdUI* pCmdUI);

    // Called by the framework when the active child changes (null: none) and when a child
    // frame appears or goes.
    void OnActiveChildChanged(CMDIChildWnd* pChild);
    // Resource number of the menu bar shown.
    UINT GetCurrentMenu() const;
    void AddChild(CMDIChildWnd* pChild);
    void RemoveChild(CMDIChildWnd* pChild);

protected:
    CWnd m_wndMDIClient;
    std::vector<CMDIChildWnd*> m_children;
    UINT m_nCurrentMenu = 0;   // resource number of the menu shown
    struct Impl;
    Impl* m_pImpl = nullptr;

    friend class CMDIChildWnd;
};

class CMDIChildWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIChildWnd)

public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    // Creates the child in the main frame's MDI area with the view of pContext.
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
    BOOL DestroyWindow() override;

    CMDIFrameWnd* GetMDIFrame() const { return m_pMDIFrame; }
    void MDIActivate();
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    void OnClose() override;

protected:
    CMDIFrameWnd* m_pMDIFrame = nullptr;
};
