// Colour reduction of fuzzer-chosen pixels: byte 0 gives the width, byte 1 the height
// (signed, so empty pictures come too), the rest the 24-bit rows.
#include "display/ColourReduction.h"

#include <cstddef>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    int16_t width = int8_t(data[0]);
    int16_t height = int8_t(data[1]);
    int32_t srcStride = width > 0 ? (width * 3 + 3) & ~3 : 0;   // DIB rows are padded to 4 bytes
    if (srcStride > 0 && height > int64_t(size - 2) / srcStride)
        height = int16_t((size - 2) / srcStride);                 // only the rows the bytes hold
    int32_t dstStride = width > 0 ? (width + 3) & ~3 : 0;
    std::vector<uint8_t> dst((size_t(height > 0 ? height : 0) + 1) * dstStride);
    std::vector<uint8_t> table(REDUCED_TABLE_ENTRIES * 4);
    ReduceTo256Colors(dst.data(), data + 2, table.data(), height, width, srcStride);
    return 0;
}
