#pragma once
// Extraction of an embedded JPEG, GIF or TIFF image: the bytes from the document's data
// offset to the end of the file, saved under a name the user chooses.

#include "platform/File.h"

#include <cstdint>

class CBMP_Doc;

// Image kinds, as identification numbers them.
constexpr int16_t IMAGE_KIND_JPEG = 1;
constexpr int16_t IMAGE_KIND_GIF = 2;
constexpr int16_t IMAGE_KIND_TIFF = 3;

// Asks whether to take the image out and, if so, offers a save dialog. Results: 0 when
// declined, when there is nothing to copy or memory for the copy was not available (the
// file stays open); 1 when the image was written; 2 when the user agreed but nothing was
// written. On 1 and 2 the file has been closed.
int32_t ExtractEmbeddedImage(CFile* file, CBMP_Doc* doc, CFileStatus& status, int16_t kind);

// Puts `extension` (dot included) in place of the extension of `name`, a buffer of `size`
// bytes, when the name's last dot starts an extension of 2 to 4 characters and the new
// name fits. Returns 1 when it replaced the extension, 0 when the name was left alone.
int32_t ReplaceExtension(char* name, LPCSTR extension, size_t size);
