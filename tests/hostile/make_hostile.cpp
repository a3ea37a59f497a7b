// make_hostile OUTDIR [CORPUS]: writes every hostile file into OUTDIR, the truncated ones
// made from the corpus named, or else from PELMORA_CORPUS or ../shared/corpus.
#include "hostile/HostileFiles.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_hostile OUTDIR [CORPUS]\n");
        return 2;
    }
    const std::filesystem::path corpus = argc == 3 ? std::filesystem::path(argv[2]) : GetCorpusFolder();
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    const std::vector<HostileFile> files = MakeHostileFiles(corpus);
    if (!WriteHostileFiles(files, argv[1])) {
        std::fprintf(stderr, "make_hostile: cannot write into %s\n", argv[1]);
        return 1;
    }
    std::printf("%zu hostile files (%zu corpus files cut short) in %s\n", files.size(),
                ListCorpusFiles(corpus).size(), argv[1]);
    return 0;
}
