#include "platform/Dc.h"
#include "platform/Gdi.h"
#include "platform/MemoryInternal.h"
#include "platform/TestHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<BYTE> Bytes;

void Put16(Bytes& b, unsigned v)
{
    b.push_back(BYTE(v));
    b.push_back(BYTE(v >> 8));
}

void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A 40-byte info header.
Bytes InfoHeader(int32_t width, int32_t height, int bitCount, DWORD compression = BI_RGB,
                 DWORD sizeImage = 0, DWORD clrUsed = 0)
{
    Bytes b;
    Put32(b, 40);            // biSize
    Put32(b, width);         // biWidth
    Put32(b, height);        // biHeight
    Put16(b, 1);             // biPlanes
    Put16(b, bitCount);      // biBitCount
    Put32(b, compression);   // biCompression
    Put32(b, sizeImage);     // biSizeImage
    Put32(b, 0);             // biXPelsPerMeter
    Put32(b, 0);             // biYPelsPerMeter
    Put32(b, clrUsed);       // biClrUsed
    Put32(b, 0);             // biClrImportant
    return b;
}

Bytes Append(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Colour table entries blue, green, red, 0 of three colours, and their pixels.
const Bytes TABLE3 = {0x30, 0x20, 0x10, 0, 0xC0, 0xB0, 0xA0, 0, 0x03, 0x02, 0x01, 0};
constexpr DWORD C0 = 0xFF102030, C1 = 0xFFA0B0C0, C2 = 0xFF010203, BLACK = 0xFF000000;

std::vector<DWORD> PixelsOf(HBITMAP h, int* width = nullptr, int* height = nullptr)
{
    int w = 0, hgt = 0;
    const DWORD* pixels = nullptr;
    if (!ReadBitmapPixels(h, &w, &hgt, &pixels))
        return {};
    if (width)
        *width = w;
    if (height)
        *height = hgt;
    return std::vector<DWORD>(pixels, pixels + size_t(w) * size_t(hgt));
}

HBITMAP MakeDib(HDC hdc, const Bytes& info, const Bytes& bits)
{
    auto header = reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
    return CreateDIBitmap(hdc, header, CBM_INIT, bits.data(), reinterpret_cast<const BITMAPINFO*>(info.data()),
                          DIB_RGB_COLORS);
}

class TestSurface : public CDrawingSurface {
public:
    TestSurface(int width, int height, DWORD fill) : m_width(width), m_height(height), m_pixels(width * height, fill) {}
    DWORD* GetSurfacePixels() override { return m_pixels.data(); }
    int GetSurfaceWidth() const override { return m_width; }
    int GetSurfaceHeight() const override { return m_height; }
    int GetSurfaceStride() const override { return m_width; }
    void SurfaceChanged(int left, int top, int right, int bottom) override
    {
        m_changes += std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) + "," +
                     std::to_string(bottom) + ";";
    }

    int m_width, m_height;
    std::vector<DWORD> m_pixels;
    std::string m_changes;
};

class Gdi : public testing::Test {
protected:
    void SetUp() override
    {
        m_objects = CountLiveGdiObjects();
        m_dcs = CountLiveDCs();
        m_blocks = CountLiveDrawingBlocks();
        m_screen = CreateCompatibleDC(nullptr);
    }
    void TearDown() override
    {
        ClearAllocationFailures();
        DeleteDC(m_screen);
        SetDisplayDeviceBitsPerPixel(32);
        SetClientSurfaceProvider(nullptr);
        EXPECT_EQ(CountLiveGdiObjects(), m_objects) << "GDI objects left";
        EXPECT_EQ(CountLiveDCs(), m_dcs) << "device contexts left";
        EXPECT_EQ(CountLiveDrawingBlocks(), m_blocks) << "pixel memory left";
    }

    UINT m_objects = 0, m_dcs = 0, m_blocks = 0;
    HDC m_screen = nullptr;
};

