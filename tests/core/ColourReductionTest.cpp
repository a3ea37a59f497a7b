#include "display/ColourReduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t SENTINEL = 0xA5;
constexpr size_t TABLE_BYTES = 256 * 4;

struct Colour {
    uint8_t red, green, blue;
};

// A 24-bit source picture; bytes past 3 * width in a row are pad, filled with `pad`.
struct Picture {
    int16_t width = 0;
    int16_t height = 0;
    int32_t stride = 0;
    Bytes bytes;
};

Picture MakePicture(int16_t width, int16_t height, int32_t stride, uint8_t pad = 0)
{
    Picture picture{width, height, stride, Bytes(size_t(height) * stride, pad)};
    return picture;
}

void SetPixel(Picture& picture, int x, int y, Colour colour)
{
    uint8_t* pixel = &picture.bytes[size_t(y) * picture.stride + size_t(x) * 3];
    pixel[0] = colour.blue;
    pixel[1] = colour.green;
    pixel[2] = colour.red;
}

int32_t RowBytes24(int width)
{
    return (width * 3 + 3) / 4 * 4;
}

struct Reduced {
    int32_t result = 0;
    Bytes pixels;   // height rows of width rounded up to 4, pad left as SENTINEL
    Bytes table;    // 256 entries, untouched ones left as SENTINEL
};

Reduced Reduce(const Picture& picture)
{
    Reduced reduced;
    int dstStride = (picture.width + 3) / 4 * 4;
    reduced.pixels.assign(size_t(std::max<int>(picture.height, 0)) * std::max(dstStride, 0),
                          SENTINEL);
    reduced.table.assign(TABLE_BYTES, SENTINEL);
    reduced.result = ReduceTo256Colors(reduced.pixels.data(), picture.bytes.data(),
                                       reduced.table.data(), picture.height, picture.width,
                                       picture.stride);
    return reduced;
}

// The rules written out plainly: a linear search of the entries stored so far, and at
// the 257th colour the cube for every pixel, components divided by 51.
Reduced ReduceByLinearSearch(const Picture& picture)
{
    Reduced reduced;
    int dstStride = (picture.width + 3) / 4 * 4;
    reduced.pixels.assign(size_t(picture.height) * dstStride, SENTINEL);
    reduced.table.assign(TABLE_BYTES, SENTINEL);
    std::vector<uint32_t> keys;
    bool tooMany = false;
    for (int y = 0; y < picture.height && !tooMany; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* pixel = &picture.bytes[size_t(y) * picture.stride + x * 3];
            uint32_t key = pixel[2] * 65536u + pixel[1] * 256u + pixel[0];
            size_t index = 0;
            while (index < keys.size() && keys[index] != key)
                ++index;
            if (index == keys.size()) {
                if (keys.size() == 256) {
                    tooMany = true;
                    break;
                }
                keys.push_back(key);
                reduced.table[index * 4 + 0] = pixel[0];
                reduced.table[index * 4 + 1] = pixel[1];
                reduced.table[index * 4 + 2] = pixel[2];
                reduced.table[index * 4 + 3] = 0;
            }
            reduced.pixels[size_t(y) * dstStride + x] = uint8_t(index);
        }
    }
    if (!tooMany) {
        reduced.result = int32_t(keys.size());
        return reduced;
    }
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 6; ++k) {
                int entry = 36 * i + 6 * j + k;
                reduced.table[entry * 4 + 0] = uint8_t(51 * k);
                reduced.table[entry * 4 + 1] = uint8_t(51 * j);
                reduced.table[entry * 4 + 2] = uint8_t(51 * i);
                reduced.table[entry * 4 + 3] = 0;
            }
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* pixel = &picture.bytes[size_t(y) * picture.stride + x * 3];
            reduced.pixels[size_t(y) * dstStride + x] =
                uint8_t(36 * (pixel[2] / 51) + 6 * (pixel[1] / 51) + pixel[0] / 51);
        }
    reduced.result = 256;
    return reduced;
}

