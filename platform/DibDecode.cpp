// CreateDIBitmap: device-independent bitmaps of every depth and compression made into
// 32-bit device-dependent ones.

#include "platform/GdiInternal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

using namespace gdi;

namespace {

constexpr DWORD CORE_HEADER_SIZE = 12;
constexpr DWORD INFO_HEADER_SIZE = 40;
constexpr DWORD MASKS_IN_HEADER_SIZE = 52;   // later headers hold the three masks at 40
constexpr uint64_t MAX_BITMAP_BYTES = 0x7FFFFFFF;   // what a 32-bit process could hold
constexpr uint64_t MAX_IMAGE_BYTES = 0xFFFFFFFF;    // biSizeImage is a 32-bit count
constexpr uint64_t AS_HEADER_IMPLIES = UINT64_MAX;

// Header records may sit unaligned inside a file image: read them byte by byte.
DWORD Read32(const void* p, size_t offset)
{
    const BYTE* b = static_cast<const BYTE*>(p) + offset;
    return DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
}

WORD Read16(const void* p, size_t offset)
{
    const BYTE* b = static_cast<const BYTE*>(p) + offset;
    return WORD(b[0] | b[1] << 8);
}

struct Geometry {
    int64_t width = 0;
    int64_t height = 0;   // negative: top down
};

// Width and height of a core or info header; false for any other header size.
bool ReadGeometry(const void* header, Geometry* geometry)
{
    DWORD size = Read32(header, 0);
    if (size == CORE_HEADER_SIZE) {
        geometry->width = Read16(header, 4);
        geometry->height = Read16(header, 6);
        return true;
    }
    if (size < INFO_HEADER_SIZE)
        return false;
    geometry->width = int32_t(Read32(header, 4));
    geometry->height = int32_t(Read32(header, 8));
    return true;
}

// How one channel of a bit-field pixel becomes 8 bits.
struct Channel {
    DWORD mask = 0;
    int shift = 0;   // of the mask's lowest bit
    int bits = 0;    // of the mask's width

    void Set(DWORD m)
    {
        mask = m;
        shift = 0;
        bits = 0;
        if (!m)
            return;
        while (!(m & 1)) {
            m >>= 1;
            shift++;
        }
        while (m & 1) {
            m >>= 1;
            bits++;
        }
    }

    // Narrow channels repeat their bits downwards, so full scale stays 255.
    DWORD Expand(DWORD pixel) const
    {
        if (!bits)
            return 0;
        DWORD v = (pixel & mask) >> shift;
        if (bits >= 8)
            return v >> (bits - 8);
        DWORD result = 0;
        int filled = 0;
        while (filled < 8) {
            result = result << bits | v;
            filled += bits;
        }
        return (result >> (filled - 8)) & 0xFF;
    }
};

struct DibFormat {
    Geometry geometry;
    int bitCount = 0;
    DWORD compression = BI_RGB;
    DWORD sizeImage = 0;
    std::array<DWORD, 256> colours{};   // 0xFFRRGGBB; entries past the table are black
    Channel red, green, blue;
};

bool IsDefinedFormat(bool core, int bitCount, DWORD compression, bool topDown)
{
    if (core)
        return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24;
    switch (compression) {
    case BI_RGB:
        return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
               bitCount == 32;
    case BI_RLE8:
        return bitCount == 8 && !topDown;
    case BI_RLE4:
        return bitCount == 4 && !topDown;
    case BI_BITFIELDS:
        return bitCount == 16 || bitCount == 32;
    default:
        return false;
    }
}

// The format, colour table and masks of the DIB that info describes.
bool ReadFormat(const BITMAPINFO* info, DibFormat* format)
{
    DWORD size = Read32(info, 0);
    bool core = size == CORE_HEADER_SIZE;
    if (!ReadGeometry(info, &format->geometry))
        return false;
    format->bitCount = core ? Read16(info, 10) : Read16(info, 14);
    format->compression = core ? BI_RGB : Read32(info, 16);
    format->sizeImage = core ? 0 : Read32(info, 20);
    if (!IsDefinedFormat(core, format->bitCount, format->compression, format->geometry.height < 0))
        return false;

    size_t tableOffset = size;
    if (format->compression == BI_BITFIELDS) {
        if (size > INFO_HEADER_SIZE && size < MASKS_IN_HEADER_SIZE)
            return false;   // a header that ends inside the masks
        format->red.Set(Read32(info, 40));
        format->green.Set(Read32(info, 44));
        format->blue.Set(Read32(info, 48));
        if (size == INFO_HEADER_SIZE)
            tableOffset += 12;
    } else if (format->bitCount == 16) {
        format->red.Set(0x7C00);   // 5-5-5
        format->green.Set(0x03E0);
        format->blue.Set(0x001F);
    } else if (format->bitCount == 32) {
        format->red.Set(0xFF0000);
        format->green.Set(0xFF00);
        format->blue.Set(0xFF);
    }

    format->colours.fill(OPAQUE_BLACK);
    if (format->bitCount <= 8) {
        DWORD count = DWORD(1) << format->bitCount;
        DWORD used = core ? 0 : Read32(info, 32);
        if (used && used < count)
            count = used;
        size_t entrySize = core ? sizeof(RGBTRIPLE) : sizeof(RGBQUAD);
        const BYTE* table = reinterpret_cast<const BYTE*>(info) + tableOffset;
        for (DWORD i = 0; i < count; ++i) {
            const BYTE* e = table + i * entrySize;   // blue, green, red
            format->colours[i] = OPAQUE_BLACK | DWORD(e[2]) << 16 | DWORD(e[1]) << 8 | e[0];
        }
    }
    return true;
}

// The destination of decoding: the bitmap's rows, numbered from the top. Pixels outside it
// are dropped.
struct Target {
    DWORD* pixels;
    int width;
    int height;

