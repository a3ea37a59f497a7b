// The display routines of the picture view: a BMP or PICT picture from the document's block
// to a DIB with its colour table and logical palette, reduced to 256 colours where the user
// agreed, drawn through DrawDib. Every working block of a call is freed before it returns.

#include "display/DisplayPrep.h"

#include "common/ByteOrder.h"
#include "display/BMP_View.h"
#include "display/BmpLayout.h"
#include "display/ColourReduction.h"
#include "document/BMP_Doc.h"
#include "pict/PackedBmp.h"
#include "pict/PictRows.h"
#include "pict/PictWalker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr char FULL_COLOUR_QUESTION[] = "これはフルカラー画像です。256色に変換しますか？";
constexpr int16_t FULL_COLOUR_BITS = 24;
constexpr DWORD REDUCING_DISPLAY_BITS = 8;
constexpr SIZE_T SMALL_HEADER_BLOCK = 1068;   // 40-byte header, 256 entries and 4 spare bytes
constexpr int32_t TABLE_ENTRIES = 256;
constexpr WORD PALETTE_VERSION = 0x300;
constexpr size_t PALETTE_HEADER_SIZE = 4;      // palVersion, palNumEntries

constexpr char DISPLAY_SETTINGS_KEY[] = "Display\\Settings";
constexpr char BITS_PER_PIXEL_VALUE[] = "BitsPerPixel";
constexpr DWORD DEPTH_BUFFER_SIZE = 128;
// No 32-bit process held a larger block or bitmap: a picture whose whole decode needs one
// was never drawn.
constexpr uint64_t LARGEST_BLOCK = 0x7FFFFFFF;

bool g_bDepthUnread = true;
DWORD g_dwDisplayDepth = 0;

// A working block of local memory, freed when the routine returns.
class CWorkBlock {
public:
    CWorkBlock(UINT flags, uint64_t bytes)
        : m_hMem(bytes <= SIZE_MAX ? LocalAlloc(flags, SIZE_T(bytes)) : nullptr),
          m_size(m_hMem ? bytes : 0)
    {
    }
    ~CWorkBlock()
    {
        if (m_hMem)
            LocalFree(m_hMem);
    }
    CWorkBlock(const CWorkBlock&) = delete;
    CWorkBlock& operator=(const CWorkBlock&) = delete;

    BYTE* Get() const { return static_cast<BYTE*>(m_hMem); }
    uint64_t Size() const { return m_size; }

private:
    HLOCAL m_hMem;
    uint64_t m_size;
};

// The document's block, locked while a routine reads it.
class CBlockLock {
public:
    explicit CBlockLock(HGLOBAL hMem)
        : m_hMem(hMem),
          m_pBytes(static_cast<const BYTE*>(GlobalLock(hMem))),
          m_size(m_pBytes ? GlobalSize(hMem) : 0)
    {
    }
    ~CBlockLock()
    {
        if (m_pBytes)
            GlobalUnlock(m_hMem);
    }
    CBlockLock(const CBlockLock&) = delete;
    CBlockLock& operator=(const CBlockLock&) = delete;

    const BYTE* Get() const { return m_pBytes; }
    uint64_t Size() const { return m_size; }

private:
    HGLOBAL m_hMem;
    const BYTE* m_pBytes;
    uint64_t m_size;
};

HGLOBAL GetPictureBlock(const CBMP_Doc* pDoc)
{
    return pDoc->m_nMem == 0 || pDoc->m_nMem == 1 ? pDoc->m_hMem[pDoc->m_nMem] : nullptr;
}

BITMAPINFOHEADER* HeaderOf(CWorkBlock& block)
{
    return reinterpret_cast<BITMAPINFOHEADER*>(block.Get());
}

BYTE Complement(BYTE value, bool inverted)
{
    return inverted ? BYTE(255 - value) : value;
}

// A logical palette of count entries, zero-filled so that entries left unset are black.
bool MakePalette(CWorkBlock& block, int16_t count)
{
    if (!block.Get())
        return false;
    auto* palette = reinterpret_cast<LOGPALETTE*>(block.Get());
    palette->palVersion = PALETTE_VERSION;
    palette->palNumEntries = WORD(std::max<int16_t>(count, 0));
    return true;
}

uint64_t PaletteBlockSize(int16_t count)
{
    uint64_t entries = uint64_t(std::max<int16_t>(count, 0));
    return std::max<uint64_t>(sizeof(LOGPALETTE), PALETTE_HEADER_SIZE + 4 * entries);
}

