#pragma once
// Wrapper and signature detectors: small tests of what stands at the start of a byte
// range (a PICT picture, a MacBinary header, a resource fork, a browser cache file's
// HTTP response header, JPEG, GIF or TIFF data).
//
// Each test reads only the `length` bytes it is given; a byte at or beyond `length`
// reads as 0, as the zero-filled head buffer of identification does. Nothing is
// allocated, and out arguments are written only where stated.

#include <cstdint>

// A MacBinary header stands in front of the data fork, or of the resource fork when
// the data fork is empty.
constexpr uint32_t MACBINARY_HEADER_SIZE = 128;

// The version of the PICT picture that begins at `picture`, from its bytes 10 to 13:
// 1 for version 1 (0x11 0x01), the version byte for version 2 (0x00 0x11 v 0xFF, 2 in
// practice), 0 when the bytes are not the start of a picture.
uint8_t GetPictVersion(const uint8_t* picture, uint32_t length);

// GetPictVersion of the picture behind the 512-byte header of a PICT file.
uint8_t GetPictFileVersion(const uint8_t* file, uint32_t length);

// True when `head` begins with a MacBinary header whose data fork fits in a file of
// `fileLength` bytes; the data fork's length is then stored in `dataForkLength`.
bool IsMacBinary(const uint8_t* head, uint32_t length, uint32_t fileLength,
                 uint32_t* dataForkLength);

// Walks the resources of the data area of the fork at `fork` in storage order. Returns
// the GetPictVersion result of the first resource whose data passes it, storing in
// `position` the offset from `fork` of that resource's 4-byte length field; 0 when no
// resource within the given bytes passes.
uint8_t FindPictResource(const uint8_t* fork, uint32_t length, uint32_t* position);

// Moves the cursor (`pos`, and `consumed` bytes since the start of the data) past the
// next CR, LF or CR LF. Returns false, leaving the cursor as it was, when `consumed`
// reaches `limit` first.
bool SkipLine(const uint8_t** pos, uint32_t* consumed, uint32_t limit);

// True when `data` begins with the HTTP response header of a browser cache file; its
// length, through the empty line that ends it, is stored in `headerLength` (0 on false).
bool ParseHttpHeader(const uint8_t* data, uint32_t length, uint32_t* headerLength);

// Signature tests of embedded images.
bool IsJpegData(const uint8_t* data, uint32_t length);
bool IsGifData(const uint8_t* data, uint32_t length);
bool IsTiffData(const uint8_t* data, uint32_t length);
