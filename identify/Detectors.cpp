#include "identify/Detectors.h"

#include "common/ByteOrder.h"

#include <string_view>

using namespace std::string_view_literals;

namespace {

constexpr uint32_t PICT_FILE_HEADER_SIZE = 512;

// MacBinary header fields.
constexpr uint32_t MB_NAME_LENGTH = 1;     // signed 8-bit
constexpr uint32_t MB_NAME = 2;            // 63 bytes
constexpr uint32_t MB_NAME_FIELD_SIZE = 63;
constexpr int MB_LONGEST_CHECKED_NAME = 31;
constexpr uint32_t MB_TYPE_CREATOR = 65;   // 4-byte type, then 4-byte creator
constexpr uint32_t MB_TYPE_CREATOR_SIZE = 8;
constexpr uint32_t MB_ZERO_FILL = 74;
constexpr uint32_t MB_DATA_FORK_LENGTH = 83;

// JPEG markers.
constexpr uint8_t JPEG_SOI = 0xD8;
constexpr uint8_t JPEG_EOI = 0xD9;
constexpr uint8_t JPEG_SOS = 0xDA;
constexpr uint8_t JPEG_DQT = 0xDB;
constexpr uint8_t JPEG_SOF0 = 0xC0;
constexpr uint8_t JPEG_SOF2 = 0xC2;
constexpr uint8_t JPEG_DHT = 0xC4;
constexpr uint8_t JPEG_APP0 = 0xE0;
constexpr uint8_t JPEG_APP1 = 0xE1;
constexpr uint64_t JPEG_FIRST_SEGMENT_ID = 6;  // identifier of the segment behind SOI

// The one place where bytes are read: a byte at or beyond `length` reads as 0.
uint8_t ByteAt(const uint8_t* data, uint32_t length, uint64_t offset)
{
    return offset < length ? data[offset] : 0;
}

uint16_t FieldBE16(const uint8_t* data, uint32_t length, uint64_t offset)
{
    const uint8_t field[2] = {ByteAt(data, length, offset), ByteAt(data, length, offset + 1)};
    return ReadBE16(field);
}

uint32_t FieldBE32(const uint8_t* data, uint32_t length, uint64_t offset)
{
    const uint8_t field[4] = {ByteAt(data, length, offset), ByteAt(data, length, offset + 1),
                              ByteAt(data, length, offset + 2), ByteAt(data, length, offset + 3)};
    return ReadBE32(field);
}

// True when the bytes at `offset` equal `text`. A text without zero bytes cannot match
// where fewer bytes than it has remain.
bool HasText(const uint8_t* data, uint32_t length, uint64_t offset, std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (ByteAt(data, length, offset + i) != uint8_t(text[i]))
            return false;
    }
    return true;
}

uint8_t PictVersionAt(const uint8_t* data, uint32_t length, uint64_t start)
{
    // Picture: size (2), frame (8), then the version opcode at 10.
    const uint8_t b10 = ByteAt(data, length, start + 10);
    const uint8_t b11 = ByteAt(data, length, start + 11);
    const uint8_t b12 = ByteAt(data, length, start + 12);
    const uint8_t b13 = ByteAt(data, length, start + 13);
    if (b10 == 0x11 && b11 == 0x01)
        return 1;           // version 1: opcode 0x11, version 1
    if (b10 == 0x00 && b11 == 0x11 && b13 == 0xFF)
        return b12;         // version 2: opcode 0x0011, then the version and 0xFF
    return 0;
}

// The name field holds N non-zero bytes and zeros after them. N is signed: 0 or less
// means an empty name, and 32 to 127 leave the field unchecked.
bool HasMacBinaryName(const uint8_t* head, uint32_t length)
{
    const int nameLength = int8_t(ByteAt(head, length, MB_NAME_LENGTH));
    if (nameLength > MB_LONGEST_CHECKED_NAME)
        return true;
    for (uint32_t i = 0; i < MB_NAME_FIELD_SIZE; ++i) {
        const bool inName = int(i) < nameLength;
        if ((ByteAt(head, length, MB_NAME + i) != 0) != inName)
            return false;
    }
    return true;
}

bool IsJpegTable(uint8_t marker)
{
    return marker == JPEG_DQT || marker == JPEG_SOF0 || marker == JPEG_SOF2 ||
           marker == JPEG_DHT;
}

}  // namespace

uint8_t GetPictVersion(const uint8_t* picture, uint32_t length)
{
    return PictVersionAt(picture, length, 0);
}

uint8_t GetPictFileVersion(const uint8_t* file, uint32_t length)
{
    return PictVersionAt(file, length, PICT_FILE_HEADER_SIZE);
}