struct DibCase {
    const char* name;
    Bytes info;
    Bytes bits;
    int width, height;
    std::vector<DWORD> expected;   // rows top down
};

TEST_F(Gdi, CreateDIBitmapDecodesEveryDepthAndCompression)
{
    Bytes table16(16 * 3, 0);   // core colour table: blue, green, red
    table16[3] = 0xC0, table16[4] = 0xB0, table16[5] = 0xA0;
    Bytes core = {12, 0, 0, 0, 2, 0, 1, 0, 1, 0, 4, 0};   // size 12, 2 x 1, 1 plane, 4 bits
    const DibCase cases[] = {
        {"1 bit, bottom up", Append(InfoHeader(3, 2, 1, BI_RGB, 0, 2), TABLE3),
         {0xA0, 0, 0, 0, 0x60, 0, 0, 0}, 3, 2, {C0, C1, C1, C1, C0, C1}},
        {"4 bits, index past the table is black", Append(InfoHeader(3, 1, 4, BI_RGB, 0, 3), TABLE3),
         {0x15, 0x20, 0, 0}, 3, 1, {C1, BLACK, C2}},
        {"8 bits", Append(InfoHeader(2, 2, 8, BI_RGB, 0, 3), TABLE3), {1, 0, 0, 0, 2, 1, 0, 0}, 2, 2,
         {C2, C1, C1, C0}},
        {"16 bits 5-5-5", InfoHeader(2, 1, 16), {0x00, 0x7C, 0x10, 0x02}, 2, 1, {0xFFFF0000, 0xFF008484}},
        {"16 bits 5-6-5 masks", Append(InfoHeader(2, 1, 16, BI_BITFIELDS),
                                       {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}),
         {0x00, 0xF8, 0x10, 0x04}, 2, 1, {0xFFFF0000, 0xFF008284}},
        {"24 bits", InfoHeader(2, 1, 24), {1, 2, 3, 4, 5, 6, 0, 0}, 2, 1, {0xFF030201, 0xFF060504}},
        {"24 bits, five in a row", InfoHeader(5, 1, 24), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}, 5, 1,
         {0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A, 0xFF0F0E0D}},
        {"32 bits", InfoHeader(1, 1, 32), {0x11, 0x22, 0x33, 0x44}, 1, 1, {0xFF332211}},
        {"32 bits, masks red low", Append(InfoHeader(1, 1, 32, BI_BITFIELDS),
                                          {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0}),
         {0x11, 0x22, 0x33, 0x00}, 1, 1, {0xFF112233}},
        {"core header, 3-byte colours", Append(core, table16), {0x10, 0, 0, 0}, 2, 1, {C1, BLACK}},
        {"top down", InfoHeader(1, -2, 24), {1, 2, 3, 0, 4, 5, 6, 0}, 1, 2, {0xFF030201, 0xFF060504}},
        // Run of 3; end of line; move (1, 1); literal 2, 1, 2 padded; end of bitmap.
        {"RLE8 with move and literal", Append(InfoHeader(4, 3, 8, BI_RLE8, 16, 3), TABLE3),
         {3, 1, 0, 0, 0, 2, 1, 1, 0, 3, 2, 1, 2, 0, 0, 1}, 4, 3,
         {BLACK, C2, C1, C2, BLACK, BLACK, BLACK, BLACK, C1, C1, C1, BLACK}},
        // Run of 6 cut at the row's end, run past it dropped; end of line; run of 1.
        {"RLE8 runs cut at the row end", Append(InfoHeader(4, 2, 8, BI_RLE8, 8, 3), TABLE3),
         {6, 1, 1, 2, 0, 0, 1, 2}, 4, 2, {C2, BLACK, BLACK, BLACK, C1, C1, C1, C1}},
        // Literal of 3 and its pad byte; run of 2.
        {"RLE8 odd literal padded", Append(InfoHeader(5, 1, 8, BI_RLE8, 8, 3), TABLE3), {0, 3, 1, 2, 1, 0, 2, 2},
         5, 1, {C1, C2, C1, C2, C2}},
        // Literal of 5 in three bytes and a pad byte; run of 1.
        {"RLE4 odd literal padded", Append(InfoHeader(6, 1, 4, BI_RLE4, 8, 3), TABLE3),
         {0, 5, 0x12, 0x12, 0x10, 0, 1, 0x20}, 6, 1, {C1, C2, C1, C2, C1, C2}},
        // Run of 2; a literal of 5 with only 2 bytes left.
        {"RLE8 data running out", Append(InfoHeader(6, 1, 8, BI_RLE8, 6, 3), TABLE3),
         {2, 1, 0, 5, 1, 2}, 6, 1, {C1, C1, C1, C2, BLACK, BLACK}},
        // Run of 1; a move out of the row ends it; the run after it is not drawn.
        {"RLE8 move outside", Append(InfoHeader(4, 1, 8, BI_RLE8, 8, 3), TABLE3),
         {1, 1, 0, 2, 5, 0, 2, 2}, 4, 1, {C1, BLACK, BLACK, BLACK}},
        // Run of 4 alternating 1, 2; end of line; literal 2, 1, 2 in two bytes; end of bitmap.
        {"RLE4", Append(InfoHeader(4, 2, 4, BI_RLE4, 10, 3), TABLE3), {4, 0x12, 0, 0, 0, 3, 0x21, 0x20, 0, 1},
         4, 2, {C2, C1, C2, BLACK, C1, C2, C1, C2}},
        // Move (2, 0); run of 3 cut after 2; the data ends inside a pair.
        {"RLE4 move and truncated", Append(InfoHeader(4, 1, 4, BI_RLE4, 7, 3), TABLE3), {0, 2, 2, 0, 3, 0x10, 2},
         4, 1, {BLACK, BLACK, C1, C0}},
    };
    for (const DibCase& c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP h = MakeDib(m_screen, c.info, c.bits);
        ASSERT_NE(h, nullptr);
        int width = 0, height = 0;
        EXPECT_EQ(PixelsOf(h, &width, &height), c.expected);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_TRUE(DeleteObject(h));
    }
}

