#pragma once
// CView: the window that shows a document inside a child frame. It keeps its own
// client-area pixels: drawing through a client-area device context goes into them, and
// every paint calls OnDraw and then shows them.

#include "platform/Wnd.h"

class CDC;
class CDocument;
struct CCreateContext;

typedef intptr_t LPARAM;

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)

public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }

    // Called at every paint, before the pixels are shown.
    virtual void OnDraw(CDC* pDC) = 0;
    // The first update, after the frame is made: calls OnUpdate.
    virtual void OnInitialUpdate();
    // The document changed: invalidates the whole view.
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);

    // Routes to this view's table, then its document's.
    BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI, BOOL bQuery = FALSE) override;
    BOOL DestroyWindow() override;

    // Creates the view's widget inside pParentWnd's client area and joins the context's
    // document.
    BOOL Create(CWnd* pParentWnd, CCreateContext* pContext);

protected:
    void PostNcDestroy() override;

    CDocument* m_pDocument = nullptr;

    friend class CDocument;
};
