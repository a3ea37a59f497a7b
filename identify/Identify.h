#pragma once
// File identification: what a file holds (BMP, PICT, plain or behind a wrapper, or an
// embedded JPEG, GIF or TIFF image) and where its picture data lies, recorded in the
// document; and the content check of PICT data.

#include "platform/File.h"

#include <cstdint>

class CBMP_Doc;

// Results of IdentifyFile.
constexpr int32_t IDENTIFY_NOTHING = 0;        // nothing to open
constexpr int32_t IDENTIFY_OPEN = 1;           // BMP, or PICT without messages
constexpr int32_t IDENTIFY_HANDLED = 2;        // extraction went ahead, or unshowable PICT
constexpr int32_t IDENTIFY_PICT_CHECKED = 3;   // PICT whose content passed the check

// Results of IdentifyPictFile.
constexpr int32_t PICT_FILE_NONE = 0;
constexpr int32_t PICT_FILE_PLAIN = 1;
constexpr int32_t PICT_FILE_MACBINARY = 2;
constexpr int32_t PICT_FILE_RESOURCE = 3;

// Identifies the open file for Open BMP and document loading. With `showMessages` it
// tells the user what it found and checks PICT content (closing the file first); an
// embedded image is offered for extraction either way.
int32_t IdentifyFile(CFile* file, CBMP_Doc* doc, int32_t showMessages);

// Identifies the file named `path` as PICT data: a plain PICT file, a MacBinary data
// fork, or a PICT resource in a resource file or MacBinary resource fork.
int32_t IdentifyPictFile(CString path, CBMP_Doc* doc, int32_t showMessages);

// Reads the PICT data into the block in slot m_nMem and decides whether it can be shown,
// telling the user why not. Offers QuickTime JPEG and GIF data for extraction. 1 or 0.
int32_t CheckPictContent(CBMP_Doc* doc);

// Compressor tests on what the opcode walker returned for a QuickTime image, with the
// `length` bytes of the picture that remain from `type`.
int32_t IsJpegCompressor(const BYTE* type, DWORD length);
int32_t IsGifCompressor(const BYTE* type, DWORD length);
