#include "identify/Detectors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

void PutBE32(Bytes& bytes, size_t offset, uint32_t value)
{
    bytes[offset] = uint8_t(value >> 24);
    bytes[offset + 1] = uint8_t(value >> 16);
    bytes[offset + 2] = uint8_t(value >> 8);
    bytes[offset + 3] = uint8_t(value);
}

// ---------------------------------------------------------------------------------------
// PICT version

struct VersionCase {
    const char* name;
    uint8_t b10, b11, b12, b13;   // the picture's bytes 10 to 13
    uint32_t length;              // bytes given; the buffer always holds all 14
    uint8_t expected;
};

const VersionCase VERSION_CASES[] = {
    {"Version2", 0x00, 0x11, 0x02, 0xFF, 14, 2},
    {"Version1", 0x11, 0x01, 0x00, 0x00, 14, 1},
    {"Version1NeedsOnlyTwoBytes", 0x11, 0x01, 0xAA, 0xAA, 12, 1},
    {"VersionByteZeroIsNotPict", 0x00, 0x11, 0x00, 0xFF, 14, 0},
    {"OtherVersionBytePassedOn", 0x00, 0x11, 0x03, 0xFF, 14, 3},
    {"Version2WithoutFFIsNotPict", 0x00, 0x11, 0x02, 0xFE, 14, 0},
    {"Version1OpcodeWithVersion2", 0x11, 0x02, 0x00, 0x00, 14, 0},
    {"FFBeyondLengthReadsAsZero", 0x00, 0x11, 0x02, 0xFF, 13, 0},
    {"NothingGiven", 0x11, 0x01, 0x00, 0x00, 0, 0},
};

TEST(GetPictVersion, ReadsVersionOpcodeAtOffsetTen)
{
    for (const auto& row : VERSION_CASES) {
        SCOPED_TRACE(row.name);
        const Bytes picture = {
            0x12, 0x34,                                      // picture size
            0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x20,  // frame 0,0,32,32
            row.b10, row.b11, row.b12, row.b13,              // version
        };
        EXPECT_EQ(GetPictVersion(picture.data(), row.length), row.expected);

        Bytes file(512, 0x11);                               // header, never examined
        file.insert(file.end(), picture.begin(), picture.end());
        EXPECT_EQ(GetPictFileVersion(file.data(), 512 + row.length), row.expected);
    }
}

TEST(GetPictFileVersion, FileShorterThanVersionBytesIsNotPict)
{
    Bytes file(526, 0);
    file[522] = 0x00;   // version 2 opcode
    file[523] = 0x11;
    file[524] = 0x02;   // version
    file[525] = 0xFF;
    EXPECT_EQ(GetPictFileVersion(file.data(), 526), 2);
    EXPECT_EQ(GetPictFileVersion(file.data(), 525), 0);
    EXPECT_EQ(GetPictFileVersion(file.data(), 100), 0);
}

// ---------------------------------------------------------------------------------------
// MacBinary header

Bytes MacBinaryHead(uint32_t dataLength)
{
    Bytes head(128, 0);                 // old version 0 at 0, zero fill at 74
    const std::string name = "Venus";
    head[1] = uint8_t(name.size());     // name length N
    std::copy(name.begin(), name.end(), head.begin() + 2);
    std::copy_n("PICTttxt", 8, head.begin() + 65);  // file type, creator
    PutBE32(head, 83, dataLength);      // data fork length L
    return head;
}

struct Edit {
    size_t offset;
    uint8_t value;
};

struct MacBinaryCase {
    const char* name;
    uint32_t dataLength;
    uint32_t fileLength;
    std::vector<Edit> edits;    // applied to the header after L is stored
    bool passes;
};

