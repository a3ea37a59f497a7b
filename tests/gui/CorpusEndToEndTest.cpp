// Every file of the corpus manifest through Open BMP and Read PICT in the running viewer:
// the messages shown, whether a window opens, the pixels its view shows against the
// reference image, and what Save As writes.

#include "AppFixture.h"

#include "display/BMP_View.h"
#include "document/BMP_Doc.h"
#include "res/Resources.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

struct ManifestRow {
    std::string file, identify, offset, size, macbinary, webcache, openbmp, readpict, messages, bits,
        width, height, sha256, ref, tol;
};

std::filesystem::path CorpusFolder()
{
    const char* folder = std::getenv("PELMORA_CORPUS");
    return folder && *folder ? std::filesystem::path(folder) : std::filesystem::path(PELMORA_DEFAULT_CORPUS);
}

std::vector<ManifestRow> ReadManifest(const std::filesystem::path& path)
{
    std::vector<ManifestRow> rows;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);   // the header
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream stream(line);
        std::string cell;
        while (std::getline(stream, cell, '\t'))
            cells.push_back(cell);
        if (cells.size() < 15)
            continue;
        rows.push_back({cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[6], cells[7], cells[8],
                        cells[9], cells[10], cells[11], cells[12], cells[13], cells[14]});
    }
    return rows;
}

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The manifest's messages as shown: " | " between them, %t for the file's title, \n written
// as two characters.
std::vector<std::string> ExpectedMessages(const std::string& cell, const std::string& title)
{
    std::vector<std::string> messages;
    if (cell == "-")
        return messages;
    size_t from = 0;
    while (true) {
        size_t bar = cell.find(" | ", from);
        std::string text = cell.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        for (size_t at; (at = text.find("%t")) != std::string::npos;)
            text.replace(at, 2, title);
        for (size_t at; (at = text.find("\\n")) != std::string::npos;)
            text.replace(at, 2, "\n");
        messages.push_back(text);
        if (bar == std::string::npos)
            break;
        from = bar + 3;
    }
    return messages;
}

// The extraction question names no file and is the only question these files ask.
bool IsExtractionQuestion(const std::string& text)
{
    return text.rfind("このファイルを表示できませんが", 0) == 0;
}

std::string Sha256(const std::string& bytes)
{
    QByteArray data(bytes.data(), qsizetype(bytes.size()));
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
}

// What Yes at the wrapper prompt writes, worked out from the manifest's offset and size.
std::string UnwrappedBytes(const std::string& file, const ManifestRow& row)
{
    const size_t offset = std::stoul(row.offset), size = std::stoul(row.size);
    if (row.identify == "BMP")
        return file.substr(offset, size);
    if (offset >= 512)
        return file.substr(offset - 512, size + 512);
    return std::string(512 - offset, '\0') + file.substr(0, offset + size);
}

} // namespace

class CorpusEndToEndTest : public AppTest {
protected:
    void SetUp() override
    {
        std::error_code error;   // an earlier test's dialog may have left a removed folder current
        m_previousFolder = std::filesystem::current_path(error);
        if (error)
            m_previousFolder = testing::TempDir();
        AppTest::SetUp();
        m_corpus = CorpusFolder();
        if (!std::filesystem::exists(m_corpus / "manifest.tsv"))
            GTEST_SKIP() << "corpus folder not found: " << m_corpus;
        ASSERT_TRUE(Start());
        // Room for the largest picture, so that every view is fitted without scaling.
        Main()->MoveWindow(0, 0, 1600, 1200, TRUE);
        ProcessEvents();
    }
    void TearDown() override
    {
        AppTest::TearDown();
        std::error_code error;
        std::filesystem::current_path(m_previousFolder, error);   // the file dialogs moved it
    }

    size_t DocumentCount() { return m_pApp->GetDocTemplates().front()->GetDocuments().size(); }

    void CloseAll()
    {
        while (DocumentCount() > 0)
            m_pApp->GetDocTemplates().front()->GetDocuments().front()->OnCloseDocument();
        ProcessEvents();
    }

    // The command on the row's file, declining every extraction question it expects.
    void Run(UINT nID, const ManifestRow& row, const std::vector<std::string>& expected)
    {
        CloseAll();
        m_host.Clear();
        g_nCascade = 0;
        m_host.QueueFilePath((m_corpus / row.file).c_str());
        for (const std::string& text : expected) {
            if (IsExtractionQuestion(text))
                m_host.QueueAnswer(IDCANCEL);
        }
        Main()->SendCommand(nID);
        ProcessEvents();
        EXPECT_EQ(m_host.Failures(), std::vector<std::string>{});
        EXPECT_EQ(m_host.PendingAnswers(), 0u);
    }

