// The detectors over the real files of the corpus, checked where the manifest's
// identification results settle what each detector must say.

#include "common/ByteOrder.h"
#include "identify/Detectors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t HEAD_SIZE = 2560;

struct Row {
    std::string file;
    std::string identify;   // m_dwType after identification, or "0"
    uint32_t offset = 0;
    uint32_t size = 0;
    bool macBinary = false;
    bool webCache = false;
    std::string openBmp;
    std::string messages;
};

// The head buffer as identification reads it: the first bytes of the file, zeros after.
struct Head {
    uint8_t bytes[HEAD_SIZE] = {};
    uint32_t count = 0;         // bytes read
    uint32_t fileLength = 0;
};

fs::path CorpusFolder()
{
    if (const char* folder = std::getenv("PELMORA_CORPUS"))
        return folder;
    return fs::path(PELMORA_DEFAULT_CORPUS);
}

std::vector<Row> ReadManifest(const fs::path& folder)
{
    std::vector<Row> rows;
    std::ifstream in(folder / "manifest.tsv");
    std::string line;
    std::getline(in, line);     // column names
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream stream(line);
        for (std::string cell; std::getline(stream, cell, '\t');)
            cells.push_back(cell);
        if (cells.size() < 9)
            continue;
        Row row;
        row.file = cells[0];
        row.identify = cells[1];
        row.offset = uint32_t(std::stoul(cells[2]));
        row.size = uint32_t(std::stoul(cells[3]));
        row.macBinary = cells[4] == "1";
        row.webCache = cells[5] == "1";
        row.openBmp = cells[6];
        row.messages = cells[8];
        rows.push_back(row);
    }
    return rows;
}

bool ReadHead(const fs::path& path, Head* head)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    head->fileLength = uint32_t(fs::file_size(path));
    in.read(reinterpret_cast<char*>(head->bytes), HEAD_SIZE);
    head->count = uint32_t(in.gcount());
    return true;
}

// The first image kind found at `offset`, testing in identification's order.
std::string ImageTypeAt(const Head& head, uint32_t offset)
{
    if (offset >= head.count)
        return "0";
    const uint8_t* data = head.bytes + offset;
    const uint32_t count = head.count - offset;
    if (IsJpegData(data, count))
        return "JPEG";
    if (IsGifData(data, count))
        return "GIFf";
    if (IsTiffData(data, count))
        return "TIFF";
    return "0";
}

bool Says(const Row& row, const char* text)
{
    return row.messages.find(text) != std::string::npos;
}

class DetectorsCorpus : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = CorpusFolder();
        if (!fs::exists(m_folder / "manifest.tsv"))
            GTEST_SKIP() << "corpus folder not found: " << m_folder;
        m_rows = ReadManifest(m_folder);
        ASSERT_FALSE(m_rows.empty());
    }

    // Calls check(row, head) for every row that `select` accepts; fails when none does.
    template <typename Select, typename Check>
    void ForRows(Select select, Check check)
    {
        int checked = 0;
        for (const Row& row : m_rows) {
            if (!select(row))
                continue;
            SCOPED_TRACE(row.file);
            Head head;
            ASSERT_TRUE(ReadHead(m_folder / row.file, &head));
            check(row, head);
            ++checked;
        }
        EXPECT_GT(checked, 0) << "no manifest row of this kind";
    }

    fs::path m_folder;
    std::vector<Row> m_rows;
};

TEST_F(DetectorsCorpus, PlainPictFilesHaveVersion)
{
    ForRows([](const Row& row) { return row.identify == "PICT" && !row.macBinary; },
            [](const Row& row, const Head& head) {
                EXPECT_EQ(row.offset, 512u);
                EXPECT_NE(GetPictFileVersion(head.bytes, head.count), 0);
            });
}

TEST_F(DetectorsCorpus, MacBinaryDataForkLengthMatches)
{
    ForRows([](const Row& row) { return Says(row, "はﾏｯｸﾊﾞｲﾅﾘｰﾌｧｲﾙです"); },
            [](const Row& row, const Head& head) {
                uint32_t dataForkLength = 0;
                ASSERT_TRUE(IsMacBinary(head.bytes, head.count, head.fileLength, &dataForkLength));
                EXPECT_NE(dataForkLength, 0u);
                if (row.identify == "BMP") {
                    EXPECT_EQ(dataForkLength, row.size);
                }
                if (row.identify == "PICT") {
                    EXPECT_EQ(dataForkLength, row.size + 512);
                    EXPECT_NE(GetPictFileVersion(head.bytes + 128, head.count - 128), 0);
                }
            });
}

