#include "pict/PackedBmp.h"

#include "common/ByteOrder.h"
#include "pict/PictRows.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t BMP_HEADERS_SIZE = BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE;
constexpr uint32_t BMP_TRAILER_SIZE = 2;
constexpr int64_t MAX_SIZE = std::numeric_limits<int32_t>::max();

int32_t BoundWidth(const PictBitmapHeader* header, int first, int second)
{
    return int32_t(int16_t(SwapBytes16(uint16_t(header->bounds[second])))) -
           int32_t(int16_t(SwapBytes16(uint16_t(header->bounds[first]))));
}

int32_t GetBitmapWidth(const PictBitmapHeader* header)
{
    return BoundWidth(header, 1, 3);   // right - left
}

int32_t GetBitmapHeight(const PictBitmapHeader* header)
{
    return BoundWidth(header, 0, 2);   // bottom - top
}

// PICT colour entries (value, red, green, blue; 16 bits each) to DIB entries of the
// high bytes: blue, green, red, 0.
void ConvertColourTable(uint8_t* table, const uint8_t* entries, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* entry = entries + 8 * i;
        table[4 * i] = entry[6];
        table[4 * i + 1] = entry[4];
        table[4 * i + 2] = entry[2];
        table[4 * i + 3] = 0;
    }
}

}  // namespace

int32_t GetDibColourCount(int16_t bitCount)
{
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

int32_t CalcDibStride(int64_t width, int16_t bitCount)
{
    if (width < 0)
        return -1;
    if (bitCount <= 0)
        return 0;
    if (width > MAX_SIZE * 8)
        return -1;                                // even one bit a pixel gives too long a row
    int64_t bytes = (width * bitCount + 7) / 8;   // below 2^50: no wrap
    int64_t stride = (bytes + 3) & ~int64_t(3);   // DIB rows are padded to 4 bytes
    return stride > MAX_SIZE ? -1 : int32_t(stride);
}

int32_t CalcPackedBmpSize(int64_t width, int64_t height, int16_t bitCount)
{
    int32_t stride = CalcDibStride(width, bitCount);
    if (stride < 0 || height < 0)
        return -1;
    if (stride > 0 && height > MAX_SIZE / stride)
        return -1;                                // the rows alone do not fit
    int64_t size = BMP_HEADERS_SIZE + 4 * int64_t(GetDibColourCount(bitCount)) + height * stride +
                   BMP_TRAILER_SIZE;
    return size > MAX_SIZE ? -1 : int32_t(size);
}

void InitBmpFileHeader(uint8_t* image)
{
    image[0] = 'B';
    image[1] = 'M';
    std::memset(image + 2, 0, 12);
}

void FillBmpInfoHeader(uint8_t* info, const PictBitmapHeader* header, int16_t bitCount)
{
    std::memset(info, 0, BMP_INFO_HEADER_SIZE);
    WriteLE32(info, BMP_INFO_HEADER_SIZE);                  // biSize
    WriteLE32(info + 4, uint32_t(GetBitmapWidth(header)));  // biWidth
    WriteLE32(info + 8, uint32_t(GetBitmapHeight(header))); // biHeight, positive: bottom-up
    WriteLE16(info + 12, 1);                                // biPlanes
    WriteLE16(info + 14, uint16_t(bitCount));               // biBitCount; the rest stays 0
}

uint8_t* PictToDib(const uint8_t* picture, uint8_t* image, uint32_t length, int32_t imageSize,
                   uint32_t blockSize)
{
    if (blockSize < BMP_FILE_HEADER_SIZE)
        return nullptr;
    InitBmpFileHeader(image);

    PictBitmapHeader header;
    QtImageInfo quickTime;
    int16_t colourCount = 0;
    const uint8_t* entries = nullptr;
    if (!WalkPictOpcodes(picture, length, &header, &quickTime, &colourCount, &entries) || quickTime.description)
        return nullptr;                            // no bitmap, or a QuickTime image: nothing to convert

    int16_t bitCount = GetPictBitCount(picture, &header);
    int32_t width = GetBitmapWidth(&header);
    int32_t height = GetBitmapHeight(&header);
    // The block was sized from the document's geometry; a picture that disagrees with it
    // is not converted rather than written past the block.
    if (imageSize < int32_t(BMP_HEADERS_SIZE + BMP_TRAILER_SIZE) ||
        CalcPackedBmpSize(width, height, bitCount) != imageSize)
        return nullptr;
    int32_t stride = CalcDibStride(width, bitCount);
    int64_t scratch = std::max<int64_t>(stride, CalcScratchBytes(width, bitCount));
    if (int64_t(imageSize) + scratch > int64_t(blockSize))
        return nullptr;

    FillBmpInfoHeader(image + BMP_FILE_HEADER_SIZE, &header, bitCount);
    int32_t colours = GetDibColourCount(bitCount);
    uint8_t* table = image + BMP_HEADERS_SIZE;
    if (colourCount > 0 && entries) {
        ConvertColourTable(table, entries, colourCount < colours ? colourCount : colours);
    } else if (bitCount <= 8 && colours > 0) {
        std::memset(table, 255, 3);                // entry 0 white, entry 1 black
    }

    uint32_t offBits = BMP_HEADERS_SIZE + 4 * uint32_t(colours);
    WriteLE32(image + 2, uint32_t(imageSize));     // bfSize counts the trailer
    WriteLE32(image + 10, offBits);
    UnpackPictRows(picture, image + offBits, GetPictRowBytes(&header), width, height, stride, length);
    image[imageSize - 2] = 0;                      // the scratch row passed over the trailer
    image[imageSize - 1] = 0;
    return image;
}