const MacBinaryCase MACBINARY_CASES[] = {
    {"DataForkFillsFile", 1000, 1128, {}, true},
    {"DataForkOneByteTooLong", 1000, 1127, {}, false},
    {"EmptyDataFork", 0, 128, {}, true},
    {"FileShorterThanHeader", 0, 127, {}, false},
    {"LengthPlusHeaderWouldWrap", 0xFFFFFF90, 0x1000, {}, false},
    {"LengthNearMaximumFitsLargestFile", 0xFFFFFF7F, 0xFFFFFFFF, {}, true},
    {"OldVersionNotZero", 0, 128, {{0, 1}}, false},
    {"ZeroFillNotZero", 0, 128, {{74, 1}}, false},
    {"ZeroInsideName", 0, 128, {{4, 0}}, false},
    {"ByteJustPastName", 0, 128, {{7, 'x'}}, false},
    {"ByteAtEndOfNameField", 0, 128, {{64, 'x'}}, false},
    {"LongNameFieldUnchecked", 0, 128, {{1, 40}, {4, 0}, {64, 'x'}}, true},
    {"NameLength31Checked", 0, 128, {{1, 31}}, false},
    {"EmptyName", 0, 128, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}, true},
    {"EmptyNameWithByte", 0, 128, {{1, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}, false},
    {"NegativeLengthNeedsEmptyField", 0, 128, {{1, 0xF0}}, false},
    {"NegativeLengthEmptyField", 0, 128, {{1, 0xF0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}},
     true},
    {"ZeroTypeByte", 0, 128, {{65, 0}}, false},
    {"ZeroCreatorByte", 0, 128, {{72, 0}}, false},
};

TEST(IsMacBinary, ChecksHeaderFieldsAndDataForkLength)
{
    for (const auto& row : MACBINARY_CASES) {
        SCOPED_TRACE(row.name);
        Bytes head = MacBinaryHead(row.dataLength);
        for (const Edit& edit : row.edits)
            head[edit.offset] = edit.value;
        uint32_t dataForkLength = 0xDEADBEEF;
        EXPECT_EQ(IsMacBinary(head.data(), 128, row.fileLength, &dataForkLength), row.passes);
        EXPECT_EQ(dataForkLength, row.passes ? row.dataLength : 0xDEADBEEF);
    }
}

TEST(IsMacBinary, FieldsBeyondHeadReadAsZero)
{
    // The data fork length at 83 to 86 lies past the 83 bytes given: it reads as 0.
    const Bytes head = MacBinaryHead(1000);
    uint32_t dataForkLength = 0xDEADBEEF;
    EXPECT_TRUE(IsMacBinary(head.data(), 83, 128, &dataForkLength));
    EXPECT_EQ(dataForkLength, 0u);
    // With the type at 65 to 68 past the bytes given, the header fails.
    EXPECT_FALSE(IsMacBinary(head.data(), 66, 2000, &dataForkLength));
}

// ---------------------------------------------------------------------------------------
// Resource walk

// A resource fork whose data area starts at `dataOffset`, holding `resources` in order.
Bytes ResourceFork(uint32_t dataOffset, const std::vector<Bytes>& resources)
{
    Bytes fork(dataOffset, 0);
    PutBE32(fork, 0, dataOffset);       // offset of the data area
    for (const Bytes& data : resources) {
        const size_t at = fork.size();
        fork.resize(at + 4);
        PutBE32(fork, at, uint32_t(data.size()));   // resource length
        fork.insert(fork.end(), data.begin(), data.end());
    }
    return fork;
}

Bytes PictResource(uint8_t version)
{
    Bytes data = {
        0x00, 0x20,                                      // picture size
        0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x08,  // frame
    };
    if (version == 1)
        data.insert(data.end(), {0x11, 0x01});           // version 1
    else
        data.insert(data.end(), {0x00, 0x11, version, 0xFF, 0x0C, 0x00});  // version 2
    data.insert(data.end(), {0x00, 0xFF});               // end of picture
    return data;
}

const Bytes STRING_RESOURCE = {0x05, 'h', 'e', 'l', 'l', 'o'};

