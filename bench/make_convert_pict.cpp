// Writes the large PICT files that bench/convert_bench.sh converts: 4000 x 3000 pixels,
// 8-bit PackBits with a 256-colour table, and 32-bit direct colour with packed planes.
//
//     make_convert_pict 8|32 OUTPUT

#include "support/PictBuilder.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int WIDTH = 4000;
constexpr int HEIGHT = 3000;

// Flat blocks above, a ramp with a vertical drift in the middle, narrow stripes below: runs
// and literals both, as in scanned and drawn pictures.
PictSpec EightBit()
{
    PictSpec spec;
    spec.bottom = HEIGHT;
    spec.right = WIDTH;
    for (int i = 0; i < 256; ++i)
        spec.colours.push_back({uint16_t(i * 0x0101), uint16_t((255 - i) * 0x0101), uint16_t((i * 7 % 256) * 0x0101)});
    for (int y = 0; y < HEIGHT; ++y) {
        Bytes row(WIDTH);
        for (int x = 0; x < WIDTH; ++x) {
            if (y < HEIGHT / 3)
                row[x] = uint8_t((y / 150) * 20 + x / 200);
            else if (y < 2 * HEIGHT / 3)
                row[x] = uint8_t(x * 256 / WIDTH + y / 100);
            else
                row[x] = ((x + y) / 6) % 2 ? 17 : uint8_t(200 + x / 400);
        }
        spec.rows.push_back(std::move(row));
    }
    return spec;
}

// Red ramps across, green down, blue in blocks; planes red, green, blue.
PictSpec ThirtyTwoBit()
{
    PictSpec spec;
    spec.opcode = 0x9A;
    spec.pixelSize = 32;
    spec.bottom = HEIGHT;
    spec.right = WIDTH;
    for (int y = 0; y < HEIGHT; ++y) {
        Bytes row(3 * size_t(WIDTH));
        for (int x = 0; x < WIDTH; ++x) {
            row[x] = uint8_t(x * 255 / (WIDTH - 1));
            row[WIDTH + x] = uint8_t(y * 255 / (HEIGHT - 1));
            row[2 * WIDTH + x] = uint8_t(((x / 250) ^ (y / 250)) * 40);
        }
        spec.rows.push_back(std::move(row));
    }
    return spec;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "8") != 0 && std::strcmp(argv[1], "32") != 0)) {
        std::fprintf(stderr, "usage: make_convert_pict 8|32 OUTPUT\n");
        return 2;
    }
    const Bytes file = BuildPictFile(std::strcmp(argv[1], "8") == 0 ? EightBit() : ThirtyTwoBit());
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