std::vector<Colour> RandomPalette(std::mt19937& random, size_t count)
{
    std::vector<Colour> palette;
    while (palette.size() < count) {
        uint32_t value = random() & 0xFFFFFF;
        Colour colour{uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
        bool known = std::any_of(palette.begin(), palette.end(), [&](const Colour& c) {
            return c.red == colour.red && c.green == colour.green && c.blue == colour.blue;
        });
        if (!known)
            palette.push_back(colour);
    }
    return palette;
}

// Random pixels from `palette`, every colour placed at least once in shuffled order.
Picture MakeRandomPicture(std::mt19937& random, const std::vector<Colour>& palette,
                          int16_t width, int16_t height, uint8_t pad)
{
    Picture picture = MakePicture(width, height, RowBytes24(width), pad);
    std::vector<size_t> order(size_t(width) * height);
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i < palette.size() ? i : random() % palette.size();
    std::shuffle(order.begin(), order.end(), random);
    for (size_t i = 0; i < order.size(); ++i)
        SetPixel(picture, int(i % width), int(i / width), palette[order[i]]);
    return picture;
}

struct ComparedPicture {
    std::string name;
    Picture picture;
};

std::vector<ComparedPicture> MakeComparedPictures()
{
    std::mt19937 random(20240517);
    std::vector<ComparedPicture> cases;
    cases.push_back({"random 100 colours",
                     MakeRandomPicture(random, RandomPalette(random, 100), 37, 23, 0x77)});
    cases.push_back({"random exactly 256 colours",
                     MakeRandomPicture(random, RandomPalette(random, 256), 61, 19, 0x00)});
    cases.push_back({"random 257 colours",
                     MakeRandomPicture(random, RandomPalette(random, 257), 61, 19, 0xFF)});
    cases.push_back({"random 2000 colours",
                     MakeRandomPicture(random, RandomPalette(random, 2000), 50, 50, 0x13)});

    // Keys one apart and keys apart only in red: regular patterns that crowd a weak hash.
    std::vector<Colour> neighbours, reds;
    for (int i = 0; i < 256; ++i) {
        neighbours.push_back({0x40, uint8_t(i >> 8), uint8_t(i)});
        reds.push_back({uint8_t(i), 0x80, 0x80});
    }
    cases.push_back({"256 neighbouring keys", MakeRandomPicture(random, neighbours, 33, 33, 0)});
    cases.push_back({"256 reds", MakeRandomPicture(random, reds, 33, 33, 0)});

    // Vertical stripes 3 pixels wide through 180 colours, the same in every row.
    std::vector<Colour> stripeColours = RandomPalette(random, 180);
    Picture vertical = MakePicture(101, 9, RowBytes24(101), 0x5A);
    for (int y = 0; y < vertical.height; ++y)
        for (int x = 0; x < vertical.width; ++x)
            SetPixel(vertical, x, y, stripeColours[(x / 3 + y) % stripeColours.size()]);
    cases.push_back({"vertical stripes", vertical});

    // Horizontal stripes, one colour a row, 300 rows: the 257th colour starts row 256.
    Picture horizontal = MakePicture(6, 300, RowBytes24(6), 0);
    for (int y = 0; y < horizontal.height; ++y)
        for (int x = 0; x < horizontal.width; ++x)
            SetPixel(horizontal, x, y, {uint8_t(y), uint8_t(y >> 8), uint8_t(255 - y)});
    cases.push_back({"horizontal stripes", horizontal});

    // A smooth gradient through the whole cube, with a source stride longer than needed.
    Picture gradient = MakePicture(64, 48, 64 * 3 + 20, 0xEE);
    for (int y = 0; y < gradient.height; ++y)
        for (int x = 0; x < gradient.width; ++x)
            SetPixel(gradient, x, y, {uint8_t(x * 4 + 3), uint8_t(y * 5 + 10), uint8_t(x + y)});
    cases.push_back({"gradient", gradient});
    return cases;
}

TEST(ReduceTo256Colors, MatchesLinearSearch)
{
    for (const ComparedPicture& row : MakeComparedPictures()) {
        SCOPED_TRACE(row.name);
        Reduced expected = ReduceByLinearSearch(row.picture);
        Reduced actual = Reduce(row.picture);
        EXPECT_EQ(actual.result, expected.result);
        EXPECT_EQ(actual.table, expected.table);
        EXPECT_EQ(actual.pixels, expected.pixels);
    }
}

TEST(ReduceTo256Colors, OneColourGivesEntryZero)
{
    Picture picture = MakePicture(3, 2, 12);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            SetPixel(picture, x, y, {30, 20, 10});
    Reduced reduced = Reduce(picture);
    EXPECT_EQ(reduced.result, 1);
    EXPECT_EQ(reduced.pixels, (Bytes{0, 0, 0, SENTINEL, 0, 0, 0, SENTINEL}));
    EXPECT_EQ(Bytes(reduced.table.begin(), reduced.table.begin() + 8),
              (Bytes{10, 20, 30, 0, SENTINEL, SENTINEL, SENTINEL, SENTINEL}));
}

TEST(ReduceTo256Colors, ColoursAreIndexedInOrderOfFirstAppearance)
{
    // Row 0: A B A; row 1: C B A. Pixels stored blue, green, red.
    Picture picture = MakePicture(3, 2, 12);
    const Colour a{200, 0, 0}, b{0, 200, 0}, c{0, 0, 200};
    SetPixel(picture, 0, 0, a);
    SetPixel(picture, 1, 0, b);
    SetPixel(picture, 2, 0, a);
    SetPixel(picture, 0, 1, c);
    SetPixel(picture, 1, 1, b);
    SetPixel(picture, 2, 1, a);
    Reduced reduced = Reduce(picture);
    EXPECT_EQ(reduced.result, 3);
    EXPECT_EQ(reduced.pixels, (Bytes{0, 1, 0, SENTINEL, 2, 1, 0, SENTINEL}));
    EXPECT_EQ(Bytes(reduced.table.begin(), reduced.table.begin() + 12),
              (Bytes{0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 0}));
}

TEST(ReduceTo256Colors, EntryBytesAreBlueGreenRedZero)
{
    // Two pixels with the same bytes in opposite order are different colours.
    Picture picture = MakePicture(2, 1, 8);
    picture.bytes = {1, 2, 3, 3, 2, 1, 0, 0};
    Reduced reduced = Reduce(picture);
    EXPECT_EQ(reduced.result, 2);
    EXPECT_EQ(Bytes(reduced.table.begin(), reduced.table.begin() + 8),
              (Bytes{1, 2, 3, 0, 3, 2, 1, 0}));
    uint32_t entry = reduced.table[0] | (reduced.table[1] << 8) | (reduced.table[2] << 16) |
                     (uint32_t(reduced.table[3]) << 24);
    EXPECT_EQ(entry, 3u * 65536 + 2u * 256 + 1u);
}

TEST(ReduceTo256Colors, ColourTwoHundredFiftySevenSwitchesToCube)
{
    // Pixels 0 to 256: red 1, green i / 256, blue i % 256, 257 different colours; then
    // (255, 0, 50) and (254, 254, 254).
    Picture picture = MakePicture(259, 1, RowBytes24(259));
    for (int i = 0; i <= 256; ++i)
        SetPixel(picture, i, 0, {1, uint8_t(i >> 8), uint8_t(i)});
    SetPixel(picture, 257, 0, {255, 0, 50});
    SetPixel(picture, 258, 0, {254, 254, 254});
    Reduced reduced = Reduce(picture);
    EXPECT_EQ(reduced.result, 256);

    struct Expected {
        int x;
        uint8_t index;
    };
    const Expected pixels[] = {
        {0, 0},       // blue 0
        {50, 0},      // blue 50, still level 0
        {51, 1},      // blue 51
        {254, 4},     // blue 254, level 4
        {255, 5},     // blue 255, the only value of level 5
        {256, 0},     // green 1
        {257, 180},   // red 255 (level 5), blue 50 (level 0): 36 * 5
        {258, 172},   // levels 4, 4, 4: 144 + 24 + 4
    };
    for (const Expected& pixel : pixels) {
        SCOPED_TRACE(pixel.x);
        EXPECT_EQ(reduced.pixels[pixel.x], pixel.index);
    }

    struct Entry {
        int index;
        Bytes bytes;   // blue, green, red, 0
    };
    const Entry entries[] = {
        {0, {0, 0, 0, 0}},
        {1, {51, 0, 0, 0}},
        {6, {0, 51, 0, 0}},
        {36, {0, 0, 51, 0}},
        {172, {204, 204, 204, 0}},
        {180, {0, 0, 255, 0}},
        {215, {255, 255, 255, 0}},
        {216, {216, 0, 1, 0}},     // the 217th colour met
        {255, {255, 0, 1, 0}},     // the 256th colour met
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.index);
        EXPECT_EQ(Bytes(reduced.table.begin() + entry.index * 4,
                        reduced.table.begin() + entry.index * 4 + 4),
                  entry.bytes);
    }
}

