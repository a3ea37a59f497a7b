#include "AppFixture.h"

#include "res/Resources.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>

namespace {

// What the user sees of the dialog that is up.
struct Seen {
    std::string caption;
    std::string firstText;   // the first static text of the template
    std::string family;      // the face that the dialog's font resolved to
    int width = 0;
    int height = 0;
};

enum class Ending { Ok, Escape, CloseBox };

// Once the dialog is up: reads it, then ends it the given way. Whatever happens the dialog
// is closed, so a failure cannot leave the modal loop running.
void EndDialogWhenShown(Seen& seen, Ending ending)
{
    QTimer::singleShot(0, [&seen, ending] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen.caption = dialog->windowTitle().toStdString();
        for (QLabel* label : dialog->findChildren<QLabel*>()) {   // an icon is a label without text
            if (seen.firstText.empty() && !label->text().isEmpty())
                seen.firstText = label->text().toStdString();
        }
        seen.family = QFontInfo(dialog->font()).family().toStdString();
        seen.width = dialog->width();
        seen.height = dialog->height();
        if (ending == Ending::Escape) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(dialog, &escape);
        } else if (ending == Ending::CloseBox) {
            dialog->close();
        } else if (QPushButton* ok = dialog->findChild<QPushButton*>("1")) {
            ok->click();
        }
        if (dialog->isVisible())
            dialog->done(-2);
    });
}

struct DialogRow {
    const char* name;
    UINT command;
    UINT nIDTemplate;
    const char* caption;
    const char* firstText;
};

const DialogRow DIALOGS[] = {
    {"version", ID_APP_ABOUT, IDD_VERSION, "ﾊﾞｰｼﾞｮﾝ情報", "Pelmora Version 1.1"},
    {"about PICT", ID_ABOUT_PICT, IDD_ABOUT_PICT, "PICTについて",
     "　PICTは、BMP,GIF,JPEGといった他の画像形式とは違って元来マッキントッシュ内部の画像記述言語です。"
     "非常に豊富なベクター図形を表現できますが、マッキントッシュ以外で、それらすべてを再現することは不可能です。"},
};

} // namespace

using Help = AppTest;

TEST_F(Help, DialogsOpenWithAndWithoutPictureWindowAndCloseByOkEscOrCloseBox)
{
    struct Way {
        const char* name;
        Ending ending;
        int result;
    } ways[] = {
        {"OK", Ending::Ok, IDOK},
        {"Esc", Ending::Escape, IDCANCEL},
        {"close box", Ending::CloseBox, IDCANCEL},
    };
    ASSERT_TRUE(Start());
    for (bool withPicture : {true, false}) {
        SCOPED_TRACE(withPicture ? "with a picture window" : "without");
        if (!withPicture) {
            ActiveChild()->OnClose();
            ProcessEvents();
        }
        CMDIChildWnd* active = ActiveChild();
        std::string title = WindowTitle(Main());
        for (const DialogRow& dialog : DIALOGS) {
            for (const Way& way : ways) {
                SCOPED_TRACE(std::string(dialog.name) + ", " + way.name);
                m_host.Clear();
                m_host.QueueDialogRun();
                Seen seen;
                EndDialogWhenShown(seen, way.ending);
                EXPECT_TRUE(Main()->SendCommand(dialog.command));
                EXPECT_EQ(seen.caption, dialog.caption);
                EXPECT_EQ(seen.firstText, dialog.firstText);
                ASSERT_EQ(m_host.Transcript().size(), 1u);
                EXPECT_EQ(m_host.Transcript()[0].type, dialog.nIDTemplate);
                EXPECT_EQ(m_host.Transcript()[0].result, way.result);
                ProcessEvents();
                EXPECT_EQ(ActiveChild(), active);
                EXPECT_EQ(WindowTitle(Main()), title);
                EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            }
        }
    }
}

TEST_F(Help, DialogFontIsFoundAsTheMetricCompatibleFace)
{
    if (!QFontDatabase::families().contains("IPAPGothic"))
        GTEST_SKIP() << "IPAPGothic is not installed (package fonts-ipafont-gothic)";
    ASSERT_TRUE(Start());
    // In IPAPGothic 9 pt a dialog unit is 7 / 4 pixels across and 13 / 8 down.
    struct Row {
        const DialogRow& dialog;
        int width;
        int height;
    } rows[] = {
        {DIALOGS[0], 217 * 7 / 4, 55 * 13 / 8},
        {DIALOGS[1], 238 * 7 / 4, 123 * 13 / 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dialog.name);
        m_host.QueueDialogRun();
        Seen seen;
        EndDialogWhenShown(seen, Ending::Ok);
        EXPECT_TRUE(Main()->SendCommand(row.dialog.command));
        EXPECT_EQ(seen.family, "IPAPGothic");
        EXPECT_EQ(seen.width, row.width);
        EXPECT_EQ(seen.height, row.height);
    }
}

TEST_F(Help, HomePageHandsTheSettingsAddressToTheUrlOpener)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Main()->SendCommand(ID_HOMEPAGE));
    ActiveChild()->OnClose();
    ProcessEvents();

    // The setting as a user writes it into the settings file.
    std::filesystem::create_directories(PathOf("config/Tarvin"));
    std::ofstream(PathOf("config/Tarvin/Pelmora.conf"))
        << "[HKEY_CURRENT_USER\\Software\\Tarvin\\Pelmora\\Settings]\n"
        << "HomePage=sz:https://example.net/~mine/pictures.html?size%3Dlarge\n";
    AfxReloadSettings();
    EXPECT_TRUE(Main()->SendCommand(ID_HOMEPAGE));

    std::vector<std::string> addresses;
    for (const CScriptedUiHost::Event& event : m_host.Transcript()) {
        EXPECT_EQ(event.kind, CScriptedUiHost::Event::Url);
        addresses.push_back(event.text);
    }
    EXPECT_EQ(addresses, (std::vector<std::string>{"https://example.org/pelmora/",
                                                   "https://example.net/~mine/pictures.html?size=large"}));
}
