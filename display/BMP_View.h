#pragma once
// CBMP_View: the picture window's view. It shows its document's picture stretched over
// the whole client area, fits its child frame to the picture on the first drawing, and
// shows pictures of up to 8 bits per pixel with inverted colours on request.

#include "platform/Framework.h"

#include <cstdint>

class CBMP_Doc;

// Cascade steps taken so far, shared by every view; only FitFrameToPicture changes it.
extern DWORD g_nCascade;

// DrawDib's bitsLength when the caller vouches for a well-formed DIB.
constexpr DWORD DIB_BITS_AS_HEADER_IMPLIES = 0xFFFFFFFF;

class CBMP_View : public CView {
    DECLARE_DYNCREATE(CBMP_View)
    DECLARE_MESSAGE_MAP()

public:
    CBMP_View();
    ~CBMP_View() override;

    int16_t m_bDrawError;     // DrawDib failed; the view draws nothing more
    BOOL m_bInverted;         // 0 or 1: the picture is shown with inverted colours
    int16_t m_bAsked256;      // the 256-colour question was asked in this view
    int16_t m_b256Colors;     // and answered Yes: full-colour pictures are reduced
    int16_t m_bFitted;        // the child frame was fitted to the picture
    int16_t m_nPalColors;     // logical-palette entries of the drawing in progress

    CBMP_Doc* GetDocument() const;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnDraw(CDC* pDC) override;
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;

    // Draws the DIB stretched over lpRect through the logical palette (none when it has no
    // entries). No byte at or past bitsLength bytes of bits is read; with
    // DIB_BITS_AS_HEADER_IMPLIES the header says how many there are. 0 when drawn, 1 when no
    // device-dependent bitmap could be made, after the message.
    int DrawDib(CDC* pDC, RECT* lpRect, LOGPALETTE* pPalette, BITMAPINFO* pInfo,
                BITMAPINFOHEADER* pHeader, const BYTE* bits, DWORD usage,
                DWORD bitsLength = DIB_BITS_AS_HEADER_IMPLIES);
    // Moves and sizes the child frame so that its client area takes the picture's shape.
    void FitFrameToPicture(RECT* lpRect, CBMP_Doc* pDoc);

    // The display routines, one per kind of document (display/DisplayPrep.cpp). bToggling is
    // TRUE from the invert command, which shows the state it is about to set.
    void DisplayBmp(CBMP_Doc* pDoc, RECT* lpRect, BOOL bToggling);
    void DisplayPict(CBMP_Doc* pDoc, RECT* lpRect, BOOL bToggling);

    void OnInvert();
    void OnUpdateInvert(CCmdUI* pCmdUI);
    void OnUpdateFilePrint(CCmdUI* pCmdUI);
    void OnUpdateFilePrintPreview(CCmdUI* pCmdUI);
};
