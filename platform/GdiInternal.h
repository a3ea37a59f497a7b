#pragma once
// What the GDI objects, the device contexts and the DIB decoder share inside the layer.

#include "platform/Gdi.h"
#include "platform/MemoryInternal.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gdi {

constexpr DWORD OPAQUE_BLACK = 0xFF000000;

// The pixels of a bitmap made from a DIB, kept in the DIB's own form until they are needed:
// a stretched copy from the bitmap converts only the pixels that it takes.
class PendingPixels {
public:
    virtual ~PendingPixels() = default;
    // Pixels columns[0..count) of row y (top down), as the converted bitmap holds them.
    virtual void ReadRow(int y, const int* columns, int count, DWORD* out) const = 0;
    // Every pixel, into width x height pixels.
    virtual void Convert(DWORD* pixels) const = 0;
};

struct BitmapObject : HBITMAP__ {
    int width = 0;
    int height = 0;
    DrawingBuffer<DWORD> pixels;   // width x height, 0xFFRRGGBB, rows top down; null while pending
    std::unique_ptr<PendingPixels> pending;
    HDC selectedInto = nullptr;  // a bitmap lives in one memory device context at a time
    bool stock = false;
};

struct PaletteObject : HPALETTE__ {
    std::vector<PALETTEENTRY> entries;
    int selections = 0;          // device contexts it is selected into
    bool stock = false;
};

// Null unless h names a live object of that kind.
BitmapObject* FindBitmap(HGDIOBJ h);
PaletteObject* FindPalette(HGDIOBJ h);

// A new bitmap of width x height pixels, opaque black unless the caller will write every
// pixel itself, counted as live; null when memory ran out. The caller has checked that the
// size fits.
BitmapObject* NewBitmap(int width, int height, bool black);
// A new bitmap whose pixels stay pending until GetBitmapPixels needs them.
BitmapObject* NewPendingBitmap(int width, int height, std::unique_ptr<PendingPixels> pending);
// The bitmap's pixels, converted now if they were pending; null when memory ran out.
DWORD* GetBitmapPixels(BitmapObject* bitmap);

// The depth that a device context emulates, and the colours a pixel drawn there can take
// (the realised palette; empty on a true-colour device). False for a handle that names no
// device context.
bool GetDeviceColours(HDC hdc, int* bitsPerPixel, std::vector<PALETTEENTRY>* colours);

// Replaces every pixel by the nearest colour of the palette (squared distance in RGB, the
// lowest index on a tie).
void MapToPalette(DWORD* pixels, size_t count, const std::vector<PALETTEENTRY>& palette);

// The client-area surface that the window half gives for pWnd, or null.
CDrawingSurface* GetClientSurface(CWnd* pWnd);

// Drops the wrapper object the layer made for a handle that is going away.
void ForgetTemporaryWrapper(HGDIOBJ h);

}  // namespace gdi