TEST_F(Gdi, CreateDIBitmapRefusesUndefinedFormatsAndSizes)
{
    Bytes core24 = {12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 16, 0};   // core header with 16 bits
    const struct {
        const char* name;
        Bytes info;
    } cases[] = {
        {"0 bits", InfoHeader(1, 1, 0)},
        {"2 bits", InfoHeader(1, 1, 2)},
        {"3 bits", InfoHeader(1, 1, 3)},
        {"5 bits", InfoHeader(1, 1, 5)},
        {"64 bits", InfoHeader(1, 1, 64)},
        {"core header with 16 bits", core24},
        {"RLE8 at 4 bits", InfoHeader(1, 1, 4, BI_RLE8, 2)},
        {"RLE4 at 8 bits", InfoHeader(1, 1, 8, BI_RLE4, 2)},
        {"RLE top down", InfoHeader(1, -1, 8, BI_RLE8, 2)},
        {"RLE without its size", InfoHeader(1, 1, 8, BI_RLE8, 0)},
        {"masks at 24 bits", InfoHeader(1, 1, 24, BI_BITFIELDS)},
        {"JPEG compression", InfoHeader(1, 1, 24, 4)},
        {"width 0", InfoHeader(0, 1, 24)},
        {"negative width", InfoHeader(-1, 1, 24)},
        {"height 0", InfoHeader(1, 0, 24)},
        {"rows wrap 32 bits", InfoHeader(0x40000000, 0x40000000, 24)},
        {"image past 4 GB", InfoHeader(0x7FFFFFFF, 2, 32)},
        {"bitmap past 2 GB", InfoHeader(65536, 65536, 1)},
        {"header of 20 bytes", [] { Bytes b = InfoHeader(1, 1, 24); b[0] = 20; return b; }()},
    };
    Bytes bits(64, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes info = Append(c.info, Bytes(1024 + 12, 0));   // room for any colour table
        EXPECT_EQ(MakeDib(m_screen, info, bits), nullptr);
    }
    Bytes info = InfoHeader(1, 1, 24);
    auto header = reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
    auto bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
    EXPECT_EQ(CreateDIBitmap(m_screen, header, CBM_INIT, bits.data(), bmi, 1), nullptr) << "palette indexes";
    EXPECT_EQ(CreateDIBitmap(m_screen, header, CBM_INIT, nullptr, bmi, DIB_RGB_COLORS), nullptr);
}

