#pragma once
// Bitmap records and PackBits: from a walked PICT bitmap to bottom-up DIB rows.

#include "pict/PictWalker.h"

#include <cstdint>

// Bit count of the DIB that the bitmap becomes: 1 for version 1 pictures and BitMaps,
// otherwise the PixMap's pixel size, with 32 given as 24 and 2 given as 4.
int16_t GetPictBitCount(const uint8_t* picture, const PictBitmapHeader* header);

// Bytes per stored row: the low 13 bits of rowBytes.
uint16_t GetPictRowBytes(const PictBitmapHeader* header);

// Whole bytes, leftover bits and unpadded length of a row of `width` pixels of
// `bitCount` bits. Computed in 32 bits so that wide 24-bit rows do not wrap.
void CalcRowExtent(int32_t width, int16_t bitCount, int32_t& fullBytes, int32_t& leftoverBits,
                   int32_t& rowLength);

// Bytes that UnpackPictRows needs after the last DIB row for its scratch row: one DIB
// row, or four planes of `width` bytes for direct pixels; -1 when that does not fit a
// signed 32-bit count.
int32_t CalcScratchBytes(int32_t width, int16_t bitCount);

// Unpacks the bitmap's rows into the bottom-up DIB pixel array at `dibBits`, which has
// room for height * stride bytes and a scratch row of max(stride, CalcScratchBytes)
// bytes. Returns 0 on success, 1 when no bitmap was found (a QuickTime image is none),
// the rows run past the picture data or `stride` is too short for the rows (a row that
// does not fit a 32-bit count is always too long).
int UnpackPictRows(const uint8_t* picture, uint8_t* dibBits, uint16_t rowBytes, int32_t width,
                   int32_t height, int32_t stride, uint32_t length);