TEST(ReduceTo256Colors, DestinationPadBytesAreNotWritten)
{
    // Width 5: source rows 16 bytes apart with one pad byte of an unused colour,
    // destination rows 8 bytes apart.
    Picture picture = MakePicture(5, 2, 16, 0x99);
    for (int x = 0; x < 5; ++x) {
        SetPixel(picture, x, 0, x % 2 ? Colour{9, 9, 9} : Colour{7, 7, 7});
        SetPixel(picture, x, 1, Colour{9, 9, 9});
    }
    Reduced reduced = Reduce(picture);
    EXPECT_EQ(reduced.result, 2);
    EXPECT_EQ(reduced.pixels, (Bytes{0, 1, 0, 1, 0, SENTINEL, SENTINEL, SENTINEL,
                                     1, 1, 1, 1, 1, SENTINEL, SENTINEL, SENTINEL}));
}

TEST(ReduceTo256Colors, NullDestinationTouchesNothing)
{
    Picture picture = MakePicture(2, 2, 8);
    SetPixel(picture, 0, 0, {1, 2, 3});
    const Bytes source = picture.bytes;
    Bytes table(TABLE_BYTES, SENTINEL);
    EXPECT_EQ(ReduceTo256Colors(nullptr, picture.bytes.data(), table.data(), 2, 2, 8), 0);
    EXPECT_EQ(table, Bytes(TABLE_BYTES, SENTINEL));
    EXPECT_EQ(picture.bytes, source);
}