TEST_F(Gdi, CreateDIBitmapCheckedReadsOnlyTheGivenBytes)
{
    Bytes info = InfoHeader(1, 3, 24);
    auto header = reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
    auto bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
    // Rows bottom up, 4 bytes each; the buffer ends inside the second row.
    Bytes bits = {1, 2, 3, 0, 4, 5};
    HBITMAP h = CreateDIBitmapChecked(m_screen, header, CBM_INIT, bits.data(), DWORD(bits.size()), bmi,
                                      DIB_RGB_COLORS);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(PixelsOf(h), (std::vector<DWORD>{BLACK, BLACK, 0xFF030201}));
    DeleteObject(h);

    Bytes rle = Append(InfoHeader(3, 1, 8, BI_RLE8, 1000, 3), TABLE3);   // size field says more
    Bytes data = {3, 1, 0, 1};
    h = CreateDIBitmapChecked(m_screen, reinterpret_cast<const BITMAPINFOHEADER*>(rle.data()), CBM_INIT,
                              data.data(), 2, reinterpret_cast<const BITMAPINFO*>(rle.data()), DIB_RGB_COLORS);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(PixelsOf(h), (std::vector<DWORD>{C1, C1, C1}));
    DeleteObject(h);
}

TEST_F(Gdi, RunLengthNoiseStaysInsideTheDataAndTheTable)
{
    // Every prefix of pseudo-random streams: each pixel is black or one of the table's colours,
    // and nothing is read past the bytes given (the buffer is exactly that long).
    uint32_t seed = 12345;
    for (DWORD compression : {BI_RLE8, BI_RLE4}) {
        for (int width = 1; width <= 7; ++width) {
            Bytes noise(48);
            for (BYTE& b : noise) {
                seed = seed * 1103515245 + 12345;
                b = BYTE(seed >> 16) % 8;   // small values hit every escape and short runs
            }
            Bytes info = Append(InfoHeader(width, 3, compression == BI_RLE8 ? 8 : 4, compression, 0, 3), TABLE3);
            for (size_t length = 1; length <= noise.size(); ++length) {
                SCOPED_TRACE(std::to_string(compression) + " width " + std::to_string(width) + " length " +
                             std::to_string(length));
                Bytes data(noise.begin(), noise.begin() + length);
                HBITMAP h = CreateDIBitmapChecked(m_screen, reinterpret_cast<const BITMAPINFOHEADER*>(info.data()),
                                                  CBM_INIT, data.data(), DWORD(length),
                                                  reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
                ASSERT_NE(h, nullptr);
                for (DWORD pixel : PixelsOf(h))
                    ASSERT_TRUE(pixel == BLACK || pixel == C0 || pixel == C1 || pixel == C2) << std::hex << pixel;
                DeleteObject(h);
            }
        }
    }
}

// A 32-bit DIB of one row (or one column) holding the given pixels.
HBITMAP MakeLine(HDC hdc, const std::vector<DWORD>& pixels, bool column)
{
    int n = int(pixels.size());
    Bytes info = InfoHeader(column ? 1 : n, column ? -n : 1, 32);
    Bytes bits;
    for (DWORD p : pixels)
        Put32(bits, p);
    return MakeDib(hdc, info, bits);
}

TEST_F(Gdi, StretchBltPicksTheNearestSourcePixel)
{
    constexpr DWORD A = 0xFF0000AA, B = 0xFF0000BB, C = 0xFF0000CC, D = 0xFF0000DD, S = 0x12345678;
    const struct {
        const char* name;
        int x, w, sx, sw;
        std::vector<DWORD> expected;   // the 6 destination pixels
    } cases[] = {
        {"up 4 to 6", 0, 6, 0, 4, {A, A, B, C, C, D}},
        {"down 4 to 3", 0, 3, 0, 4, {A, B, C, S, S, S}},
        {"down 4 to 2", 1, 2, 0, 4, {S, A, C, S, S, S}},
        {"destination clipped", -2, 6, 0, 4, {B, C, C, D, S, S}},
        {"source clipped", 0, 4, 2, 4, {C, D, S, S, S, S}},
        {"same size", 2, 4, 0, 4, {S, S, A, B, C, D}},
        {"mirrored", 4, -4, 0, 4, {D, C, B, A, S, S}},
    };
    HDC memory = CreateCompatibleDC(m_screen);
    for (bool column : {false, true}) {
        HBITMAP line = MakeLine(m_screen, {A, B, C, D}, column);
        HGDIOBJ old = SelectObject(memory, line);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (column ? ", rows" : ", columns"));
            TestSurface surface(column ? 1 : 6, column ? 6 : 1, S);
            HDC target = GetSurfaceDC(&surface);
            BOOL done = column ? StretchBlt(target, 0, c.x, 1, c.w, memory, 0, c.sx, 1, c.sw, SRCCOPY)
                               : StretchBlt(target, c.x, 0, c.w, 1, memory, c.sx, 0, c.sw, 1, SRCCOPY);
            EXPECT_TRUE(done);
            EXPECT_EQ(surface.m_pixels, c.expected);
            ReleaseSurfaceDC(target);
        }
        SelectObject(memory, old);
        DeleteObject(line);
    }
    DeleteDC(memory);
}

