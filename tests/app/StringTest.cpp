#include "platform/String.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

TEST(CString, NullGivesEmptyAndLengthCountsBytes)
{
    CString none(nullptr);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_STREQ(none, "");
    CString ha("\xE3\x81\xAF");   // は, three bytes in UTF-8
    EXPECT_EQ(ha.GetLength(), 3);
    ha.Empty();
    EXPECT_TRUE(ha.IsEmpty());
}

TEST(CString, IndexingOutsideGivesZero)
{
    CString text("ab");
    EXPECT_EQ(text[0], 'a');
    EXPECT_EQ(text[1], 'b');
    EXPECT_EQ(text[2], 0);
    EXPECT_EQ(text[-1], 0);
}

TEST(CString, FindHonoursTheStartAndReportsMisses)
{
    const CString text("abcabc");
    struct Case {
        const char* name;
        int found;
        int expected;
    } cases[] = {
        {"char from 0", text.Find('c'), 2},
        {"char from past the first", text.Find('c', 3), 5},
        {"char from the end", text.Find('c', 6), -1},
        {"char from past the end", text.Find('c', 7), -1},
        {"negative start counts as 0", text.Find('a', -5), 0},
        {"missing char", text.Find('z'), -1},
        {"substring", text.Find("bc", 2), 4},
        {"substring running past the end", text.Find("cab", 3), -1},
        {"empty substring at the end", text.Find("", 6), 6},
        {"empty substring past the end", text.Find("", 7), -1},
        {"null substring", text.Find(static_cast<LPCSTR>(nullptr)), -1},
        {"reverse finds the last", CString("C:\\pict\\a.pct").ReverseFind('\\'), 7},
        {"reverse miss", text.ReverseFind('z'), -1},
        {"reverse in empty", CString().ReverseFind('a'), -1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.found, row.expected);
    }
}

TEST(CString, PartsAreClampedToTheText)
{
    const CString name("file.bmp");
    struct Case {
        const char* name;
        CString part;
        const char* expected;
    } cases[] = {
        {"right extension", name.Right(4), ".bmp"},
        {"right longer than text", CString("p").Right(4), "p"},
        {"right of zero", name.Right(0), ""},
        {"right negative", name.Right(-1), ""},
        {"left", name.Left(4), "file"},
        {"left longer than text", name.Left(100), "file.bmp"},
        {"left negative", name.Left(-3), ""},
        {"mid to the end", name.Mid(5), "bmp"},
        {"mid past the end", name.Mid(9), ""},
        {"mid negative first", name.Mid(-2, 3), "fil"},
        {"mid count past the end", name.Mid(6, 10), "mp"},
        {"mid huge count does not wrap", name.Mid(2, INT_MAX), "le.bmp"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(row.part, row.expected);
    }
}

TEST(CString, CompareNoCaseFoldsAsciiLettersToLowerCaseOnly)
{
    EXPECT_EQ(CString(".BMP").CompareNoCase(".bmp"), 0);
    EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
    EXPECT_LT(CString("ab").CompareNoCase("AB c"), 0);
    EXPECT_GT(CString("ab").CompareNoCase(""), 0);
    // '_' (0x5F) lies between the upper (0x41..) and lower (0x61..) letters.
    EXPECT_LT(CString("_").CompareNoCase("A"), 0);
    EXPECT_NE(CString("\xC3\x89").CompareNoCase("\xC3\xA9"), 0);   // É and é are not ASCII
    EXPECT_GT(CString("x").CompareNoCase(nullptr), 0);
}

TEST(CString, CompareOrdersBytesAsUnsigned)
{
    EXPECT_EQ(CString("abc").Compare("abc"), 0);
    EXPECT_LT(CString("abc").Compare("abd"), 0);
    EXPECT_LT(CString("Z").Compare("a"), 0);
    EXPECT_GT(CString("\xE3\x81\xAF").Compare("z"), 0);
    EXPECT_TRUE(CString("abc") == "abc");
    EXPECT_TRUE("abc" == CString("abc"));
    EXPECT_TRUE(CString("abc") != CString("abd"));
    EXPECT_TRUE(CString("abc") < "abd");
    EXPECT_TRUE("abd" > CString("abc"));
    EXPECT_TRUE(CString("b") >= CString("b"));
}

TEST(CString, CaseChangesLeaveOtherBytesAlone)
{
    CString text("a.Bmp \xE3\x81\xAF[z]");
    EXPECT_STREQ(text.MakeUpper(), "A.BMP \xE3\x81\xAF[Z]");
    EXPECT_STREQ(text.MakeLower(), "a.bmp \xE3\x81\xAF[z]");
}

TEST(CString, FormatWritesPrintfOutputOfAnyLength)
{
    CString text("old");
    text.Format("%d x %d, %04X", 640, -480, 0xBEEFu);
    EXPECT_STREQ(text, "640 x -480, BEEF");

    std::string longText(5000, 'q');
    text.Format("<%s>", longText.c_str());
    EXPECT_EQ(text.GetLength(), 5002);
    EXPECT_EQ(text[5001], '>');

    text.Format("%s", "");
    EXPECT_TRUE(text.IsEmpty());
}

TEST(CString, FormatMayReadItsOwnText)
{
    CString title("a.pct");
    title.Format("[ %s ] %s", static_cast<LPCSTR>(title), "x");
    EXPECT_STREQ(title, "[ a.pct ] x");
}

TEST(CString, ConcatenationKeepsOrder)
{
    CString title("a.pct");
    CString message = "[ " + title + " ] " + 'x' + CString("y");
    EXPECT_STREQ(message, "[ a.pct ] xy");
    message += title;
    message += '!';
    message += static_cast<LPCSTR>(nullptr);
    EXPECT_STREQ(message, "[ a.pct ] xya.pct!");
    EXPECT_STREQ('#' + title, "#a.pct");
}
