#pragma once
// The packed BMP image: a complete BMP file in one block, built from a PICT bitmap.

#include "pict/PictWalker.h"

#include <cstdint>

constexpr uint32_t BMP_FILE_HEADER_SIZE = 14;
constexpr uint32_t BMP_INFO_HEADER_SIZE = 40;

// Number of colour-table entries of a DIB of `bitCount` bits: 2, 16, 256, else 0.
int32_t GetDibColourCount(int16_t bitCount);

// DIB row length: width x bitCount bits rounded up to whole bytes, then to a multiple
// of 4; 0 when bitCount is 0 or less, -1 when it does not fit a signed 32-bit count.
int32_t CalcDibStride(int64_t width, int16_t bitCount);

// Size of the packed BMP image of a picture of the given geometry, two trailing zero
// bytes included; -1 when it cannot be held in a signed 32-bit count.
int32_t CalcPackedBmpSize(int64_t width, int64_t height, int16_t bitCount);

// Writes "BM" and zeroes the 12 bytes after it.
void InitBmpFileHeader(uint8_t* image);

// Fills the 40-byte info header at `info` from a walked bitmap header.
void FillBmpInfoHeader(uint8_t* info, const PictBitmapHeader* header, int16_t bitCount);

// Builds the packed BMP image of the picture's bitmap in `image`, a zeroed block of
// blockSize bytes: the image of imageSize bytes and room for the scratch row after it
// (CalcScratchBytes). Returns `image`, or null when the picture holds no bitmap (a
// QuickTime-compressed image is none), or its geometry does not give an image of
// imageSize bytes, or the block is too small; then `image` holds only the signature and
// zeros.
uint8_t* PictToDib(const uint8_t* picture, uint8_t* image, uint32_t length, int32_t imageSize,
                   uint32_t blockSize);
