// Writes the large PICT files that bench/convert_bench.sh converts: 4000 x 3000 pixels,
// 8-bit PackBits with a 256-colour table, and 32-bit direct colour with packed planes.
//
//     make_convert_pict 8|32 OUTPUT

#include "support/LargePictures.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "8") != 0 && std::strcmp(argv[1], "32") != 0)) {
        std::fprintf(stderr, "usage: make_convert_pict 8|32 OUTPUT\n");
        return 2;
    }
    const Bytes file = BuildPictFile(std::strcmp(argv[1], "8") == 0 ? MakeLargeEightBitPicture()
                                                                : MakeLargeThirtyTwoBitPicture());
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