TEST_F(Gdi, StretchBltScalesBothAxesAndRefusesOtherOperations)
{
    // 2 x 2 source: 1 2 / 3 4, drawn into 3 x 4.
    HBITMAP square = MakeDib(m_screen, InfoHeader(2, -2, 32), {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0});
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    bitmap.Attach(square);
    CBitmap* old = memory.SelectObject(&bitmap);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->m_hObject, GetDefaultBitmap());
    TestSurface surface(3, 4, 0);
    CDC target;
    target.Attach(GetSurfaceDC(&surface));
    EXPECT_TRUE(target.StretchBlt(0, 0, 3, 4, &memory, 0, 0, 2, 2, SRCCOPY));
    const DWORD p1 = 0xFF000001, p2 = 0xFF000002, p3 = 0xFF000003, p4 = 0xFF000004;
    EXPECT_EQ(surface.m_pixels, (std::vector<DWORD>{p1, p1, p2, p1, p1, p2, p3, p3, p4, p3, p3, p4}));
    EXPECT_EQ(surface.m_changes, "0,0,3,4;");
    EXPECT_FALSE(target.StretchBlt(0, 0, 3, 4, &memory, 0, 0, 2, 2, 0x00EE0086)) << "SRCPAINT";
    EXPECT_EQ(CBitmap::FromHandle(square), &bitmap);
    memory.SelectObject(old);
    EXPECT_TRUE(bitmap.DeleteObject());
    ReleaseSurfaceDC(target.Detach());
}