PALETTEENTRY* PaletteEntries(CWorkBlock& block)
{
    return reinterpret_cast<PALETTEENTRY*>(block.Get() + PALETTE_HEADER_SIZE);
}

// The 256-colour question and reduction. Full-colour rows (height rows of width pixels,
// rowsLength bytes from rows) become 8-bit rows in a block of the reduction's own, their
// colours in table; header and m_nPalColors then describe them. Returns null when the
// picture is drawn with its own rows.
std::unique_ptr<CWorkBlock> ReduceForDisplay(CBMP_View& view, CBMP_Doc* pDoc, BITMAPINFOHEADER* header,
                                             RGBQUAD* table, const BYTE* rows, uint64_t rowsLength,
                                             int16_t height, int16_t width)
{
    if (pDoc->m_nBitCount != FULL_COLOUR_BITS || GetDisplayBitsPerPixel() != REDUCING_DISPLAY_BITS)
        return nullptr;
    if (view.m_bAsked256 == 0) {
        if (AfxMessageBox(FULL_COLOUR_QUESTION, MB_YESNO) == IDYES)
            view.m_b256Colors = 1;
        view.m_bAsked256 = 1;
    }
    if (view.m_b256Colors != 1)
        return nullptr;

    int32_t srcStride = pDoc->CalcRowBytes();
    if (height <= 0 || width <= 0 || srcStride <= 0 || uint64_t(height) * uint64_t(srcStride) > rowsLength)
        return nullptr;   // rows that are not all there are not reduced
    uint64_t dstStride = (uint64_t(width) + 3) & ~uint64_t(3);   // DIB rows are padded to 4 bytes
    auto buffer = std::make_unique<CWorkBlock>(LMEM_ZEROINIT, (uint64_t(height) + 1) * dstStride);
    if (!buffer->Get())
        return nullptr;
    int32_t count =
        ReduceTo256Colors(buffer->Get(), rows, reinterpret_cast<BYTE*>(table), height, width, srcStride);
    header->biBitCount = 8;
    header->biClrUsed = 0;   // the whole reduced table counts, whatever the file said
    view.m_nPalColors = int16_t(count);
    return buffer;
}

// The pixels of a picture that a nearest-pixel stretch over the client area takes, when
// it takes fewer than all: along a reduced axis destination pixel d takes source pixel
// StretchSourcePixel(d); an axis that is not reduced keeps all its pixels and the stretch
// scales it as before. The DIB of these pixels, its work area and the two lists of indexes
// share one block, in that order.
struct SampleGrid {
    int32_t rowCount = 0;
    int32_t columnCount = 0;
    int32_t stride = 0;    // of the sampled DIB
    int32_t work = 0;      // bytes of the unpacker's work area

    uint64_t DibSize() const { return uint64_t(rowCount) * uint64_t(stride); }
    uint64_t BlockSize() const
    {
        return DibSize() + uint64_t(work) + 4 * (uint64_t(rowCount) + uint64_t(columnCount));
    }
};

// Whether this paint may decode only the pixels that the stretch takes. The rectangle's
// right and bottom are the stretch's extents (its origin is 0, 0); a mirrored or empty one,
// one at least as large as the picture both ways, a depth without a sampled form and a
// picture too large to be drawn whole (wholeSize: the bytes of its rows and scratch row)
// keep the whole decode, so that the paint looks the same either way.
bool ChooseSampleGrid(const RECT& rect, int32_t width, int32_t height, int16_t bitCount, uint64_t wholeSize,
                      SampleGrid& grid)
{
    if (rect.right <= 0 || rect.bottom <= 0 || (rect.right >= width && rect.bottom >= height))
        return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24)
        return false;
    if (wholeSize > LARGEST_BLOCK)
        return false;   // no block holds its rows: that paint draws nothing
    if (uint64_t(width) * uint64_t(height) * 4 > LARGEST_BLOCK)
        return false;   // the whole picture makes no bitmap: that paint says so
    grid.rowCount = std::min<int32_t>(rect.bottom, height);
    grid.columnCount = std::min<int32_t>(rect.right, width);
    grid.stride = CalcDibStride(grid.columnCount, bitCount);
    grid.work = CalcSampledWorkBytes(width, bitCount);
    return grid.stride > 0 && grid.work > 0;
}

void SampleAxis(int32_t* index, int32_t count, int32_t extent)
{
    for (int32_t d = 0; d < count; ++d)
        index[d] = count < extent ? int32_t(StretchSourcePixel(d, count, extent)) : d;
}

