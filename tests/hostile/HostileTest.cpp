// Every hostile file through every stage of the reading path: nothing crashes, no question
// goes unanswered, every text shown is one of the program's own, and a procedure that
// tells the user why it declines a file does tell them. The files come from the folder
// named by PELMORA_HOSTILE_DIR (run_hostile.sh makes it); the sanitizer build runs the same.

#include "hostile/HostilePath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

using Event = CScriptedUiHost::Event;

// The texts that name a file, behind "[ title ] ".
const char* const FILE_TEXTS[] = {
    "はﾏｯｸﾊﾞｲﾅﾘｰﾌｧｲﾙです",
    "はﾏｯｸﾊﾞｲﾅﾘｰ ﾘｿｰｽﾌｧｲﾙです",
    "はﾘｿｰｽﾌｧｲﾙです",
    "はJustViewのｷｬｯｼｭﾌｧｲﾙです",
    "はJPEGです。\n当プログラムでは表示できません。",
    "はGIFです。\n当プログラムでは表示できません。",
    "はTIFFです。\n当プログラムでは表示できません。",
    "はBMPでもPICTでもありません",
    "はPICTﾌｧｲﾙではありません !",
    "はPICTですがﾋﾞｯﾄﾏｯﾌﾟを含んでいません",
    "はJPEGで圧縮されています",
    "はGIFで圧縮されています",
};

// The texts that stand alone.
const char* const LONE_TEXTS[] = {
    "Alloc Error",
    "16 bit Color is not supported.",
    "このファイルを表示できませんが、\n中に含まれるJPEGを取り出しますか？",
    "このファイルを表示できませんが、\n中に含まれるGIFを取り出しますか？",
    "このファイルを表示できませんが、\n中に含まれるTIFFを取り出しますか？",
};

bool IsExtractionQuestion(const std::string& text)
{
    return text.rfind("このファイルを表示できませんが、", 0) == 0;
}

// One of the program's texts, a file's with "[ " and " ] " around some title.
bool IsProgramText(const std::string& text)
{
    for (const char* lone : LONE_TEXTS) {
        if (text == lone)
            return true;
    }
    if (text.rfind("[ ", 0) != 0)
        return false;
    for (const char* tail : FILE_TEXTS) {
        const std::string ending = std::string(" ] ") + tail;
        if (text.size() > ending.size() + 2 && text.compare(text.size() - ending.size(), ending.size(), ending) == 0)
            return true;
    }
    return false;
}

std::vector<std::filesystem::path> HostileFiles()
{
    std::vector<std::filesystem::path> files;
    const char* folder = std::getenv("PELMORA_HOSTILE_DIR");
    std::error_code error;
    if (!folder || !std::filesystem::is_directory(folder, error))
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class HostileFile : public testing::TestWithParam<hostile::Stage> {
protected:
    void SetUp() override
    {
        m_files = HostileFiles();
        if (m_files.empty())
            GTEST_SKIP() << "no hostile files: PELMORA_HOSTILE_DIR names no folder of them";
        char folder[] = "/tmp/pelmora-hostile-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_output = folder;
        m_previous = AfxSetUiHost(&m_host);
    }
    void TearDown() override
    {
        if (m_output.empty())
            return;
        AfxSetUiHost(m_previous);
        std::error_code error;
        std::filesystem::remove_all(m_output, error);
    }

    std::vector<std::filesystem::path> m_files;
    std::filesystem::path m_output;
    CScriptedUiHost m_host;
    CUiHost* m_previous = nullptr;
};

TEST_P(HostileFile, IsShownOrRefusedWithTheProgramsOwnMessage)
{
    const hostile::Stage& stage = GetParam();
    const std::string extractPath = (m_output / "extracted").string();
    for (const std::filesystem::path& path : m_files) {
        SCOPED_TRACE(path.filename().string());
        const hostile::StageContext context{path.string(), extractPath, &m_host};
        hostile::StageRun run;
        try {
            run = stage.run(context);
        } catch (CException* e) {
            e->Delete();
            ADD_FAILURE() << "a file error escaped the procedure";
            continue;
        }
        EXPECT_EQ(run.checkFailure, "");
        EXPECT_EQ(m_host.Failures(), std::vector<std::string>{});
        int shown = 0;
        for (const Event& event : m_host.Transcript()) {
            if (event.kind != Event::MessageBox)
                continue;
            ++shown;
            EXPECT_TRUE(IsProgramText(event.text)) << event.text;
            if (!stage.messagesShown) {
                EXPECT_TRUE(IsExtractionQuestion(event.text) || event.text == "Alloc Error") << event.text;
            }
        }
        if (stage.messagesShown && run.refused && !run.allocationRefused) {
            EXPECT_GT(shown, 0) << "declined without a word";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStage, HostileFile, testing::ValuesIn(hostile::Stages()),
                         [](const testing::TestParamInfo<hostile::Stage>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

}  // namespace