    void CheckPixels(const ManifestRow& row)
    {
        CView* view = ActiveChild()->GetActiveView();
        ASSERT_NE(view, nullptr);
        // The frame takes the picture's shape on the first paint; its client area is now
        // given the picture's size, so that pixels compare one to one.
        CRect window, client;
        ActiveChild()->GetWindowRect(window);
        view->GetClientRect(client);
        ActiveChild()->MoveWindow(0, 0, window.Width() - client.Width() + std::stoi(row.width),
                                  window.Height() - client.Height() + std::stoi(row.height), TRUE);
        ProcessEvents();
        QImage shown = WidgetOf(view)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(std::to_string(shown.width()), row.width);
        EXPECT_EQ(std::to_string(shown.height()), row.height);
        if (row.ref == "-")
            return;
        QImage ref = QImage(QString::fromStdString((m_corpus / row.ref).string())).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(ref.isNull()) << row.ref;
        ASSERT_EQ(shown.size(), ref.size());
        const int tol = row.tol == "-" ? 0 : std::stoi(row.tol);
        int mismatches = 0;
        for (int y = 0; y < ref.height(); ++y) {
            for (int x = 0; x < ref.width(); ++x) {
                QRgb a = shown.pixel(x, y), b = ref.pixel(x, y);
                bool close = std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
                             std::abs(qBlue(a) - qBlue(b)) <= tol;
                if (!close && ++mismatches <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << a << ", reference " << b;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }

    // Save As of the active window's document to a file of the test's folder.
    std::string SaveAs(const char* target, std::initializer_list<int> answers = {})
    {
        m_host.QueueFilePath(PathOf(target).c_str());
        for (int answer : answers)
            m_host.QueueAnswer(answer);
        Main()->SendCommand(ID_FILE_SAVE_AS);
        ProcessEvents();
        EXPECT_EQ(m_host.Failures(), std::vector<std::string>{});
        EXPECT_EQ(m_host.PendingAnswers(), 0u);
        return ReadTestFile(target);
    }

    void CheckSaves(const ManifestRow& row)
    {
        const std::string file = ReadBytes(m_corpus / row.file);
        if (row.identify == "PICT") {
            EXPECT_EQ(Sha256(SaveAs("converted.bmp")), row.sha256);
        }
        if (row.macbinary != "1")
            return;
        EXPECT_EQ(SaveAs("yes.out", {IDYES}), UnwrappedBytes(file, row));
        EXPECT_EQ(SaveAs("no.out", {IDNO}), file);
        WriteTestFile("cancel.out", "old bytes");
        EXPECT_EQ(SaveAs("cancel.out", {IDCANCEL}), "old bytes");
    }

    std::filesystem::path m_corpus;
    std::filesystem::path m_previousFolder;
};

TEST_F(CorpusEndToEndTest, EveryFileThroughOpenBmp)
{
    for (const ManifestRow& row : ReadManifest(m_corpus / "manifest.tsv")) {
        SCOPED_TRACE(row.file);
        const std::string title = std::filesystem::path(row.file).filename().string();
        const std::vector<std::string> expected = ExpectedMessages(row.messages, title);
        Run(ID_FILE_OPEN, row, expected);
        EXPECT_EQ(m_host.Messages(), expected);
        const bool opens = row.openbmp == "open";
        ASSERT_EQ(DocumentCount(), opens ? 1u : 0u);
        if (!opens)
            continue;
        EXPECT_EQ(WindowTitle(ActiveChild()), title);
        CheckPixels(row);
        CheckSaves(row);
    }
    CloseAll();
}

TEST_F(CorpusEndToEndTest, EveryFileThroughReadPict)
{
    for (const ManifestRow& row : ReadManifest(m_corpus / "manifest.tsv")) {
        SCOPED_TRACE(row.file);
        const std::string title = std::filesystem::path(row.file).filename().string();
        // Read PICT tells what Open BMP tells of a PICT picture; anything else is no PICT.
        const std::vector<std::string> expected =
            row.readpict == "not-pict" ? std::vector<std::string>{"[ " + title + " ] はPICTﾌｧｲﾙではありません !"}
                                       : ExpectedMessages(row.messages, title);
        Run(ID_READ_PICT, row, expected);
        EXPECT_EQ(m_host.Messages(), expected);
        const bool opens = row.readpict == "open";
        ASSERT_EQ(DocumentCount(), opens ? 1u : 0u);
        if (!opens)
            continue;
        EXPECT_EQ(WindowTitle(ActiveChild()), title);
        CheckPixels(row);
        CheckSaves(row);
    }
    CloseAll();
}
