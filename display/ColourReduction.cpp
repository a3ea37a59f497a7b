#include "display/ColourReduction.h"

#include "common/ByteOrder.h"

#include <array>
#include <cstddef>

namespace {

constexpr int32_t CUBE_SIDE = 6;
constexpr int32_t CUBE_STEP = 51;                 // 255 / 5: levels 0, 51, ..., 255
constexpr int32_t PIXEL_BYTES = 3;                // blue, green, red
constexpr int32_t TABLE_ENTRY_BYTES = 4;          // blue, green, red, 0

// Open-addressed map from colour keys to table indexes. Four slots per possible colour
// keep probes short; the map never fills, so every probe ends at the key or a free slot.
constexpr int HASH_BITS = 10;
constexpr uint32_t HASH_SLOTS = 1u << HASH_BITS;
constexpr uint32_t HASH_MASK = HASH_SLOTS - 1;
constexpr uint32_t FREE_SLOT = 0xFFFFFFFFu;       // no 24-bit key has the top byte set
static_assert(HASH_SLOTS >= 2 * REDUCED_TABLE_ENTRIES, "the map keeps free slots");

// Key and index side by side, so that a hit costs one cache line.
struct ColourSlot {
    uint32_t key;
    uint32_t index;
};

// A component's share of the cube index, by component value: its level times 36 for red,
// times 6 for green, the level itself for blue. Levels truncate, so only 255 reaches 5.
struct CubeShares {
    std::array<uint8_t, 256> red, green, blue;
};

constexpr CubeShares MakeCubeShares()
{
    CubeShares shares{};
    for (int value = 0; value < 256; ++value) {
        int level = value / CUBE_STEP;
        shares.red[value] = uint8_t(level * CUBE_SIDE * CUBE_SIDE);
        shares.green[value] = uint8_t(level * CUBE_SIDE);
        shares.blue[value] = uint8_t(level);
    }
    return shares;
}
constexpr CubeShares CUBE_SHARES = MakeCubeShares();

// The colour key red * 65536 + green * 256 + blue of a pixel stored blue, green, red.
inline uint32_t ReadColourKey(const uint8_t* pixel)
{
    return (uint32_t(pixel[2]) << 16) | (uint32_t(pixel[1]) << 8) | uint32_t(pixel[0]);
}

// Fibonacci hashing: the top bits of the product mix all three components.
inline uint32_t HashColourKey(uint32_t key)
{
    return (key * 0x9E3779B1u) >> (32 - HASH_BITS);
}

// Gives every colour the table index of its first appearance, exactly as a linear search
// of the entries stored so far would. Returns the number of colours, or -1 when a 257th
// colour is met; the rows written up to then are left for the cube pass to overwrite.
int32_t MapExactColours(uint8_t* dst, const uint8_t* src, uint8_t* table, int32_t height,
                        int32_t width, ptrdiff_t srcStride, ptrdiff_t dstStride)
{
    ColourSlot slots[HASH_SLOTS];
    for (ColourSlot& slot : slots)
        slot.key = FREE_SLOT;
    int32_t count = 0;
    uint32_t lastKey = FREE_SLOT;
    uint8_t lastIndex = 0;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* pixel = src + row * srcStride;
        uint8_t* out = dst + row * dstStride;
        for (int32_t x = 0; x < width; ++x, pixel += PIXEL_BYTES) {
            uint32_t key = ReadColourKey(pixel);
            if (key != lastKey) {
                uint32_t pos = HashColourKey(key);
                while (slots[pos].key != key && slots[pos].key != FREE_SLOT)
                    pos = (pos + 1) & HASH_MASK;
                if (slots[pos].key == FREE_SLOT) {
                    if (count == REDUCED_TABLE_ENTRIES)
                        return -1;
                    slots[pos] = {key, uint32_t(count)};
                    WriteLE32(table + count * TABLE_ENTRY_BYTES, key);
                    ++count;
                }
                lastKey = key;
                lastIndex = uint8_t(slots[pos].index);
            }
            out[x] = lastIndex;
        }
    }
    return count;
}

// Writes the cube's 216 colours to the table's first entries and maps every pixel to the
// cube entry of its truncated levels.
void MapToColourCube(uint8_t* dst, const uint8_t* src, uint8_t* table, int32_t height,
                     int32_t width, ptrdiff_t srcStride, ptrdiff_t dstStride)
{
    for (int32_t red = 0; red < CUBE_SIDE; ++red)
        for (int32_t green = 0; green < CUBE_SIDE; ++green)
            for (int32_t blue = 0; blue < CUBE_SIDE; ++blue) {
                int32_t entry = (red * CUBE_SIDE + green) * CUBE_SIDE + blue;
                uint32_t key = (uint32_t(red * CUBE_STEP) << 16) |
                               (uint32_t(green * CUBE_STEP) << 8) | uint32_t(blue * CUBE_STEP);
                WriteLE32(table + entry * TABLE_ENTRY_BYTES, key);
            }
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* pixel = src + row * srcStride;
        uint8_t* out = dst + row * dstStride;
        for (int32_t x = 0; x < width; ++x, pixel += PIXEL_BYTES)
            out[x] = uint8_t(CUBE_SHARES.red[pixel[2]] + CUBE_SHARES.green[pixel[1]] +
                             CUBE_SHARES.blue[pixel[0]]);
    }
}

}  // namespace

int32_t ReduceTo256Colors(uint8_t* dst, const uint8_t* src, uint8_t* table, int16_t height,
                          int16_t width, int32_t srcStride)
{
    if (!dst || !src || !table || height <= 0 || width <= 0)
        return 0;
    if (int64_t(srcStride) < int64_t(width) * PIXEL_BYTES)
        return 0;                                  // rows would overlap or run backwards
    ptrdiff_t dstStride = (int32_t(width) + 3) & ~3;   // DIB rows are padded to 4 bytes
    int32_t count = MapExactColours(dst, src, table, height, width, srcStride, dstStride);
    if (count >= 0)
        return count;
    MapToColourCube(dst, src, table, height, width, srcStride, dstStride);
    return REDUCED_TABLE_ENTRIES;
}