TEST_F(Gdi, SelectedObjectsAreNotDeletedAndNothingOutlivesADrawing)
{
    TestSurface surface(4, 4, 0);
    HDC target = GetSurfaceDC(&surface);
    Bytes info = InfoHeader(1, 1, 24);
    Bytes palBytes = {0, 3, 2, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0};   // version 0x300, 2 entries
    HPALETTE palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(palBytes.data()));
    ASSERT_NE(palette, nullptr);
    HPALETTE oldPalette = SelectPalette(target, palette, FALSE);
    EXPECT_EQ(oldPalette, GetDefaultPalette());
    RealizePalette(target);
    HBITMAP bitmap = MakeDib(target, info, {9, 9, 9, 0});
    HDC memory = CreateCompatibleDC(target);
    HGDIOBJ old = SelectObject(memory, bitmap);
    EXPECT_EQ(CountLiveGdiObjects(), m_objects + 2);
    EXPECT_EQ(CountLiveDCs(), m_dcs + 3);

    HDC other = CreateCompatibleDC(target);
    EXPECT_EQ(SelectObject(other, bitmap), nullptr) << "already selected elsewhere";
    DeleteDC(other);
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(palette));
    EXPECT_FALSE(DeleteObject(GetDefaultPalette()));
    EXPECT_TRUE(StretchBlt(target, 0, 0, 4, 4, memory, 0, 0, 1, 1, SRCCOPY));
    EXPECT_EQ(surface.m_pixels[15], 0xFF090909u);

    SelectObject(memory, old);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap)) << "twice";
    DeleteDC(memory);
    SelectPalette(target, oldPalette, FALSE);
    EXPECT_TRUE(DeleteObject(palette));
    ReleaseSurfaceDC(target);
    EXPECT_EQ(CountLiveGdiObjects(), m_objects);
    EXPECT_EQ(CountLiveDCs(), m_dcs + 1);
}

TestSurface* g_windowSurface = nullptr;
char g_window;   // stands for a window: the surface provider only compares its address

CDrawingSurface* FindTestSurface(CWnd* pWnd)
{
    return pWnd == reinterpret_cast<CWnd*>(&g_window) ? g_windowSurface : nullptr;
}

TEST_F(Gdi, ClientDCDrawsIntoTheWindowsSurface)
{
    TestSurface surface(3, 2, 0);
    g_windowSurface = &surface;
    SetClientSurfaceProvider(&FindTestSurface);
    CWnd* window = reinterpret_cast<CWnd*>(&g_window);
    {
        CClientDC dc(window);
        ASSERT_NE(dc.GetSafeHdc(), nullptr);
        EXPECT_EQ(dc.GetDeviceCaps(BITSPIXEL), 32);
        EXPECT_EQ(dc.GetDeviceCaps(PLANES), 1);
        EXPECT_EQ(dc.GetDeviceCaps(RASTERCAPS) & RC_PALETTE, 0);
        HBITMAP dot = MakeDib(dc.GetSafeHdc(), InfoHeader(1, 1, 24), {0x33, 0x22, 0x11, 0});
        CBitmap bitmap;
        bitmap.Attach(dot);
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap* old = memory.SelectObject(&bitmap);
        EXPECT_TRUE(dc.BitBlt(1, 1, 1, 1, &memory, 0, 0, SRCCOPY));
        memory.SelectObject(old);
    }
    EXPECT_EQ(surface.m_pixels, (std::vector<DWORD>{0, 0, 0, 0, 0xFF112233, 0}));
    EXPECT_EQ(surface.m_changes, "1,1,2,2;");

    CClientDC none(reinterpret_cast<CWnd*>(&g_windowSurface));   // a window without a surface
    EXPECT_EQ(none.GetSafeHdc(), nullptr);
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    EXPECT_FALSE(none.StretchBlt(0, 0, 1, 1, &memory, 0, 0, 1, 1, SRCCOPY));
    g_windowSurface = nullptr;
}

