#include "GuiFixture.h"

#include <string>

namespace {

using MaximisedChild = GuiTest;

} // namespace

// The frame's own text stays the application's name while its active child is maximised;
// the child's title follows in brackets, as the system's multi-document frame shows it.
TEST_F(MaximisedChild, MainTitleFollowsIt)
{
    WriteTestFile("a.pct", "a");
    WriteTestFile("b.pct", "b");
    m_pApp->OpenDocumentFile(PathOf("a.pct").c_str());
    ProcessEvents();
    std::string steps;
    auto note = [&](const char* step) { steps += std::string(step) + ": " + WindowTitle(Main()) + "\n"; };
    note("normal");
    ActiveChild()->ShowWindow(SW_SHOWMAXIMIZED);
    ProcessEvents();
    note("maximised");
    Main()->SendCommand(ID_WINDOW_NEW);
    ProcessEvents();
    note("new window");
    m_pApp->OpenDocumentFile(PathOf("b.pct").c_str());
    ProcessEvents();
    note("other document");
    Main()->GetActiveDocument()->SetTitle("c.pct");
    ProcessEvents();
    note("renamed");
    ActiveChild()->ShowWindow(SW_RESTORE);
    ProcessEvents();
    note("restored");
    EXPECT_EQ(steps,
              "normal: Pelmora - a.pct\n"
              "maximised: Pelmora - [a.pct]\n"
              "new window: Pelmora - [a.pct:2]\n"
              "other document: Pelmora - [b.pct]\n"
              "renamed: Pelmora - [c.pct]\n"
              "restored: Pelmora - c.pct\n");
}