bool IsMacBinary(const uint8_t* head, uint32_t length, uint32_t fileLength,
                 uint32_t* dataForkLength)
{
    // Offset 0: old version number, 0. Offset 74: zero fill.
    if (ByteAt(head, length, 0) != 0 || ByteAt(head, length, MB_ZERO_FILL) != 0)
        return false;
    if (!HasMacBinaryName(head, length))
        return false;
    for (uint32_t i = 0; i < MB_TYPE_CREATOR_SIZE; ++i) {
        if (ByteAt(head, length, MB_TYPE_CREATOR + i) == 0)
            return false;
    }
    const uint32_t dataLength = FieldBE32(head, length, MB_DATA_FORK_LENGTH);
    if (uint64_t(dataLength) + MACBINARY_HEADER_SIZE > fileLength)
        return false;       // data fork runs past the file
    *dataForkLength = dataLength;
    return true;
}

uint8_t FindPictResource(const uint8_t* fork, uint32_t length, uint32_t* position)
{
    // Fork offset 0: offset of the data area. Each resource there is a 4-byte length
    // followed by its data.
    uint64_t pos = FieldBE32(fork, length, 0);
    while (pos + 4 < length) {
        const uint8_t version = PictVersionAt(fork, length, pos + 4);
        if (version != 0) {
            *position = uint32_t(pos);      // below length
            return version;
        }
        pos += 4 + uint64_t(FieldBE32(fork, length, pos));
    }
    return 0;
}

bool SkipLine(const uint8_t** pos, uint32_t* consumed, uint32_t limit)
{
    const uint8_t* cursor = *pos;
    for (uint32_t count = *consumed; count < limit;) {
        const uint8_t byte = *cursor++;
        ++count;
        if (byte != '\r' && byte != '\n')
            continue;
        if (byte == '\r' && count < limit && *cursor == '\n') {
            ++cursor;       // CR LF
            ++count;
        }
        *pos = cursor;
        *consumed = count;
        return true;
    }
    return false;
}

bool ParseHttpHeader(const uint8_t* data, uint32_t length, uint32_t* headerLength)
{
    *headerLength = 0;
    const uint8_t* pos = data;
    uint32_t consumed = 0;
    auto lineBegins = [&](std::string_view name) { return HasText(data, length, consumed, name); };

    if (!lineBegins("HTTP/") || !SkipLine(&pos, &consumed, length))
        return false;       // status line
    if (lineBegins("Connection:") && !SkipLine(&pos, &consumed, length))
        return false;
    std::string_view second;
    if (lineBegins("Date:"))
        second = "Server:";
    else if (lineBegins("Server:") || lineBegins("MIME-Version:"))
        second = "Date:";
    else
        return false;
    if (!SkipLine(&pos, &consumed, length) || !lineBegins(second) ||
        !SkipLine(&pos, &consumed, length))
        return false;
    // Any further lines, up to one that begins with CR; a lone LF is an ordinary line end.
    while (ByteAt(data, length, consumed) != '\r') {
        if (!SkipLine(&pos, &consumed, length))
            return false;
    }
    ++consumed;
    if (ByteAt(data, length, consumed) == '\n')
        ++consumed;
    *headerLength = consumed;
    return true;
}

bool IsJpegData(const uint8_t* data, uint32_t length)
{
    if (ByteAt(data, length, 0) != 0xFF || ByteAt(data, length, 1) != JPEG_SOI)
        return false;
    // Segments: 0xFF, marker, then (except EOI and SOS) a 16-bit length that counts
    // itself and the contents.
    bool noted = false;
    uint64_t pos = 2;
    while (pos < length) {
        if (ByteAt(data, length, pos) != 0xFF)
            return false;
        const uint8_t marker = ByteAt(data, length, pos + 1);
        if (marker == JPEG_EOI)
            break;
        if (marker == JPEG_SOS) {
            noted = true;
            break;
        }
        // The identifier is always taken from the first segment, wherever APP0 or
        // APP1 stands; the zero that ends it is part of the test.
        if (marker == JPEG_APP0 && HasText(data, length, JPEG_FIRST_SEGMENT_ID, "JFIF\0"sv))
            noted = true;
        if (marker == JPEG_APP1 && HasText(data, length, JPEG_FIRST_SEGMENT_ID, "Exif\0"sv))
            noted = true;
        if (IsJpegTable(marker))
            noted = true;
        pos += 2 + uint64_t(FieldBE16(data, length, pos + 2));
    }
    return noted;
}

bool IsGifData(const uint8_t* data, uint32_t length)
{
    // "GIF", two version digits and a lower-case letter: 87a, 89a.
    auto isDigit = [](uint8_t byte) { return byte >= '0' && byte <= '9'; };
    const uint8_t letter = ByteAt(data, length, 5);
    return HasText(data, length, 0, "GIF") && isDigit(ByteAt(data, length, 3)) &&
           isDigit(ByteAt(data, length, 4)) && letter >= 'a' && letter <= 'z';
}

bool IsTiffData(const uint8_t* data, uint32_t length)
{
    // Byte order, then the magic number 42 in that order; only its zero byte is tested.
    return (HasText(data, length, 0, "MM") && ByteAt(data, length, 2) == 0) ||
           (HasText(data, length, 0, "II") && ByteAt(data, length, 3) == 0);
}
