// The opcode walker over fuzzer-chosen picture bytes, with every output asked for.
#include "pict/PictRows.h"
#include "pict/PictWalker.h"

#include <cstddef>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    PictBitmapHeader header;
    QtImageInfo qtInfo;
    int16_t colourCount = 0;
    const uint8_t* entries = nullptr;
    const uint8_t* found = WalkPictOpcodes(data, uint32_t(size), &header, &qtInfo, &colourCount, &entries);
    // Every pointer handed back lies inside the picture, and so does the colour table.
    if (found > data + size || qtInfo.data > data + size || colourCount < 0 ||
        (entries && entries + 8 * size_t(colourCount) > data + size))
        abort();
    if (found)
        GetPictBitCount(data, &header);
    return 0;
}
