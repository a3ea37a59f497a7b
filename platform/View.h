#pragma once
// CView: the window that shows a document inside a child frame. It keeps its own
// client-area pixels: drawing through a client-area device context goes into them, and
// every paint calls OnDraw and then shows them.

#include "platform/Wnd.h"

class CDC;
class CDocument;
struct CCreateContext;

typedef intptr_t LPARAM;

// What a print job is to do, as the view's print steps see it.
struct CPrintInfo {
    BOOL m_bDirect = FALSE;    // printed without the print dialog
    BOOL m_bPreview = FALSE;   // print preview
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    UINT m_nMinPage = 1;
    UINT m_nMaxPage = 0xFFFF;

    void SetMaxPage(UINT nMaxPage) { m_nMaxPage = nMaxPage; }
    UINT GetMaxPage() const { return m_nMaxPage; }
};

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

    // Printing. This platform has no printer, so DoPreparePrinting finds none and returns
    // FALSE, and the print commands stop there, as they do when the user cancels.
    virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);
    BOOL DoPreparePrinting(CPrintInfo* pInfo);
    void OnFilePrint();          // 57607, and 57608 without the dialog
    void OnFilePrintPreview();   // 57609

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