    DWORD* Row(int64_t y) const
    {
        return y >= 0 && y < height ? pixels + size_t(y) * size_t(width) : nullptr;
    }
};

void DecodeRow(const BYTE* src, DWORD* dest, int width, const DibFormat& f)
{
    const DWORD* colours = f.colours.data();
    switch (f.bitCount) {
    case 1:
        for (int x = 0; x < width; ++x)
            dest[x] = colours[(src[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    case 4:
        for (int x = 0; x < width; ++x)
            dest[x] = colours[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
        break;
    case 8:
        for (int x = 0; x < width; ++x)
            dest[x] = colours[src[x]];
        break;
    case 16:
        for (int x = 0; x < width; ++x) {
            DWORD v = src[2 * x] | DWORD(src[2 * x + 1]) << 8;
            dest[x] = OPAQUE_BLACK | f.red.Expand(v) << 16 | f.green.Expand(v) << 8 | f.blue.Expand(v);
        }
        break;
    case 24: {
        int x = 0;
        for (; x + 4 <= width; x += 4, src += 12) {   // four pixels from three little-endian words
            DWORD a = Read32(src, 0), b = Read32(src, 4), c = Read32(src, 8);
            dest[x] = OPAQUE_BLACK | (a & 0xFFFFFF);
            dest[x + 1] = OPAQUE_BLACK | a >> 24 | (b & 0xFFFF) << 8;
            dest[x + 2] = OPAQUE_BLACK | b >> 16 | (c & 0xFF) << 16;
            dest[x + 3] = OPAQUE_BLACK | c >> 8;
        }
        for (; x < width; ++x, src += 3)
            dest[x] = OPAQUE_BLACK | DWORD(src[2]) << 16 | DWORD(src[1]) << 8 | src[0];
        break;
    }
    case 32:
        if (f.compression == BI_RGB) {
            for (int x = 0; x < width; ++x, src += 4)
                dest[x] = OPAQUE_BLACK | DWORD(src[2]) << 16 | DWORD(src[1]) << 8 | src[0];
        } else {
            for (int x = 0; x < width; ++x, src += 4) {
                DWORD v = Read32(src, 0);
                dest[x] = OPAQUE_BLACK | f.red.Expand(v) << 16 | f.green.Expand(v) << 8 | f.blue.Expand(v);
            }
        }
        break;
    }
}

// The pixels at `columns` of a row, as DecodeRow gives them.
void DecodeColumns(const BYTE* src, const int* columns, int count, DWORD* dest, const DibFormat& f)
{
    const DWORD* colours = f.colours.data();
    switch (f.bitCount) {
    case 1:
        for (int i = 0; i < count; ++i) {
            int x = columns[i];
            dest[i] = colours[(src[x >> 3] >> (7 - (x & 7))) & 1];
        }
        break;
    case 4:
        for (int i = 0; i < count; ++i) {
            int x = columns[i];
            dest[i] = colours[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
        }
        break;
    case 8:
        for (int i = 0; i < count; ++i)
            dest[i] = colours[src[columns[i]]];
        break;
    case 16:
        for (int i = 0; i < count; ++i) {
            const BYTE* p = src + 2 * size_t(columns[i]);
            DWORD v = p[0] | DWORD(p[1]) << 8;
            dest[i] = OPAQUE_BLACK | f.red.Expand(v) << 16 | f.green.Expand(v) << 8 | f.blue.Expand(v);
        }
        break;
    case 24:
        for (int i = 0; i < count; ++i) {
            const BYTE* p = src + 3 * size_t(columns[i]);
            dest[i] = OPAQUE_BLACK | DWORD(p[2]) << 16 | DWORD(p[1]) << 8 | p[0];
        }
        break;
    case 32:
        for (int i = 0; i < count; ++i) {
            const BYTE* p = src + 4 * size_t(columns[i]);
            if (f.compression == BI_RGB) {
                dest[i] = OPAQUE_BLACK | DWORD(p[2]) << 16 | DWORD(p[1]) << 8 | p[0];
            } else {
                DWORD v = Read32(p, 0);
                dest[i] = OPAQUE_BLACK | f.red.Expand(v) << 16 | f.green.Expand(v) << 8 | f.blue.Expand(v);
            }
        }
        break;
    }
}

// Uncompressed rows; only rows whose bytes are all there are read.
void DecodeRows(const BYTE* bits, uint64_t length, uint64_t stride, const DibFormat& f, const Target& target)
{
    int64_t height = f.geometry.height < 0 ? -f.geometry.height : f.geometry.height;
    int width = int(std::min<int64_t>(f.geometry.width, target.width));
    for (int64_t r = 0; r < height && (uint64_t(r) + 1) * stride <= length; ++r) {
        int64_t y = f.geometry.height < 0 ? r : height - 1 - r;
        if (DWORD* row = target.Row(y))
            DecodeRow(bits + r * stride, row, width, f);
    }
}

// Run-length data, rows bottom up: pairs of count and colour; a zero count escapes to end of
// line (0), end of bitmap (1), a move right and up (2, then two bytes) or a literal run
// of that many pixels, padded to 16 bits. Decoding stops where the data ends or a move
// leaves the picture; runs are cut at the end of the row.
void DecodeRle(const BYTE* data, uint64_t length, const DibFormat& f, const Target& target)
{
    const bool four = f.compression == BI_RLE4;
    const int64_t width = f.geometry.width, height = f.geometry.height;
    int64_t x = 0, row = 0;
    uint64_t pos = 0;
    auto put = [&](DWORD index) {
        DWORD* line = target.Row(height - 1 - row);
        if (line && x < width && x < target.width)
            line[x] = f.colours[index];
        x++;
    };
    while (pos + 2 <= length) {
        BYTE count = data[pos], value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            if (row >= height)
                return;
            for (int i = 0; i < count && x < width; ++i)
                put(four ? (i & 1 ? value & 0x0F : value >> 4) : value);
            continue;
        }
        if (value == 0) {          // end of line
            x = 0;
            row++;
        } else if (value == 1) {   // end of bitmap
            return;
        } else if (value == 2) {   // move
            if (pos + 2 > length)
                return;
            x += data[pos];
            row += data[pos + 1];
            pos += 2;
            if (x >= width || row >= height)
                return;
        } else {                   // literal run of `value` pixels
            if (row >= height)
                return;
            uint64_t bytes = four ? (value + 1) / 2 : value;
            uint64_t end = pos + bytes;
            for (int i = 0; i < value; ++i) {
                uint64_t at = pos + (four ? i / 2 : i);
                if (at >= length)
                    return;
                if (x < width)
                    put(four ? (i & 1 ? data[at] & 0x0F : data[at] >> 4) : data[at]);
            }
            pos = (end + 1) & ~uint64_t(1);   // literal runs are padded to 16 bits
        }
    }
}

// Uncompressed rows that cover the whole bitmap, kept as they came: converting all of them
// costs more than a stretched copy that takes a fraction of them.
class PendingDib : public PendingPixels {
public:
    // bits: the rows, RowCount(format) x stride bytes, copied into drawing memory.
    PendingDib(const DibFormat& format, DrawingBuffer<BYTE> bits, uint64_t stride, int width, int height,
               std::vector<PALETTEENTRY> deviceColours)
        : m_format(format),
          m_bits(std::move(bits)),
          m_stride(stride),
          m_width(width),
          m_height(height),
          m_deviceColours(std::move(deviceColours))
    {
        if (m_format.bitCount <= 8 && !m_deviceColours.empty()) {
            // Indexed pixels take the device's colour of their table entry.
            MapToPalette(m_format.colours.data(), m_format.colours.size(), m_deviceColours);
            m_deviceColours.clear();
        }
    }

    void ReadRow(int y, const int* columns, int count, DWORD* out) const override
    {
        uint64_t r = m_format.geometry.height < 0 ? uint64_t(y) : RowCount(m_format) - 1 - uint64_t(y);
        DecodeColumns(m_bits.get() + r * m_stride, columns, count, out, m_format);
        MapToPalette(out, size_t(count), m_deviceColours);
    }

    void Convert(DWORD* pixels) const override
    {
        DecodeRows(m_bits.get(), m_stride * RowCount(m_format), m_stride, m_format,
                   Target{pixels, m_width, m_height});
        MapToPalette(pixels, size_t(m_width) * size_t(m_height), m_deviceColours);
    }

    static uint64_t RowCount(const DibFormat& format)
    {
        return uint64_t(format.geometry.height < 0 ? -format.geometry.height : format.geometry.height);
    }

private:
    DibFormat m_format;
    DrawingBuffer<BYTE> m_bits;
    uint64_t m_stride;
    int m_width;
    int m_height;
    std::vector<PALETTEENTRY> m_deviceColours;   // empty: no mapping left to do
};

HBITMAP MakeBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                   uint64_t bitsLength, const BITMAPINFO* pbmi, UINT iUsage)
{
    int depth = 0;
    std::vector<PALETTEENTRY> deviceColours;
    Geometry size;
    if (!GetDeviceColours(hdc, &depth, &deviceColours) || !pbmih || !ReadGeometry(pbmih, &size))
        return nullptr;
    int64_t height = size.height < 0 ? -size.height : size.height;
    if (size.width <= 0 || height == 0 || uint64_t(size.width) * uint64_t(height) * 4 > MAX_BITMAP_BYTES)
        return nullptr;

    DibFormat format;
    uint64_t stride = 0;
    bool covered = false;   // the DIB writes every pixel of the bitmap
    if (flInit & CBM_INIT) {
        if (!pjBits || !pbmi || iUsage != DIB_RGB_COLORS || !ReadFormat(pbmi, &format))
            return nullptr;
        const Geometry& g = format.geometry;
        uint64_t rows = uint64_t(g.height < 0 ? -g.height : g.height);
        if (g.width <= 0 || rows == 0)
            return nullptr;
        stride = (uint64_t(g.width) * uint64_t(format.bitCount) + 31) / 32 * 4;   // rows padded to 4 bytes
        if (stride * rows > MAX_IMAGE_BYTES)
            return nullptr;
        bool rle = format.compression == BI_RLE8 || format.compression == BI_RLE4;
        if (bitsLength == AS_HEADER_IMPLIES) {
            if (rle && format.sizeImage == 0)
                return nullptr;   // nothing tells where run-length data ends
            bitsLength = rle ? format.sizeImage : stride * rows;
        }
        covered = !rle && g.width >= size.width && rows >= uint64_t(height) && bitsLength >= stride * rows;
    }

    if (covered) {
        uint64_t length = stride * PendingDib::RowCount(format);
        DrawingBuffer<BYTE> bits = AllocateDrawingBuffer<BYTE>(length);
        if (!bits)
            return nullptr;
        CopyLargeBytes(bits.get(), pjBits, size_t(length));
        std::unique_ptr<PendingPixels> pending;
        try {
            pending = std::make_unique<PendingDib>(format, std::move(bits), stride, int(size.width), int(height),
                                                   std::move(deviceColours));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return NewPendingBitmap(int(size.width), int(height), std::move(pending));
    }

    BitmapObject* bitmap = NewBitmap(int(size.width), int(height), !covered);
    if (!bitmap)
        return nullptr;
    if (flInit & CBM_INIT) {
        const BYTE* bits = static_cast<const BYTE*>(pjBits);
        Target target{bitmap->pixels.get(), bitmap->width, bitmap->height};
        if (format.compression == BI_RLE8 || format.compression == BI_RLE4)
            DecodeRle(bits, bitsLength, format, target);
        else
            DecodeRows(bits, bitsLength, stride, format, target);
        MapToPalette(bitmap->pixels.get(), size_t(bitmap->width) * size_t(bitmap->height), deviceColours);
    }
    return bitmap;
}

}  // namespace

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                       const BITMAPINFO* pbmi, UINT iUsage)
{
    return MakeBitmap(hdc, pbmih, flInit, pjBits, AS_HEADER_IMPLIES, pbmi, iUsage);
}

HBITMAP CreateDIBitmapChecked(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit,
                              const void* pjBits, DWORD bitsLength, const BITMAPINFO* pbmi,
                              UINT iUsage)
{
    return MakeBitmap(hdc, pbmih, flInit, pjBits, bitsLength, pbmi, iUsage);
}
