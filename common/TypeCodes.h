#pragma once
// Four-character type codes of a document's content, compared as whole 32-bit values.

#include <cstdint>

constexpr uint32_t MakeTypeCode(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
           (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}

constexpr uint32_t TYPE_NONE = 0;                               // not identified
constexpr uint32_t TYPE_BMP = MakeTypeCode('B', 'M', 'P', ' ');  // ends in a blank
constexpr uint32_t TYPE_PICT = MakeTypeCode('P', 'I', 'C', 'T');
constexpr uint32_t TYPE_JPEG = MakeTypeCode('J', 'P', 'E', 'G');
constexpr uint32_t TYPE_GIF = MakeTypeCode('G', 'I', 'F', 'f');
constexpr uint32_t TYPE_TIFF = MakeTypeCode('T', 'I', 'F', 'F');

static_assert(TYPE_BMP == 0x424D5020);
static_assert(TYPE_PICT == 0x50494354);
static_assert(TYPE_JPEG == 0x4A504547);
static_assert(TYPE_GIF == 0x47494666);
static_assert(TYPE_TIFF == 0x54494646);
