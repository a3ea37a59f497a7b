// Every hostile file through every stage of the reading path: nothing crashes, no question
// goes unanswered, every text shown is one of the program's own, and a procedure that
// tells the user why it declines a file does tell them. The files come from the folder
// named by PELMORA_HOSTILE_DIR (run_hostile.sh makes it); the sanitizer build runs the same.

#include "hostile/HostileFiles.h"
#include "hostile/HostilePath.h"
#include "hostile/HostileTexts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

using Event = CScriptedUiHost::Event;

using hostile::IsExtractionQuestion;
using hostile::IsProgramText;

class HostileFile : public testing::TestWithParam<hostile::Stage> {
protected:
    void SetUp() override
    {
        m_files = ListHostileFolder();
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
