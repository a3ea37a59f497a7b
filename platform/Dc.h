#pragma once
// Device-context and GDI-object wrappers.
//
// A wrapper owns the handle it was given by Attach or a Create call: its destructor deletes
// it. Objects returned as "the one selected before" are the wrapper that owns that handle,
// or a wrapper of the layer's own that lives as long as the handle; never delete them.

#include "platform/Gdi.h"
#include "platform/Object.h"

class CGdiObject : public CObject {
public:
    HGDIOBJ m_hObject = nullptr;

    CGdiObject() = default;
    ~CGdiObject() override;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    BOOL DeleteObject();
};

class CBitmap : public CGdiObject {
public:
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    BOOL Attach(HBITMAP hBitmap) { return CGdiObject::Attach(hBitmap); }
    HBITMAP Detach() { return static_cast<HBITMAP>(CGdiObject::Detach()); }
    // Fills *pBitMap; 0 when no bitmap is attached.
    int GetBitmap(BITMAP* pBitMap) const;
    static CBitmap* FromHandle(HBITMAP hBitmap);
};

class CPalette : public CGdiObject {
public:
    operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
    BOOL Attach(HPALETTE hPalette) { return CGdiObject::Attach(hPalette); }
    HPALETTE Detach() { return static_cast<HPALETTE>(CGdiObject::Detach()); }
    BOOL CreatePalette(const LOGPALETTE* lpLogPalette);
    int GetEntryCount() const;
    static CPalette* FromHandle(HPALETTE hPalette);
};

class CDC : public CObject {
public:
    HDC m_hDC = nullptr;

    CDC() = default;
    ~CDC() override;   // deletes a device context it created or was attached to

    HDC GetSafeHdc() const { return m_hDC; }
    BOOL Attach(HDC hDC);
    HDC Detach();

    // A memory device context compatible with pDC (null: the screen).
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();

    CBitmap* SelectObject(CBitmap* pBitmap);
    CPalette* SelectPalette(CPalette* pPalette, BOOL bForceBackground);
    UINT RealizePalette();
    int GetDeviceCaps(int nIndex) const;

    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc,
                    int nSrcWidth, int nSrcHeight, DWORD dwRop);
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
};

// The client area of a window, outside a paint: what it draws, the next paint shows. With no
// surface for the window, m_hDC is null and every drawing call fails.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

protected:
    CWnd* m_pWnd;
};

// The same surface during a paint.
class CPaintDC : public CClientDC {
public:
    explicit CPaintDC(CWnd* pWnd) : CClientDC(pWnd) {}
};
