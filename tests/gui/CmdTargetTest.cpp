#include "platform/CmdTarget.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string g_log;

class CBaseTarget : public CCmdTarget {
public:
    void OnBase10() { g_log += "base10 "; }
    void OnBase11() { g_log += "base11 "; }
    void OnUpdateBase11(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseTarget, CCmdTarget)
    ON_COMMAND(10, &CBaseTarget::OnBase10)
    ON_COMMAND(11, &CBaseTarget::OnBase11)
    ON_UPDATE_COMMAND_UI(11, &CBaseTarget::OnUpdateBase11)
END_MESSAGE_MAP()

class CDerivedTarget : public CBaseTarget {
public:
    void OnFirst11() { g_log += "first11 "; }
    void OnSecond11() { g_log += "second11 "; }
    void OnRange(UINT nID) { g_log += "range" + std::to_string(nID) + " "; }
    void OnUpdateRange(CCmdUI* pCmdUI) { pCmdUI->SetCheck(int(pCmdUI->m_nID - 19)); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedTarget, CBaseTarget)
    ON_COMMAND(11, &CDerivedTarget::OnFirst11)
    ON_COMMAND(11, &CDerivedTarget::OnSecond11)
    ON_COMMAND_RANGE(20, 22, &CDerivedTarget::OnRange)
    ON_UPDATE_COMMAND_UI_RANGE(20, 22, &CDerivedTarget::OnUpdateRange)
END_MESSAGE_MAP()

} // namespace

TEST(CommandTable, FirstEntryWinsAndBaseTableComesAfter)
{
    CDerivedTarget target;
    g_log.clear();
    for (UINT id : {10u, 11u, 12u, 21u})
        target.OnCmdMsg(id, nullptr);
    EXPECT_EQ(g_log, "base10 first11 range21 ");
}

TEST(CommandTable, UnhandledCommandReportsFalse)
{
    CDerivedTarget target;
    g_log.clear();
    EXPECT_FALSE(target.OnCmdMsg(12, nullptr));
    EXPECT_TRUE(target.OnCmdMsg(10, nullptr, TRUE));
    EXPECT_EQ(g_log, "");   // a query runs nothing
}

TEST(CommandTable, UpdateStateComesFromHandlerOrFromCommandPresence)
{
    struct Row {
        const char* name;
        UINT id;
        BOOL enabled;
        int check;
    } rows[] = {
        {"update handler disables", 11, FALSE, 0},
        {"command only is enabled", 10, TRUE, 0},
        {"nobody handles it", 12, FALSE, 0},
        {"range handler sees the number", 22, TRUE, 3},
    };
    CDerivedTarget target;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CCmdUI ui(row.id);
        ui.DoUpdate(&target);
        EXPECT_EQ(ui.m_bEnabled, row.enabled);
        EXPECT_EQ(ui.m_nCheck, row.check);
    }
}
