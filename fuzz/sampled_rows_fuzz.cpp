// The sampled row unpacker against the whole one over fuzzer-chosen pictures: the same
// result, and each sampled pixel the whole DIB's. The last two bytes choose the steps
// between sampled rows and columns. Aborts on any disagreement.
#include "pict/PackedBmp.h"
#include "pict/PictRows.h"

#include "common/ByteOrder.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

static uint32_t Pixel(const uint8_t* row, int bitCount, int32_t x)
{
    uint32_t value = 0;
    for (int k = 0; k < bitCount; ++k) {
        int64_t bit = int64_t(x) * bitCount + k;
        value = value << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1);
    }
    return value;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PictBitmapHeader header;
    if (size < 2 || size > UINT32_MAX || !WalkPictOpcodes(data, uint32_t(size), &header, nullptr, nullptr, nullptr))
        return 0;
    auto bound = [&](int i) { return int32_t(int16_t(SwapBytes16(uint16_t(header.bounds[i])))); };
    int32_t width = bound(3) - bound(1), height = bound(2) - bound(0);
    int16_t bitCount = GetPictBitCount(data, &header);
    int32_t stride = CalcDibStride(width, bitCount), work = CalcSampledWorkBytes(width, bitCount);
    if (width <= 0 || height <= 0 || stride <= 0 || work < 0 || int64_t(height + 1) * stride > (64 << 20))
        return 0;                                 // a real caller's allocation would fail
    std::vector<int32_t> rows, columns;
    // Large pictures are sampled sparsely, so that the pixel check stays quick.
    for (int32_t y = data[size - 1] % 5; y < height; y += 1 + data[size - 1] % 7 + height / 256)
        rows.push_back(y);
    for (int32_t x = data[size - 2] % 5; x < width; x += 1 + data[size - 2] % 7 + width / 256)
        columns.push_back(x);
    int32_t sampledStride = std::max(CalcDibStride(int32_t(columns.size()), bitCount), 0);
    std::vector<uint8_t> whole(size_t(height + 1) * size_t(stride) + size_t(std::max(work, 0)));
    std::vector<uint8_t> sampled(rows.size() * size_t(sampledStride));
    std::vector<uint8_t> area(static_cast<size_t>(work));
    uint16_t rowBytes = GetPictRowBytes(&header);
    int full = UnpackPictRows(data, whole.data(), rowBytes, width, height, stride, uint32_t(size));
    int part = UnpackPictRowsSampled(data, sampled.data(), rowBytes, width, height, rows.data(), int32_t(rows.size()),
                                     columns.data(), int32_t(columns.size()), sampledStride, area.data(),
                                     uint32_t(size));
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24)
        return 0;                                 // no column pick for such depths
    if (part != full)
        std::abort();
    for (size_t j = 0; j < rows.size(); ++j) {
        const uint8_t* from = whole.data() + size_t(height - 1 - rows[j]) * size_t(stride);
        const uint8_t* to = sampled.data() + (rows.size() - 1 - j) * size_t(sampledStride);
        for (size_t x = 0; x < columns.size(); ++x) {
            if (Pixel(from, bitCount, columns[x]) != Pixel(to, bitCount, int32_t(x)))
                std::abort();
        }
    }
    return 0;
}
