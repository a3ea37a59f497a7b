#pragma once
// Byte-order helpers. PICT, MacBinary and resource-fork fields are big-endian;
// BMP fields are little-endian.

#include <cstdint>

// Assembles an unsigned 16-bit value from two bytes, most significant first.
constexpr uint16_t ReadBE16(const uint8_t* bytes)
{
    return uint16_t((bytes[0] << 8) | bytes[1]);
}

// Assembles an unsigned 32-bit value from four bytes, most significant first.
constexpr uint32_t ReadBE32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
           uint32_t(bytes[3]);
}

// Exchanges the two bytes of a value copied from a big-endian field into a record.
constexpr uint16_t SwapBytes16(uint16_t value)
{
    return uint16_t((value << 8) | (value >> 8));
}

constexpr void WriteLE16(uint8_t* bytes, uint16_t value)
{
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
}

constexpr void WriteLE32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
    bytes[2] = uint8_t(value >> 16);
    bytes[3] = uint8_t(value >> 24);
}

constexpr uint16_t ReadLE16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

constexpr uint32_t ReadLE32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
           (uint32_t(bytes[3]) << 24);
}
