#pragma once
// Colour reduction: 24-bit DIB rows become 8-bit rows with a colour table of at most
// 256 entries, every colour kept where the picture has no more, else the 6 x 6 x 6 cube.

#include <cstdint>

// Entries of the colour table that ReduceTo256Colors writes, 4 bytes each.
constexpr int32_t REDUCED_TABLE_ENTRIES = 256;

// Reduces `height` rows of `width` pixels of 3 bytes (blue, green, red), consecutive rows
// `srcStride` bytes apart from `src`, to 8-bit rows at `dst`, consecutive rows `width`
// rounded up to 4 bytes apart, in the same row order. The pad bytes at the end of each
// destination row are not written.
//
// `table` has room for REDUCED_TABLE_ENTRIES entries, written from entry 0 as the bytes
// blue, green, red, 0, the layout of a DIB colour table. With at most 256 colours every
// colour is kept, entries in the order of first appearance, and the result is the number
// of colours. Otherwise entry 36 * r + 6 * g + b holds the cube colour of levels r, g, b
// (0 to 5, each level 51 apart), every pixel takes the cube entry of its components
// divided by 51, entries 216 to 255 keep the 217th to 256th colours met, and the result
// is 256.
//
// Nothing is read or written and the result is 0 when `dst`, `src` or `table` is null,
// when `height` or `width` is 0 or less, or when `srcStride` is shorter than a row of
// 3 * width bytes (a negative stride included): no more than height * srcStride bytes
// from `src`, each row's first 3 * width of them, are ever read.
int32_t ReduceTo256Colors(uint8_t* dst, const uint8_t* src, uint8_t* table, int16_t height,
                          int16_t width, int32_t srcStride);
