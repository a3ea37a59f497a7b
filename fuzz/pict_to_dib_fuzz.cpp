// The packed BMP image of fuzzer-chosen pictures, sized the way the document loader and
// the save path size it: width and height as unsigned 16-bit differences of the bounds.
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
    auto bound = [&](int i) { return SwapBytes16(uint16_t(header.bounds[i])); };
    uint16_t width = uint16_t(bound(3) - bound(1)), height = uint16_t(bound(2) - bound(0));
    int16_t bitCount = GetPictBitCount(data, &header);
    int32_t imageSize = CalcPackedBmpSize(width, height, bitCount);
    int64_t scratch = std::max(CalcDibStride(width, bitCount), CalcScratchBytes(width, bitCount));
    // Images past 64 MB are skipped: the loader's allocation of them would fail here.
    if (imageSize < 0 || scratch < 0 || imageSize + scratch > (64 << 20))
        return 0;
    std::vector<uint8_t> block(size_t(imageSize + scratch));
    PictToDib(data, block.data(), uint32_t(size), imageSize, uint32_t(block.size()));
    return 0;
}
