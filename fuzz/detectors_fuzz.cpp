// Every wrapper and signature detector on the input, as identification applies them
// to the bytes of a file's head.

#include "identify/Detectors.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t length = uint32_t(std::min<size_t>(size, UINT32_MAX));
    uint32_t value = 0;
    const uint8_t* pos = data;
    uint32_t consumed = 0;
    GetPictVersion(data, length);
    GetPictFileVersion(data, length);
    IsMacBinary(data, length, length, &value);
    IsMacBinary(data, length, UINT32_MAX, &value);
    FindPictResource(data, length, &value);
    while (SkipLine(&pos, &consumed, length)) {
    }
    ParseHttpHeader(data, length, &value);
    IsJpegData(data, length);
    IsGifData(data, length);
    IsTiffData(data, length);
    return 0;
}