TEST(ReduceTo256Colors, NoPixelsOrShortStrideTouchesNothing)
{
    struct Case {
        const char* name;
        int16_t height;
        int16_t width;
        int32_t stride;
    };
    const Case cases[] = {
        {"height 0", 0, 4, 12},
        {"negative height", -3, 4, 12},
        {"width 0", 3, 0, 12},
        {"negative width", 3, -4, 12},
        {"stride one byte short of a row", 3, 4, 11},
        {"stride 0", 3, 4, 0},
        {"negative stride", 3, 4, -12},
    };
    // Room for 3 rows of 12 bytes; the destination for 3 rows of 4.
    const Bytes source(36, 0x42);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Bytes pixels(12, SENTINEL);
        Bytes table(TABLE_BYTES, SENTINEL);
        EXPECT_EQ(ReduceTo256Colors(pixels.data(), source.data(), table.data(), row.height,
                                    row.width, row.stride),
                  0);
        EXPECT_EQ(pixels, Bytes(12, SENTINEL));
        EXPECT_EQ(table, Bytes(TABLE_BYTES, SENTINEL));
    }
}

TEST(ReduceTo256Colors, StrideOfExactlyOneRowIsAccepted)
{
    // Rows packed 9 bytes apart, no pad: blues 1, 2, 3, then 4, 1, 5.
    Picture picture = MakePicture(3, 2, 9);
    picture.bytes = {1, 0, 0, 2, 0, 0, 3, 0, 0,
                     4, 0, 0, 1, 0, 0, 5, 0, 0};
    Reduced reduced = Reduce(picture);
    EXPECT_EQ(reduced.result, 5);
    EXPECT_EQ(reduced.pixels, (Bytes{0, 1, 2, SENTINEL, 3, 0, 4, SENTINEL}));
}

}  // namespace
