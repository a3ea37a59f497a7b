// The row unpacker over fuzzer-chosen pictures, into rows sized from the walked header:
// width and height as signed differences of the bounds, negative ones included.
#include "pict/PackedBmp.h"
#include "pict/PictRows.h"

#include "common/ByteOrder.h"

#include <algorithm>
#include <cstddef>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PictBitmapHeader header;
    if (size > UINT32_MAX || !WalkPictOpcodes(data, uint32_t(size), &header, nullptr, nullptr, nullptr))
        return 0;
    auto bound = [&](int i) { return int32_t(int16_t(SwapBytes16(uint16_t(header.bounds[i])))); };
    int32_t width = bound(3) - bound(1), height = bound(2) - bound(0);
    int16_t bitCount = GetPictBitCount(data, &header);
    int32_t stride = CalcDibStride(width, bitCount);
    int64_t rows = int64_t(std::max(height, 0)) * std::max(stride, 0);
    int64_t scratch = std::max({stride, CalcScratchBytes(width, bitCount), 0});
    if (rows + scratch > (64 << 20))
        return 0;                                 // a real caller's allocation would fail
    std::vector<uint8_t> dib(size_t(rows + scratch));
    UnpackPictRows(data, dib.data(), GetPictRowBytes(&header), width, height, stride, uint32_t(size));
    return 0;
}
