#pragma once
// Hostile files: damaged and malicious inputs for the whole reading path. Corpus files cut
// short at many points, extreme bounds over little data, oversized row lengths, long opcode
// chains, resource offsets and lengths that point anywhere, MacBinary lengths near 2^32,
// BMP offsets and colour counts past the end, and browser-cache headers with nothing
// behind them. Every file is named for what is wrong with it.

#include "support/PictBuilder.h"

#include <filesystem>
#include <string>
#include <vector>

struct HostileFile {
    std::string name;   // a file name: family, then what is wrong
    Bytes bytes;
};

// Every hostile file; the truncated ones come from the corpus files in `corpus` (those
// its manifest lists), and are left out when the folder has no manifest.
std::vector<HostileFile> MakeHostileFiles(const std::filesystem::path& corpus);

// The corpus folder: PELMORA_CORPUS, or ../shared/corpus beside the sources.
std::filesystem::path GetCorpusFolder();

// The corpus files that the manifest in `corpus` lists, as paths; none without one.
std::vector<std::filesystem::path> ListCorpusFiles(const std::filesystem::path& corpus);

// The largest of the corpus files that open as pictures (the manifest's Open BMP column
// says "open"); empty when there is none.
std::filesystem::path FindLargestOpeningCorpusFile(const std::filesystem::path& corpus);

// The files in the folder named by PELMORA_HOSTILE_DIR (run_hostile.sh makes it), sorted;
// none when it names no folder.
std::vector<std::filesystem::path> ListHostileFolder();

// Writes each file into `folder` under its name. False when one cannot be written.
bool WriteHostileFiles(const std::vector<HostileFile>& files, const std::filesystem::path& folder);