TEST_F(Gdi, EightBitDisplayShowsTheRealisedPalette)
{
    SetDisplayDeviceBitsPerPixel(8);
    TestSurface surface(2, 1, 0);
    CDC target;
    target.Attach(GetSurfaceDC(&surface));
    EXPECT_EQ(target.GetDeviceCaps(BITSPIXEL), 8);
    EXPECT_NE(target.GetDeviceCaps(RASTERCAPS) & RC_PALETTE, 0);
    Bytes info = InfoHeader(2, 1, 24);
    Bytes bits = {0x00, 0x00, 0x7F, 0xC8, 0xC8, 0xC8, 0, 0};   // (127, 0, 0) and (200, 200, 200)

    // Without a palette of its own the device has its twenty reserved colours.
    HBITMAP h = MakeDib(target.GetSafeHdc(), info, bits);
    EXPECT_EQ(PixelsOf(h), (std::vector<DWORD>{0xFF800000, 0xFFC0C0C0}));
    DeleteObject(h);

    Bytes palBytes = {0, 3, 2, 0, 0x20, 0x20, 0x20, 0, 0xF0, 0xF0, 0xF0, 0};   // 2 greys
    CPalette palette;
    ASSERT_TRUE(palette.CreatePalette(reinterpret_cast<const LOGPALETTE*>(palBytes.data())));
    EXPECT_EQ(palette.GetEntryCount(), 2);
    CPalette* old = target.SelectPalette(&palette, FALSE);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(target.RealizePalette(), 2u);
    h = MakeDib(target.GetSafeHdc(), info, bits);
    EXPECT_EQ(PixelsOf(h), (std::vector<DWORD>{0xFF202020, 0xFFF0F0F0}));
    DeleteObject(h);
    target.SelectPalette(old, FALSE);
    ReleaseSurfaceDC(target.Detach());
}

