#include "platform/File.h"
#include "platform/FrameworkStrings.h"
#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class FrameworkStrings : public testing::Test {
protected:
    void TearDown() override { AfxRegisterResources(nullptr); }
};

TEST_F(FrameworkStrings, ProgramRowWinsAndTheFrameworkTextFillsTheGap)
{
    const STRINGRES strings[] = {{61697, "open %1 failed"}};
    RESOURCE_TABLES tables = {};
    tables.pStrings = strings;
    tables.nStrings = 1;
    AfxRegisterResources(&tables);
    struct Row {
        UINT nID;
        const char* text;
    } rows[] = {
        {61697, "open a.pct failed"},                        // the program's own row
        {61698, "ﾄﾞｷｭﾒﾝﾄ a.pct を保存できませんでした。"},  // not in the program's table
        {61699, "a.pct への変更を保存しますか？"},
        {32771, ""},                                         // nobody's string
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.nID);
        CString text;
        AfxFormatString1(text, row.nID, "a.pct");
        EXPECT_EQ(std::string(text), row.text);
    }
    CString missing = "sentinel";
    EXPECT_FALSE(AfxLoadString(32771, missing));
    EXPECT_EQ(std::string(missing), "");
}

TEST(CFileExceptionMessage, EachCauseHasItsJapaneseText)
{
    struct Row {
        int cause;
        const char* name;
        const char* text;
    } rows[] = {
        {CFileException::fileNotFound, "/d/a.pct", "/d/a.pct が見つかりません。"},
        {CFileException::accessDenied, "/d/a.pct", "/d/a.pct へのｱｸｾｽは拒否されました。"},
        {CFileException::sharingViolation, "/d/a.pct", "/d/a.pct へのｱｸｾｽ中に共有違反が発生しました。"},
        {CFileException::diskFull, "/d/a.pct", "/d/a.pct へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。"},
        {CFileException::endOfFile, "/d/a.pct", "/d/a.pct の終わりを越えてｱｸｾｽしようとしました。"},
        {CFileException::generic, nullptr, "名前のないﾌｧｲﾙ へのｱｸｾｽ中に予期しないｴﾗｰが発生しました。"},
        {99, "x", "x へのｱｸｾｽ中に予期しないｴﾗｰが発生しました。"},   // a cause out of range
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        CFileException error(row.cause, -1, row.name);
        char text[256];
        ASSERT_TRUE(error.GetErrorMessage(text, sizeof text));
        EXPECT_EQ(std::string(text), row.text);
    }
}

} // namespace
