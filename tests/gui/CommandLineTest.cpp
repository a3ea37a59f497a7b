#include "GuiFixture.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

TEST(CommandLine, ArgumentsGiveTheShellCommand)
{
    struct Row {
        const char* name;
        std::vector<CString> args;
        int command;
        const char* file;
        const char* printer;
        const char* port;
    } rows[] = {
        {"nothing", {}, CCommandLineInfo::FileNew, "", "", ""},
        {"a file", {"/tmp/a.pct"}, CCommandLineInfo::FileOpen, "/tmp/a.pct", "", ""},
        {"print", {"/p", "a.pct"}, CCommandLineInfo::FilePrint, "a.pct", "", ""},
        {"print, dash and upper case", {"-P", "a.pct"}, CCommandLineInfo::FilePrint, "a.pct", "", ""},
        {"print to", {"/pt", "a.pct", "Printer", "Driver", "LPT1"}, CCommandLineInfo::FilePrintTo, "a.pct",
         "Printer", "LPT1"},
        {"file with a marker", {"a.pct:p"}, CCommandLineInfo::FileOpen, "a.pct:p", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CWinApp app("Pelmora");
        app.m_args = row.args;
        CCommandLineInfo info;
        app.ParseCommandLine(info);
        EXPECT_EQ(info.m_nShellCommand, row.command);
        EXPECT_EQ(std::string(info.m_strFileName), row.file);
        EXPECT_EQ(std::string(info.m_strPrinterName), row.printer);
        EXPECT_EQ(std::string(info.m_strPortName), row.port);
    }
}

TEST(CommandLine, LauncherSwitchesGiveTheShowStateAndAreNoFileNames)
{
    struct Row {
        const char* name;
        std::vector<CString> args;
        int show;
        const char* file;
    } rows[] = {
        {"nothing", {}, SW_SHOWNORMAL, ""},
        {"a file", {"/tmp/a.pct"}, SW_SHOWNORMAL, "/tmp/a.pct"},
        {"iconic before the file", {"-iconic", "/tmp/a.pct"}, SW_SHOWMINIMIZED, "/tmp/a.pct"},
        {"iconic after the file", {"/tmp/a.pct", "-iconic"}, SW_SHOWMINIMIZED, "/tmp/a.pct"},
        {"iconic alone", {"-iconic"}, SW_SHOWMINIMIZED, ""},
        {"maximized", {"-maximized", "a.pct:p"}, SW_SHOWMAXIMIZED, "a.pct:p"},
        {"the last switch wins", {"-maximized", "-iconic", "b.pct"}, SW_SHOWMINIMIZED, "b.pct"},
        {"a file named like a switch", {"./-iconic"}, SW_SHOWNORMAL, "./-iconic"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CWinApp app("Pelmora");
        app.m_nCmdShow = SW_HIDE;   // a value that only the command line can replace
        app.SetCommandLine(row.args);
        CCommandLineInfo info;
        app.ParseCommandLine(info);
        EXPECT_EQ(app.m_nCmdShow, row.show);
        EXPECT_EQ(std::string(info.m_strFileName), row.file);
        EXPECT_EQ(info.m_nShellCommand, *row.file ? CCommandLineInfo::FileOpen : CCommandLineInfo::FileNew);
    }
}

TEST(CommandLine, PrintSwitchHidesWhateverTheLauncherAsked)
{
    CWinApp app("Pelmora");
    app.SetCommandLine({"-maximized", "/p", "/tmp/absent.pct"});
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(app.m_nCmdShow, SW_SHOWMAXIMIZED);
    EXPECT_EQ(std::string(info.m_strFileName), "/tmp/absent.pct");
    EXPECT_FALSE(app.ProcessShellCommand(info));   // no template: nothing opens
    EXPECT_EQ(app.m_nCmdShow, SW_HIDE);
}

using ShellCommand = GuiTest;

TEST_F(ShellCommand, NoArgumentGivesAnEmptyDocument)
{
    CCommandLineInfo info;
    m_pApp->ParseCommandLine(info);
    EXPECT_TRUE(m_pApp->ProcessShellCommand(info));
    ASSERT_EQ(Main()->GetChildFrames().size(), 1u);
    EXPECT_EQ(WindowTitle(ActiveChild()), "PICT1");
}

TEST_F(ShellCommand, FileNameOpensThatFileOnly)
{
    WriteTestFile("given.pct", "x");
    m_pApp->m_args = {PathOf("given.pct").c_str()};
    CCommandLineInfo info;
    m_pApp->ParseCommandLine(info);
    EXPECT_TRUE(m_pApp->ProcessShellCommand(info));
    ASSERT_EQ(Main()->GetChildFrames().size(), 1u);
    EXPECT_EQ(WindowTitle(ActiveChild()), "given.pct");
}

TEST_F(ShellCommand, FileThatCannotBeOpenedFailsTheStart)
{
    m_pApp->m_args = {PathOf("absent.pct").c_str()};
    CCommandLineInfo info;
    m_pApp->ParseCommandLine(info);
    EXPECT_FALSE(m_pApp->ProcessShellCommand(info));
    EXPECT_EQ(m_host.Messages(), std::vector<std::string>{PathOf("absent.pct") + " が見つかりません。"});
    EXPECT_TRUE(Main()->GetChildFrames().empty());
}

TEST_F(ShellCommand, PrintSwitchPrintsWithoutShowingAndEndsTheProgram)
{
    WriteTestFile("print.pct", "x");
    m_pApp->m_args = {"/p", PathOf("print.pct").c_str()};
    CCommandLineInfo info;
    m_pApp->ParseCommandLine(info);
    EXPECT_FALSE(m_pApp->ProcessShellCommand(info));
    EXPECT_EQ(g_tags, "print ");
    EXPECT_EQ(m_pApp->m_nCmdShow, SW_HIDE);
}

using Lifetime = GuiTest;

TEST_F(Lifetime, ExitCommandClosesEverythingAndEndsTheMessageLoop)
{
    m_pApp->OnFileNew();
    m_pApp->OnFileNew();
    QTimer::singleShot(0, [this] {
        if (!Main() || !Main()->SendCommand(ID_APP_EXIT))
            QCoreApplication::quit();   // never leave the loop running
    });
    EXPECT_EQ(m_pApp->Run(), 0);
    EXPECT_EQ(m_pApp->m_pMainWnd, nullptr);
    EXPECT_TRUE(m_pTemplate->GetDocuments().empty());
    m_pMain = nullptr;
}

TEST_F(Lifetime, ClosingTheMainWindowClosesItsDocuments)
{
    m_pApp->OnFileNew();
    MainWidget()->close();
    ProcessEvents();
    EXPECT_EQ(m_pApp->m_pMainWnd, nullptr);
    EXPECT_TRUE(m_pTemplate->GetDocuments().empty());
    m_pMain = nullptr;
}