TEST_F(DetectorsCorpus, MacBinaryResourceForkPictFound)
{
    ForRows([](const Row& row) { return Says(row, "はﾏｯｸﾊﾞｲﾅﾘｰ ﾘｿｰｽﾌｧｲﾙです"); },
            [](const Row& row, const Head& head) {
                uint32_t dataForkLength = 0xDEADBEEF;
                ASSERT_TRUE(IsMacBinary(head.bytes, head.count, head.fileLength, &dataForkLength));
                EXPECT_EQ(dataForkLength, 0u);
                const uint8_t* fork = head.bytes + 128;
                uint32_t pos = 0;
                ASSERT_NE(FindPictResource(fork, head.count - 128, &pos), 0);
                EXPECT_EQ(pos + 132, row.offset);
                EXPECT_EQ(ReadBE32(fork + pos), row.size);
            });
}

TEST_F(DetectorsCorpus, ResourceFilePictFound)
{
    ForRows([](const Row& row) { return Says(row, "はﾘｿｰｽﾌｧｲﾙです"); },
            [](const Row& row, const Head& head) {
                EXPECT_EQ(ReadBE32(head.bytes), 256u);
                uint32_t pos = 0;
                ASSERT_NE(FindPictResource(head.bytes, head.count, &pos), 0);
                EXPECT_EQ(pos + 4, row.offset);
                EXPECT_EQ(ReadBE32(head.bytes + pos), row.size);
            });
}

TEST_F(DetectorsCorpus, CacheHeaderLengthIsDataOffset)
{
    ForRows([](const Row& row) { return row.webCache && !row.macBinary; },
            [](const Row& row, const Head& head) {
                uint32_t headerLength = 0;
                EXPECT_TRUE(ParseHttpHeader(head.bytes, head.count, &headerLength));
                EXPECT_EQ(headerLength, row.offset);
            });
}

TEST_F(DetectorsCorpus, NoCacheHeaderWhereNoneWasFound)
{
    ForRows([](const Row& row) { return !row.webCache && row.offset == 0; },
            [](const Row&, const Head& head) {
                uint32_t headerLength = 0xDEADBEEF;
                EXPECT_FALSE(ParseHttpHeader(head.bytes, head.count, &headerLength));
                EXPECT_EQ(headerLength, 0u);
            });
}

TEST_F(DetectorsCorpus, WrappedImageSignatureMatchesType)
{
    ForRows(
        [](const Row& row) {
            return row.identify == "JPEG" || row.identify == "GIFf" || row.identify == "TIFF";
        },
        [](const Row& row, const Head& head) { EXPECT_EQ(ImageTypeAt(head, row.offset), row.identify); });
}

TEST_F(DetectorsCorpus, PlainImageSignatureMatchesKind)
{
    ForRows([](const Row& row) { return row.openBmp.rfind("plain-", 0) == 0; },
            [](const Row& row, const Head& head) {
                const std::string kind = row.openBmp.substr(6);
                const std::string expected = kind == "jpeg" ? "JPEG" : kind == "gif" ? "GIFf" : "TIFF";
                EXPECT_EQ(ImageTypeAt(head, 0), expected);
            });
}

TEST_F(DetectorsCorpus, UnrecognisedFilesPassNoTest)
{
    ForRows([](const Row& row) { return row.openBmp == "not-picture"; },
            [](const Row& row, const Head& head) {
                EXPECT_EQ(ImageTypeAt(head, row.offset), "0");
                if (row.offset == 0 && row.messages.find("ﾏｯｸﾊﾞｲﾅﾘｰ") == std::string::npos) {
                    EXPECT_EQ(GetPictFileVersion(head.bytes, head.count), 0);
                    uint32_t dataForkLength = 0;
                    uint32_t pos = 0;
                    if (IsMacBinary(head.bytes, head.count, head.fileLength, &dataForkLength)) {
                        EXPECT_EQ(dataForkLength, 0u);
                        EXPECT_EQ(FindPictResource(head.bytes + 128, head.count - 128, &pos), 0);
                    } else if (ReadBE32(head.bytes) == 256) {
                        EXPECT_EQ(FindPictResource(head.bytes, head.count, &pos), 0);
                    }
                }
            });
}

}  // namespace