// Fills the grid's indexes in block and unpacks its pixels into the DIB at the block's
// start. Returns the DIB's size.
uint64_t UnpackSampleGrid(const SampleGrid& grid, const BYTE* picture, BYTE* block, uint16_t rowBytes,
                          int32_t width, int32_t height, uint32_t length)
{
    BYTE* work = block + grid.DibSize();
    auto* rows = reinterpret_cast<int32_t*>(work + grid.work);   // 4-byte aligned: DIB and work are
    int32_t* columns = rows + grid.rowCount;
    SampleAxis(rows, grid.rowCount, height);
    SampleAxis(columns, grid.columnCount, width);
    UnpackPictRowsSampled(picture, block, rowBytes, width, height, rows, grid.rowCount, columns, grid.columnCount,
                          grid.stride, work, length);
    return grid.DibSize();
}

}  // namespace

DWORD GetDisplayBitsPerPixel()
{
    if (!g_bDepthUnread)
        return g_dwDisplayDepth;
    g_bDepthUnread = false;   // a failed read is not tried again

    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_CONFIG, DISPLAY_SETTINGS_KEY, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return g_dwDisplayDepth;
    char buffer[DEPTH_BUFFER_SIZE + 1] = {};   // one more byte keeps a full buffer terminated
    DWORD type = 0;
    DWORD size = DEPTH_BUFFER_SIZE;
    LONG result =
        RegQueryValueExA(hKey, BITS_PER_PIXEL_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    if (result == ERROR_SUCCESS)
        g_dwDisplayDepth = DWORD(std::strtoul(buffer, nullptr, 10));
    RegCloseKey(hKey);
    return g_dwDisplayDepth;
}

void ForgetDisplayBitsPerPixel()
{
    g_bDepthUnread = true;
    g_dwDisplayDepth = 0;
}

void SetMonoColors(BITMAPINFO* info, BYTE level0, BYTE level1)
{
    BYTE* entry = reinterpret_cast<BYTE*>(info->bmiColors);   // blue, green, red, reserved
    entry[0] = entry[1] = entry[2] = level0;
    entry[4] = entry[5] = entry[6] = level1;
}

void InvertColorTable(BITMAPINFO* info, int count)
{
    BYTE* entry = reinterpret_cast<BYTE*>(info->bmiColors);
    for (int i = 0; i < count; ++i, entry += sizeof(RGBQUAD)) {
        entry[0] = BYTE(255 - entry[0]);
        entry[1] = BYTE(255 - entry[1]);
        entry[2] = BYTE(255 - entry[2]);
        entry[3] = 0;
    }
}

void CBMP_View::DisplayBmp(CBMP_Doc* pDoc, RECT* lpRect, BOOL bToggling)
{
    CClientDC dc(this);
    HGLOBAL hMem = GetPictureBlock(pDoc);
    if (!hMem || m_bDrawError)
        return;
    CBlockLock block(hMem);
    BmpLayout bmp;
    if (!block.Get() || !ReadBmpLayout(block.Get(), block.Size(), pDoc->m_nDataOffset, bmp))
        return;
    const bool inverted = bToggling != m_bInverted;
    const BYTE* image = block.Get() + bmp.image;

    pDoc->m_nBitCount = bmp.bitCount;
    pDoc->m_nPlanes = bmp.planes;
    pDoc->m_nHeight = WORD(bmp.height);
    pDoc->m_nWidth = WORD(bmp.width);
    pDoc->m_nColors = CalcBmpColourCount(bmp);
    m_nPalColors = pDoc->m_nColors;
    if (!BmpPartsInBlock(bmp, pDoc->m_nColors))
        return;   // such a file image draws nothing

    uint64_t maskBytes = bmp.masks ? BMP_MASKS_SIZE : 0;
    uint64_t headerBlockSize = pDoc->m_nColors >= TABLE_ENTRIES
                                   ? sizeof(BITMAPINFOHEADER) + 4 * uint64_t(pDoc->m_nColors)
                                   : SMALL_HEADER_BLOCK;
    CWorkBlock info(LMEM_ZEROINIT, headerBlockSize + maskBytes);
    if (!info.Get())
        return;
    BITMAPINFOHEADER* header = HeaderOf(info);
    if (bmp.core) {
        header->biSize = sizeof(BITMAPINFOHEADER);
        header->biWidth = LONG(pDoc->m_nWidth);
        header->biHeight = LONG(pDoc->m_nHeight);
        header->biPlanes = WORD(pDoc->m_nPlanes);
        header->biBitCount = WORD(pDoc->m_nBitCount);
    } else {
        // The first 40 bytes, then the masks; the header passed on is a 40-byte one.
        std::memcpy(info.Get(), image + BMP_IMAGE_HEADER, sizeof(BITMAPINFOHEADER) + maskBytes);
        header->biSize = sizeof(BITMAPINFOHEADER);
    }
    auto* table = reinterpret_cast<RGBQUAD*>(info.Get() + sizeof(BITMAPINFOHEADER) + maskBytes);

    const BYTE* rows = image + bmp.offBits;
    uint64_t rowsLength = bmp.length - bmp.offBits;
    int16_t reduceRows = bmp.height < 0 ? int16_t(-bmp.height) : int16_t(pDoc->m_nHeight);
    auto reduced = ReduceForDisplay(*this, pDoc, header, table, rows, rowsLength, reduceRows,
                                    int16_t(pDoc->m_nWidth));
    if (reduced) {
        rows = reduced->Get();
        rowsLength = reduced->Size();
    }

    CWorkBlock palette(LMEM_ZEROINIT, PaletteBlockSize(m_nPalColors));
    if (!MakePalette(palette, m_nPalColors))
        return;
    PALETTEENTRY* entries = PaletteEntries(palette);
    bool ownTable = pDoc->m_nColors >= 2 && pDoc->m_nColors <= TABLE_ENTRIES;
    if ((m_b256Colors == 1 || ownTable) && m_nPalColors > 0) {
        for (int i = 0; i < m_nPalColors; ++i) {
            BYTE blue, green, red;
            if (m_b256Colors == 1) {
                blue = table[i].rgbBlue, green = table[i].rgbGreen, red = table[i].rgbRed;
            } else {
                // blue, green, red(, reserved)
                const BYTE* e = image + bmp.tableOffset + uint64_t(i) * bmp.entrySize;
                blue = e[0], green = e[1], red = e[2];
            }
            blue = Complement(blue, inverted);
            green = Complement(green, inverted);
            red = Complement(red, inverted);
            table[i] = RGBQUAD{blue, green, red, 0};
            entries[i] = PALETTEENTRY{red, green, blue, 0};
        }
    }
    if (pDoc->m_nColors == 2 && inverted)   // seen from maskBytes on, the table is where bmiColors is
        SetMonoColors(reinterpret_cast<BITMAPINFO*>(info.Get() + maskBytes), 0, 255);

    if (m_bFitted == 0) {
        m_bFitted = 1;
        FitFrameToPicture(lpRect, pDoc);
    }
    auto* pInfo = reinterpret_cast<BITMAPINFO*>(info.Get());
    DWORD bitsLength = DWORD(std::min<uint64_t>(rowsLength, DIB_BITS_AS_HEADER_IMPLIES - 1));
    auto* pPalette = reinterpret_cast<LOGPALETTE*>(palette.Get());
    if (DrawDib(&dc, lpRect, pPalette, pInfo, header, rows, DIB_RGB_COLORS, bitsLength) != 0)
        m_bDrawError = 1;
}

void CBMP_View::DisplayPict(CBMP_Doc* pDoc, RECT* lpRect, BOOL bToggling)
{
    CClientDC dc(this);
    HGLOBAL hMem = GetPictureBlock(pDoc);
    if (!hMem || m_bDrawError)
        return;
    CBlockLock block(hMem);
    if (!block.Get() || pDoc->m_nDataOffset > block.Size())
        return;
    const BYTE* picture = block.Get() + pDoc->m_nDataOffset;
    auto length = uint32_t(std::min<uint64_t>(pDoc->m_nDataSize, block.Size() - pDoc->m_nDataOffset));
    const bool inverted = bToggling != m_bInverted;

    PictBitmapHeader bitmap;
    QtImageInfo quickTime;
    int16_t colourCount = 0;
    const BYTE* colourEntries = nullptr;
    // A QuickTime image leaves the bitmap header unfilled: such a picture draws nothing.
    if (!WalkPictOpcodes(picture, length, &bitmap, &quickTime, &colourCount, &colourEntries) ||
        quickTime.description)
        return;
    int16_t b = GetPictBitCount(picture, &bitmap);
    pDoc->m_nBitCount = b;
    m_nPalColors = int16_t(GetDibColourCount(b));

    uint64_t headerBlockSize =
        m_nPalColors >= TABLE_ENTRIES ? sizeof(BITMAPINFO) + 4 * uint64_t(m_nPalColors) : SMALL_HEADER_BLOCK;
    CWorkBlock info(LMEM_ZEROINIT, headerBlockSize);
    if (!info.Get())
        return;
    FillBmpInfoHeader(info.Get(), &bitmap, b);
    BITMAPINFOHEADER* header = HeaderOf(info);
    auto* pInfo = reinterpret_cast<BITMAPINFO*>(info.Get());
    auto* table = reinterpret_cast<RGBQUAD*>(info.Get() + sizeof(BITMAPINFOHEADER));

    uint16_t rowBytes = GetPictRowBytes(&bitmap);
    auto width = int16_t(SwapBytes16(uint16_t(bitmap.bounds[3])) - SwapBytes16(uint16_t(bitmap.bounds[1])));
    auto height = int16_t(SwapBytes16(uint16_t(bitmap.bounds[2])) - SwapBytes16(uint16_t(bitmap.bounds[0])));
    int32_t fullBytes = 0, leftoverBits = 0, rowLength = 0;
    CalcRowExtent(width, b, fullBytes, leftoverBits, rowLength);
    if (width <= 0 || height <= 0 || rowLength <= 0)
        return;
    int64_t stride = (int64_t(rowLength) + 3) & ~int64_t(3);   // DIB rows are padded to 4 bytes
    int64_t scratch = std::max<int64_t>(stride, CalcScratchBytes(width, b));
    uint64_t rowsSize = uint64_t(height) * uint64_t(stride);
    // A picture that may yet be reduced is decoded whole: its reduced colours depend on
    // every pixel.
    const bool reducible = b == FULL_COLOUR_BITS && GetDisplayBitsPerPixel() == REDUCING_DISPLAY_BITS &&
                           (m_bAsked256 == 0 || m_b256Colors == 1);
    const uint64_t wholeSize = rowsSize + uint64_t(scratch);
    SampleGrid grid;
    bool sampled = !reducible && ChooseSampleGrid(*lpRect, width, height, b, wholeSize, grid);
    CWorkBlock rows(LMEM_ZEROINIT, sampled ? grid.BlockSize() : wholeSize);
    if (!rows.Get())
        return;
    // Rows the unpacker could not write stay 0.
    if (sampled) {
        rowsSize = UnpackSampleGrid(grid, picture, rows.Get(), rowBytes, width, height, length);
        header->biWidth = grid.columnCount;
        header->biHeight = grid.rowCount;
    } else {
        UnpackPictRows(picture, rows.Get(), rowBytes, width, height, int32_t(stride), length);
    }

    const BYTE* bits = rows.Get();
    uint64_t bitsLength = rowsSize;
    auto reduced = ReduceForDisplay(*this, pDoc, header, table, rows.Get(), rowsSize,
                                    int16_t(pDoc->m_nHeight), int16_t(pDoc->m_nWidth));
    if (reduced) {
        bits = reduced->Get();
        bitsLength = reduced->Size();
    }
    if (m_b256Colors == 1 && inverted)
        InvertColorTable(pInfo, m_nPalColors);

    if (colourCount > 0 && colourEntries) {
        // value, red, green, blue: 16 bits each, of which the high bytes count
        int count = std::min<int>(colourCount, TABLE_ENTRIES);
        for (int i = 0; i < count; ++i) {
            const BYTE* e = colourEntries + 8 * i;
            table[i] = RGBQUAD{Complement(e[6], inverted), Complement(e[4], inverted),
                               Complement(e[2], inverted), 0};
        }
    } else if (b <= 8) {
        SetMonoColors(pInfo, inverted ? 0 : 255, inverted ? 255 : 0);
    }

    CWorkBlock palette(LMEM_ZEROINIT, PaletteBlockSize(m_nPalColors));
    if (!MakePalette(palette, m_nPalColors))
        return;
    PALETTEENTRY* entries = PaletteEntries(palette);
    for (int i = 0; i < m_nPalColors; ++i)
        entries[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};

    if (m_bFitted == 0) {
        m_bFitted = 1;
        FitFrameToPicture(lpRect, pDoc);
    }
    auto* pPalette = reinterpret_cast<LOGPALETTE*>(palette.Get());
    DWORD drawLength = DWORD(std::min<uint64_t>(bitsLength, DIB_BITS_AS_HEADER_IMPLIES - 1));
    if (DrawDib(&dc, lpRect, pPalette, pInfo, header, bits, DIB_RGB_COLORS, drawLength) != 0)
        m_bDrawError = 1;
}
