#pragma once
// The viewer itself, started offscreen: the program's resources, its application object and
// the scripted UI host, with settings of the test's own. The fixture checks that each test
// leaves no window, document or dialog behind, and puts back the current folder that the file
// dialogs move.

#include "app/BMP_App.h"
#include "platform/ScriptedUiHost.h"

#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>

#include <string>
#include <vector>

class QMenu;
class QWidget;

class AppTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The application's start with this command line; InitInstance's result.
    BOOL Start(const std::vector<std::string>& args = {});

    CMDIFrameWnd* Main();
    QWidget* MainWidget();
    CMDIChildWnd* ActiveChild();
    static QWidget* WidgetOf(CWnd* pWnd);
    static std::string WindowTitle(CWnd* pWnd);

    // Titles of the menu bar's popups, '|'-separated.
    std::string MenuBarTitles();
    // The popup with this title, after its update handlers ran (as before it shows).
    QMenu* ShownMenu(const char* title);
    // Texts of a popup's items, '|'-separated; "-" for a separator, "(off)" after a disabled
    // item and "(on)" after a checked one.
    static std::string MenuItems(QMenu* menu);
    // Whether the update handlers leave the command enabled, as for a key or menu item.
    BOOL IsCommandEnabled(UINT nID);

    // A key as the window system delivers it: shortcuts first.
    static void PressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers);
    static void ProcessEvents();

    std::string PathOf(const char* name) const { return m_strFolder + "/" + name; }
    void WriteTestFile(const char* name, const std::string& bytes) const;
    std::string ReadTestFile(const char* name) const;

    CScriptedUiHost m_host;
    CBMP_App* m_pApp = nullptr;
    std::string m_strFolder;

private:
    std::string m_strOldConfigHome;
    std::string m_strOldFolder;
};
