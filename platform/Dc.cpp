// The device-context and GDI-object wrappers.

#include "platform/Dc.h"

#include "platform/GdiInternal.h"

#include <memory>
#include <unordered_map>

namespace {

// Wrappers that own their handle, and the layer's own wrappers for handles nobody wraps.
std::unordered_map<HGDIOBJ, CGdiObject*>& GetOwners()
{
    // Never destroyed: wrappers in static storage may still unregister at exit.
    static auto* owners = new std::unordered_map<HGDIOBJ, CGdiObject*>;
    return *owners;
}

// Wrappers made by FindWrapper, one for each handle. The map owns them, so callers get plain
// pointers that stay valid until ForgetTemporaryWrapper drops the entry.
std::unordered_map<HGDIOBJ, std::unique_ptr<CGdiObject>>& GetTemporaries()
{
    static auto* temporaries = new std::unordered_map<HGDIOBJ, std::unique_ptr<CGdiObject>>;
    return *temporaries;
}

// Looks for the owning wrapper first, then for a temporary one, and makes a temporary only when
// both are missing, so repeated calls for a handle give the same object. The casts are unchecked:
// the handle must already be known to be of Wrapper's kind, which the FromHandle methods test
// beforehand.
template <class Wrapper>
Wrapper* FindWrapper(HGDIOBJ h)
{
    if (!h)
        return nullptr;
    auto owner = GetOwners().find(h);
    if (owner != GetOwners().end())
        return static_cast<Wrapper*>(owner->second);
    auto& temporaries = GetTemporaries();
    auto temporary = temporaries.find(h);
    if (temporary != temporaries.end())
        return static_cast<Wrapper*>(temporary->second.get());
    auto wrapper = std::make_unique<Wrapper>();
    wrapper->m_hObject = h;   // not through Attach: the wrapper does not own the handle
    // Taken before the move below, which leaves wrapper null.
    Wrapper* result = wrapper.get();
    temporaries.emplace(h, std::move(wrapper));
    return result;
}

}  // namespace

void gdi::ForgetTemporaryWrapper(HGDIOBJ h)
{
    auto& temporaries = GetTemporaries();
    auto temporary = temporaries.find(h);
    if (temporary == temporaries.end())
        return;
    // Erasing runs the wrapper's destructor, which would call DeleteObject on a handle this
    // wrapper does not own if the member were still set.
    temporary->second->m_hObject = nullptr;
    temporaries.erase(temporary);
}

CGdiObject::~CGdiObject()
{
    if (m_hObject)
        DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    // A wrapper holds one handle at a time; a second Attach fails and leaves the first handle in
    // place.
    if (m_hObject || !hObject)
        return FALSE;
    m_hObject = hObject;
    GetOwners()[hObject] = this;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    if (h) {
        auto owner = GetOwners().find(h);
        // Attaching the same handle to another wrapper replaces the map entry. If A and then B
        // attach h, A's Detach must leave B's entry alone.
        if (owner != GetOwners().end() && owner->second == this)
            GetOwners().erase(owner);
    }
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    // Detach comes first, so the map holds no pointer for a dead handle and the destructor finds
    // nothing left to delete. The wrapper ends up empty whatever the call returns.
    return ::DeleteObject(Detach());
}

// Describes 32-bit pixels with rows of width * 4 bytes, so a width of 100 gives 400. The bits
// pointer is null: pixels cannot be reached through the result.
int CBitmap::GetBitmap(BITMAP* pBitMap) const
{
    gdi::BitmapObject* bitmap = gdi::FindBitmap(m_hObject);
    if (!bitmap || !pBitMap)
        return 0;
    *pBitMap = BITMAP{0, bitmap->width, bitmap->height, bitmap->width * 4, 1, 32, nullptr};
    return int(sizeof(BITMAP));
}

CBitmap* CBitmap::FromHandle(HBITMAP hBitmap)
{
    return gdi::FindBitmap(hBitmap) ? FindWrapper<CBitmap>(hBitmap) : nullptr;
}

BOOL CPalette::CreatePalette(const LOGPALETTE* lpLogPalette)
{
    // Tested before creating: Attach would refuse the new palette, and nobody would own it.
    if (m_hObject)
        return FALSE;
    // Attach turns a null handle into FALSE, so a failed creation needs no test of its own.
    return Attach(::CreatePalette(lpLogPalette));
}

int CPalette::GetEntryCount() const
{
    gdi::PaletteObject* palette = gdi::FindPalette(m_hObject);
    return palette ? int(palette->entries.size()) : 0;
}

CPalette* CPalette::FromHandle(HPALETTE hPalette)
{
    return gdi::FindPalette(hPalette) ? FindWrapper<CPalette>(hPalette) : nullptr;
}

CDC::~CDC()
{
    if (m_hDC)
        DeleteDC();
}

BOOL CDC::Attach(HDC hDC)
{
    // Unlike CGdiObject, no map records the owner of a device context.
    if (m_hDC || !hDC)
        return FALSE;
    m_hDC = hDC;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC hDC = m_hDC;
    m_hDC = nullptr;
    return hDC;
}

BOOL CDC::CreateCompatibleDC(CDC* pDC)
{
    if (m_hDC)
        return FALSE;
    return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr));
}

BOOL CDC::DeleteDC()
{
    if (!m_hDC)
        return FALSE;
    return ::DeleteDC(Detach());
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    if (!pBitmap)
        return nullptr;
    HGDIOBJ previous = ::SelectObject(m_hDC, pBitmap->m_hObject);
    // Selecting does not pass ownership: pBitmap's wrapper still deletes its handle. A null
    // previous handle comes back as null.
    return CBitmap::FromHandle(static_cast<HBITMAP>(previous));
}

CPalette* CDC::SelectPalette(CPalette* pPalette, BOOL bForceBackground)
{
    if (!pPalette)
        return nullptr;
    HPALETTE previous = ::SelectPalette(m_hDC, *pPalette, bForceBackground);
    return CPalette::FromHandle(previous);
}

UINT CDC::RealizePalette()
{
    return ::RealizePalette(m_hDC);
}

int CDC::GetDeviceCaps(int nIndex) const
{
    return ::GetDeviceCaps(m_hDC, nIndex);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc,
                     int nSrcWidth, int nSrcHeight, DWORD dwRop)
{
    return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc,
                        nSrcWidth, nSrcHeight, dwRop);
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop)
{
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
}

CClientDC::CClientDC(CWnd* pWnd) : m_pWnd(pWnd)
{
    Attach(GetSurfaceDC(gdi::GetClientSurface(pWnd)));
}

CClientDC::~CClientDC()
{
    // Detach empties m_hDC before the base destructor runs; otherwise ~CDC would also call
    // DeleteDC on this surface context.
    if (m_hDC)
        ReleaseSurfaceDC(Detach());
}