TEST(FindPictResource, FindsFirstPictResourceInStorageOrder)
{
    struct Case {
        const char* name;
        std::vector<Bytes> resources;
        uint8_t version;
        uint32_t position;
    };
    const Case cases[] = {
        {"OnlyResource", {PictResource(2)}, 2, 256},
        {"ThirdResource", {STRING_RESOURCE, STRING_RESOURCE, PictResource(2)}, 2, 276},
        {"Version1", {STRING_RESOURCE, PictResource(1)}, 1, 266},
        {"FirstOfTwoWins", {PictResource(1), PictResource(2)}, 1, 256},
        {"VersionZeroPassedOver", {PictResource(0), PictResource(2)}, 2, 278},
        {"None", {STRING_RESOURCE, STRING_RESOURCE}, 0, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const Bytes fork = ResourceFork(256, row.resources);
        uint32_t position = 0xDEADBEEF;
        EXPECT_EQ(FindPictResource(fork.data(), uint32_t(fork.size()), &position), row.version);
        EXPECT_EQ(position, row.version != 0 ? row.position : 0xDEADBEEF);
    }
}

TEST(FindPictResource, ResourceBeyondGivenBytesIsNotFound)
{
    const Bytes fork = ResourceFork(256, {STRING_RESOURCE, PictResource(2)});
    // The PICT resource's length field is at 266, its version bytes at 280 to 283.
    struct Case {
        const char* name;
        uint32_t length;
        uint8_t version;
    };
    const Case cases[] = {
        {"AllGiven", uint32_t(fork.size()), 2},
        {"CutAfterVersion", 284, 2},
        {"CutBeforeLastVersionByte", 283, 0},
        {"CutInsideLengthField", 269, 0},
        {"CutBeforeResource", 266, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        uint32_t position = 0;
        EXPECT_EQ(FindPictResource(fork.data(), row.length, &position), row.version);
    }
}

TEST(FindPictResource, OffsetsPointingPastDataEndTheWalk)
{
    struct Case {
        const char* name;
        uint32_t dataOffset;        // stored at fork offset 0
        uint32_t firstLength;       // stored length of the resource at 278
    };
    // A PICT resource stands at 256 (data 260 to 277); the walk starts behind it, at 278.
    const Case cases[] = {
        {"DataOffsetBeyondFork", 0xFFFFFF00, 10},
        {"DataOffsetAtEnd", 400, 10},
        {"LengthWrappingBackToPict", 278, 0xFFFFFFE6},   // 278 + 4 + L = 256 + 2^32
        {"LengthWrappingOntoItself", 278, 0xFFFFFFFC},   // 278 + 4 + L = 278 + 2^32
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Bytes fork = ResourceFork(256, {PictResource(2)});
        fork.resize(400, 0);
        PutBE32(fork, 0, row.dataOffset);
        PutBE32(fork, 278, row.firstLength);
        uint32_t position = 0xDEADBEEF;
        EXPECT_EQ(FindPictResource(fork.data(), uint32_t(fork.size()), &position), 0);
        EXPECT_EQ(position, 0xDEADBEEFu);
    }
}

// ---------------------------------------------------------------------------------------
// Line ends and the HTTP header

TEST(SkipLine, StopsBehindLineEnd)
{
    struct Case {
        const char* name;
        std::string text;
        uint32_t start;     // bytes consumed before the call
        uint32_t limit;
        bool passes;
        uint32_t consumed;  // after the call
    };
    const Case cases[] = {
        {"CrLf", "abc\r\ndef", 0, 8, true, 5},
        {"LoneCr", "abc\rdef", 0, 7, true, 4},
        {"LoneLf", "abc\ndef", 0, 7, true, 4},
        {"LfCrIsTwoLineEnds", "abc\n\rdef", 0, 8, true, 4},
        {"EmptyLine", "\r\nabc", 0, 5, true, 2},
        {"FromMidData", "ab\r\ncd\n", 2, 7, true, 4},
        {"LfBeyondLimitNotTaken", "abc\r\n", 0, 4, true, 4},
        {"NoLineEnd", "abcdef", 0, 6, false, 0},
        {"LineEndBeyondLimit", "abc\r\n", 0, 3, false, 0},
        {"StartAtLimit", "ab\r\n", 2, 2, false, 2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const uint8_t* data = reinterpret_cast<const uint8_t*>(row.text.data());
        const uint8_t* pos = data + row.start;
        uint32_t consumed = row.start;
        EXPECT_EQ(SkipLine(&pos, &consumed, row.limit), row.passes);
        EXPECT_EQ(consumed, row.consumed);
        EXPECT_EQ(pos, data + row.consumed);
    }
}

const std::string GIF_BODY = "GIF89a";

struct HttpCase {
    const char* name;
    std::string header;     // bytes the header length must cover
    std::string body;
    bool passes;
};

const HttpCase HTTP_CASES[] = {
    {"DateServer",
     "HTTP/1.0 200 OK\r\nDate: Mon, 01 Apr 1996 10:00:00 GMT\r\nServer: Web/1.1\r\n"
     "Content-Type: image/gif\r\nContent-Length: 10\r\n\r\n",
     GIF_BODY, true},
    {"ServerDate", "HTTP/1.0 200 OK\r\nServer: Web/1.1\r\nDate: today\r\n\r\n", GIF_BODY, true},
    {"MimeVersionDate", "HTTP/1.0 200 OK\r\nMIME-Version: 1.0\r\nDate: today\r\n\r\n", GIF_BODY,
     true},
    {"ConnectionFirst",
     "HTTP/1.1 200 OK\r\nConnection: close\r\nDate: today\r\nServer: Web\r\n\r\n", GIF_BODY,
     true},
    {"NoFurtherLines", "HTTP/1.0 200 OK\r\nDate: x\r\nServer: y\r\n\r\n", "", true},
    {"LoneCrLineEnds", "HTTP/1.0 200 OK\rDate: x\rServer: y\r\r", GIF_BODY, true},
    {"EndsWithLoneCrAsLastByte", "HTTP/1.0 200 OK\r\nDate: x\r\nServer: y\r\n\r", "", true},
    {"LfLineEndsUntilBodyLineBeginsWithCr",
     "HTTP/1.0 200 OK\nDate: x\nServer: y\n\nGIF89a\n\r", "rest", true},
    {"ContentTypeAfterStatus", "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\nDate: x\r\n\r\n",
     GIF_BODY, false},
    {"SecondOfPairMissing", "HTTP/1.0 200 OK\r\nDate: x\r\nContent-Type: image/gif\r\n\r\n",
     GIF_BODY, false},
    {"MimeVersionThenServer", "HTTP/1.0 200 OK\r\nMIME-Version: 1.0\r\nServer: y\r\n\r\n",
     GIF_BODY, false},
    {"NamesAreCaseSensitive", "HTTP/1.0 200 OK\r\ndate: x\r\nServer: y\r\n\r\n", GIF_BODY, false},
    {"LfLineEndsOnly", "HTTP/1.0 200 OK\nDate: x\nServer: y\n\n", GIF_BODY, false},
    {"NoEmptyLine", "HTTP/1.0 200 OK\r\nDate: x\r\nServer: y\r\n", "", false},
    {"NotHttp", "HTTP 1.0 200 OK\r\nDate: x\r\nServer: y\r\n\r\n", GIF_BODY, false},
    {"StatusLineWithoutEnd", "HTTP/1.0 200 OK", "", false},
    {"NameCutByLimit", "HTTP/1.0 200 OK\r\nDat", "", false},
};

TEST(ParseHttpHeader, HeaderEndsAtLineBeginningWithCr)
{
    for (const auto& row : HTTP_CASES) {
        SCOPED_TRACE(row.name);
        const Bytes data = FromText(row.header + row.body);
        uint32_t headerLength = 0xDEADBEEF;
        EXPECT_EQ(ParseHttpHeader(data.data(), uint32_t(data.size()), &headerLength), row.passes);
        EXPECT_EQ(headerLength, row.passes ? row.header.size() : 0);
    }
}

TEST(ParseHttpHeader, ReadsNothingPastLength)
{
    // The bytes past the limit would complete the header: an LF behind the final CR, and
    // the name "Server:" cut after "Serv".
    const Bytes data = FromText("HTTP/1.0 200 OK\r\nDate: x\r\nServer: y\r\n\r\n");
    uint32_t headerLength = 0;
    EXPECT_TRUE(ParseHttpHeader(data.data(), uint32_t(data.size() - 1), &headerLength));
    EXPECT_EQ(headerLength, data.size() - 1);
    EXPECT_FALSE(ParseHttpHeader(data.data(), 30, &headerLength));
    EXPECT_EQ(headerLength, 0u);
    EXPECT_FALSE(ParseHttpHeader(data.data(), 4, &headerLength));
}

// ---------------------------------------------------------------------------------------
// Image signatures

TEST(IsJpegData, NeedsTableFrameScanOrIdentifierBeforeAnyBreak)
{
    struct Case {
        const char* name;
        Bytes data;
        bool passes;
    };
    const Case cases[] = {
        {"QuantisationTable", {0xFF, 0xD8, 0xFF, 0xDB}, true},
        {"StartOfScan", {0xFF, 0xD8, 0xFF, 0xDA}, true},
        {"Jfif",
         {0xFF, 0xD8,                               // start of image
          0xFF, 0xE0, 0x00, 0x10,                   // APP0, length 16
          'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,
          0xFF, 0xD9},                              // end of image
         true},
        {"Exif",
         {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x08,       // APP1, length 8
          'E', 'x', 'i', 'f', 0x00, 0x00, 0xFF, 0xD9},
         true},
        {"App0NotJfif",
         {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x07, 'J', 'F', 'X', 'X', 0x00, 0xFF, 0xD9}, false},
        {"JfifWithoutZero",
         {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x07, 'J', 'F', 'I', 'F', 'X', 0xFF, 0xD9}, false},
        {"ExifIdentifierInApp0",
         {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x07, 'E', 'x', 'i', 'f', 0x00, 0xFF, 0xD9}, false},
        {"IdentifierTakenFromFirstSegment",
         {0xFF, 0xD8,
          0xFF, 0xFE, 0x00, 0x07, 'J', 'F', 'I', 'F', 0x00,   // comment holding "JFIF"
          0xFF, 0xE0, 0x00, 0x07, 'A', 'B', 'C', 'D', 0x00,   // APP0, other identifier
          0xFF, 0xD9},
         true},
        {"LaterJfifNotSeen",
         {0xFF, 0xD8,
          0xFF, 0xFE, 0x00, 0x07, 'A', 'B', 'C', 'D', 0x00,   // comment
          0xFF, 0xE0, 0x00, 0x07, 'J', 'F', 'I', 'F', 0x00,   // APP0 "JFIF", not first
          0xFF, 0xD9},
         false},
        {"EndOfImageFirst", {0xFF, 0xD8, 0xFF, 0xD9, 0xFF, 0xDB}, false},
        {"NoMarkerAfterStart", {0xFF, 0xD8, 0x00, 0xDB}, false},
        {"BreakAfterTable", {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x02, 0x12, 0xFF, 0xD9}, false},
        {"CutInsideTable", {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x1F, 0x00, 0x01}, true},
        {"OnlyUnknownMarkers", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x02, 0xFF, 0xEE, 0x00, 0x02},
         false},
        {"FramesNoted", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x02, 0xFF, 0xC2, 0x00, 0x02}, true},
        {"HugeSegmentEndsWalk", {0xFF, 0xD8, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xDB}, false},
        {"StartMarkerOnly", {0xFF, 0xD8}, false},
        {"NotStartOfImage", {0xFF, 0xD9, 0xFF, 0xDB}, false},
        {"Empty", {}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsJpegData(row.data.data(), uint32_t(row.data.size())), row.passes);
    }
}

TEST(IsJpegData, ReadsNothingPastLength)
{
    // Start of image, then a quantisation table marker just past the given bytes.
    const Bytes data = {0xFF, 0xD8, 0xFF, 0xDB};
    EXPECT_FALSE(IsJpegData(data.data(), 2));
    EXPECT_FALSE(IsJpegData(data.data(), 1));
}

TEST(ImageSignatures, GifAndTiffHeaders)
{
    struct Case {
        const char* name;
        std::string data;
        uint32_t length;    // bytes given of data
        bool gif;
        bool tiff;
    };
    const Case cases[] = {
        {"Gif89a", "GIF89a", 6, true, false},
        {"Gif87a", "GIF87a", 6, true, false},
        {"GifLetterAndDigitSwapped", "GIF8a9", 6, false, false},
        {"GifUpperCaseLetter", "GIF89A", 6, false, false},
        {"GifLowerCaseName", "gif89a", 6, false, false},
        {"GifLetterBeyondLength", "GIF89a", 5, false, false},
        {"TiffLittleEndian", std::string("II\x2A\x00", 4), 4, false, true},
        {"TiffBigEndian", std::string("MM\x00\x2A", 4), 4, false, true},
        {"TiffBigEndianWrongOrder", std::string("MM\x2A\x00", 4), 4, false, false},
        {"TiffMagicNumberNotTested", std::string("II\x2B\x00", 4), 4, false, true},
        {"TiffMixedOrder", std::string("MI\x00\x2A", 4), 4, false, false},
        {"TiffLetterBeyondLength", "MM", 1, false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const Bytes data = FromText(row.data);
        EXPECT_EQ(IsGifData(data.data(), row.length), row.gif);
        EXPECT_EQ(IsTiffData(data.data(), row.length), row.tiff);
    }
}

}  // namespace
