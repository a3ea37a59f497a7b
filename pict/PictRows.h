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

// Bytes of the work area that UnpackPictRowsSampled needs: two unpacked rows; -1 when
// that does not fit a signed 32-bit count.
int32_t CalcSampledWorkBytes(int32_t width, int16_t bitCount);

// Unpacks only the pixels at the given rows and columns of the bitmap into a bottom-up DIB
// at `dibBits` of rowCount rows of `stride` bytes, each of columnCount pixels of the DIB
// bit count (1, 4, 8, 16 or 24): its pixel x of row j from the top is the pixel at
// columns[x] of row rows[j] as UnpackPictRows places it, and the bytes after a row's
// pixels are 0. rows rise or repeat. Rows that are not sampled are passed over by their
// byte counts where the sampled ones do not depend on them, and a row at which
// UnpackPictRows stops stops this call too, leaving the rows from there on as they were.
// `work` has room for CalcSampledWorkBytes bytes; its first row is the one the first
// stored row starts from, as the scratch row is for UnpackPictRows (callers pass zeroed
// memory). Returns what UnpackPictRows returns for the picture; also 1, writing nothing,
// for another bit count, samples outside the bitmap or a stride too short for them.
int UnpackPictRowsSampled(const uint8_t* picture, uint8_t* dibBits, uint16_t rowBytes, int32_t width,
                          int32_t height, const int32_t* rows, int32_t rowCount, const int32_t* columns,
                          int32_t columnCount, int32_t stride, uint8_t* work, uint32_t length);