TEST_F(Gdi, BitmapWithoutMemoryIsNotMadeAndLeavesNothing)
{
    const struct {
        const char* name;
        Bytes info;
        Bytes bits;
        DWORD init;
    } cases[] = {
        {"rows kept as they came", InfoHeader(2, 1, 24), {1, 2, 3, 4, 5, 6, 0, 0}, CBM_INIT},
        {"rows that end early", InfoHeader(2, 2, 24), {1, 2, 3, 4, 5, 6, 0, 0}, CBM_INIT},
        {"run-length rows", Append(InfoHeader(2, 1, 8, BI_RLE8, 4, 3), TABLE3), {2, 1, 0, 1}, CBM_INIT},
        {"no rows", InfoHeader(2, 1, 24), {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto header = reinterpret_cast<const BITMAPINFOHEADER*>(c.info.data());
        auto bmi = reinterpret_cast<const BITMAPINFO*>(c.info.data());
        for (bool fail : {true, false}) {
            FailNthAllocation(fail ? 1 : 0);
            HBITMAP h = CreateDIBitmapChecked(m_screen, header, c.init, c.bits.data(), DWORD(c.bits.size()), bmi,
                                              DIB_RGB_COLORS);
            EXPECT_EQ(h == nullptr, fail);
            EXPECT_EQ(GetLastForcedFailure(), fail ? ForcedFailure::DrawingMemory : ForcedFailure::None);
            ClearAllocationFailures();
            DeleteObject(h);
        }
    }
}

TEST_F(Gdi, PixelsThatCannotBeConvertedAreNotCopied)
{
    constexpr DWORD A = 0xFF0000AA, B = 0xFF0000BB, S = 0x12345678;
    HBITMAP line = MakeLine(m_screen, {A, B}, false);   // kept as it came until it is needed
    HDC memory = CreateCompatibleDC(m_screen);
    HGDIOBJ old = SelectObject(memory, line);
    TestSurface surface(2, 1, S);
    HDC target = GetSurfaceDC(&surface);

    FailNthAllocation(1);
    int width = 0, height = 0;
    const DWORD* pixels = nullptr;
    EXPECT_FALSE(ReadBitmapPixels(line, &width, &height, &pixels));
    FailNthAllocation(1);
    EXPECT_FALSE(StretchBlt(memory, 0, 0, 2, 1, target, 0, 0, 2, 1, SRCCOPY)) << "into the bitmap";
    EXPECT_EQ(GetLastForcedFailure(), ForcedFailure::DrawingMemory);
    ClearAllocationFailures();
    EXPECT_TRUE(StretchBlt(target, 0, 0, 2, 1, memory, 0, 0, 2, 1, SRCCOPY)) << "from it, unconverted";
    EXPECT_EQ(surface.m_pixels, (std::vector<DWORD>{A, B}));
    EXPECT_EQ(PixelsOf(line), (std::vector<DWORD>{A, B}));

    SelectObject(memory, old);
    DeleteObject(line);
    DeleteDC(memory);
    ReleaseSurfaceDC(target);
}

TEST_F(Gdi, CopyWithinOneSurfaceReadsThePixelsAsTheyWere)
{
    constexpr DWORD A = 0xFF0000AA, B = 0xFF0000BB, C = 0xFF0000CC, D = 0xFF0000DD;
    TestSurface surface(4, 1, 0);
    surface.m_pixels = {A, B, C, D};
    HDC dc = GetSurfaceDC(&surface);
    // Mirrored in place: read while written, the right half would take the new left half.
    FailNthAllocation(1);
    EXPECT_FALSE(StretchBlt(dc, 4, 0, -4, 1, dc, 0, 0, 4, 1, SRCCOPY));
    EXPECT_EQ(surface.m_pixels, (std::vector<DWORD>{A, B, C, D})) << "nothing drawn without the copy";
    ClearAllocationFailures();
    EXPECT_TRUE(StretchBlt(dc, 4, 0, -4, 1, dc, 0, 0, 4, 1, SRCCOPY));
    EXPECT_EQ(surface.m_pixels, (std::vector<DWORD>{D, C, B, A}));
    ReleaseSurfaceDC(dc);
}

TEST_F(Gdi, LargeBitmapsDrawRightFromKeptAndTrimmedMemory)
{
    // 32-bit rows of 3000 x 3000 pixels: 36 MB, more than the C library's heap serves.
    constexpr int SIDE = 3000;
    constexpr DWORD RED = 0x00FF0000, GREEN = 0x0000FF00, BLUE = 0x000000FF, GREY = 0x00808080;
    TrimFreeBlocks();
    Bytes info = InfoHeader(SIDE, SIDE, 32);
    std::vector<DWORD> rows(size_t(SIDE) * SIDE);
    auto header = reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
    auto bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
    const struct {
        const char* name;
        DWORD colour;
        bool trimFirst;
    } paints[] = {
        {"fresh memory", RED, false},
        {"memory kept from the last bitmap", GREEN, false},
        {"after a trim", BLUE, true},
    };
    for (const auto& paint : paints) {
        SCOPED_TRACE(paint.name);
        if (paint.trimFirst) {
            TrimFreeBlocks();
            EXPECT_EQ(CountKeptFreeBytes(), 0u);
        }
        std::fill(rows.begin(), rows.end(), paint.colour);
        HBITMAP bitmap = CreateDIBitmap(m_screen, header, CBM_INIT, rows.data(), bmi, DIB_RGB_COLORS);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(CountKeptFreeBytes(), 0u) << "a kept block is reused or there was none";
        std::fill(rows.begin(), rows.end(), GREY);   // the bitmap holds its own copy
        HDC memory = CreateCompatibleDC(m_screen);
        HGDIOBJ old = SelectObject(memory, bitmap);
        TestSurface surface(8, 6, 0);
        HDC target = GetSurfaceDC(&surface);
        EXPECT_TRUE(StretchBlt(target, 0, 0, 8, 6, memory, 0, 0, SIDE, SIDE, SRCCOPY));
        EXPECT_EQ(surface.m_pixels, std::vector<DWORD>(8 * 6, 0xFF000000 | paint.colour));
        ReleaseSurfaceDC(target);
        SelectObject(memory, old);
        DeleteDC(memory);
        EXPECT_TRUE(DeleteObject(bitmap));
        EXPECT_GE(CountKeptFreeBytes(), rows.size() * sizeof(DWORD)) << "kept for the next paint";
    }
    TrimFreeBlocks();
    EXPECT_EQ(CountKeptFreeBytes(), 0u);
}

}  // namespace
