#include "GuiFixture.h"

#include "platform/Dialog.h"
#include "platform/FileDialog.h"
#include "platform/gui/InteractiveUiHost.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

namespace {

// What the user sees of the dialog that is up, and how it was ended.
struct Seen {
    std::string caption;
    std::string texts;           // the static texts, '|'-separated
    std::string defaultButton;
    int okToCancelGap = 0;       // pixels between the tops of OK and Cancel
};

enum class Ending { DefaultButton, Escape, CloseBox };

// Once the dialog is up: reads it, then ends it the given way. Whatever happens the dialog
// is closed, so a failure cannot leave the modal loop running.
void EndDialogWhenShown(Seen& seen, Ending ending)
{
    QTimer::singleShot(0, [&seen, ending] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen.caption = dialog->windowTitle().toStdString();
        for (QLabel* label : dialog->findChildren<QLabel*>())
            seen.texts += (seen.texts.empty() ? "" : "|") + label->text().toStdString();
        QPushButton* ok = dialog->findChild<QPushButton*>("1");
        QPushButton* cancel = dialog->findChild<QPushButton*>("2");
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->isDefault())
                seen.defaultButton = button->text().toStdString();
        }
        if (ok && cancel)
            seen.okToCancelGap = cancel->y() - ok->y();
        if (ending == Ending::Escape) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(dialog, &escape);
        } else if (ending == Ending::CloseBox) {
            dialog->close();
        } else if (ok) {
            ok->click();
        }
        if (dialog->isVisible())
            dialog->done(-2);
    });
}

} // namespace

using Dialogs = GuiTest;

TEST_F(Dialogs, TemplateDialogShowsItsControlsAndEndsByOkEscapeOrCloseBox)
{
    struct Row {
        const char* name;
        Ending ending;
        int result;
    } rows[] = {
        {"default button", Ending::DefaultButton, IDOK},
        {"escape", Ending::Escape, IDCANCEL},
        {"close box", Ending::CloseBox, IDCANCEL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CDialog dialog(100);
        Seen seen;
        m_host.QueueDialogRun();
        EndDialogWhenShown(seen, row.ending);
        EXPECT_EQ(dialog.DoModal(), row.result);
        EXPECT_EQ(seen.caption, "About");
        EXPECT_EQ(seen.texts, "Version & more|R&D");
        EXPECT_EQ(seen.defaultButton, "OK");
        // 17 dialog units down are a little more than two lines of the dialog's font.
        EXPECT_GT(seen.okToCancelGap, 2 * 10);
        EXPECT_EQ(dialog.m_hWnd, nullptr);
    }
}

TEST_F(Dialogs, ScriptedAnswerEndsTheDialogWithoutShowingIt)
{
    CDialog dialog(100);
    m_host.QueueAnswer(IDOK);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(m_host.Transcript().size(), 1u);
    EXPECT_EQ(m_host.Transcript()[0].type, 100u);
}

TEST_F(Dialogs, MissingTemplateGivesMinusOne)
{
    CDialog dialog(999);
    EXPECT_EQ(dialog.DoModal(), -1);
}

TEST_F(Dialogs, TemplatePositionIsTakenFromTheOwnersClientAreaElseCentred)
{
    auto* owner = qobject_cast<QMainWindow*>(MainWidget());
    ASSERT_NE(owner, nullptr);
    owner->move(50, 40);
    ProcessEvents();
    QWidget* client = owner->centralWidget();   // the client area, below the menu bar
    const QPoint clientOrigin = client->mapToGlobal(QPoint(0, 0));
    struct Row {
        UINT nID;
        bool placed;   // at the template's position, else centred over the owner
    } rows[] = {{100, false}, {101, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.nID);
        QRect frame, inner;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            frame = dialog->frameGeometry();
            inner = dialog->geometry();
            dialog->done(IDOK);
        });
        CDialog dialog(row.nID, Main());
        m_host.QueueDialogRun();
        EXPECT_EQ(dialog.DoModal(), IDOK);
        ASSERT_FALSE(frame.isEmpty());
        if (row.placed) {
            // 60, 40 dialog units from the client area's corner: the dialog's own size.
            EXPECT_EQ(frame.topLeft() - clientOrigin, QPoint(inner.width(), inner.height()));
        } else {
            EXPECT_LE((frame.center() - owner->frameGeometry().center()).manhattanLength(), 4);
        }
    }
}

TEST_F(Dialogs, FrameworkOpenAndSaveAsDialogsCarryTheirTitles)
{
    m_pApp->OnFileNew();
    m_host.QueueFileCancel();
    Main()->SendCommand(ID_FILE_SAVE_AS);
    m_host.QueueFileCancel();
    m_pApp->OnFileOpen();
    ASSERT_EQ(m_host.Transcript().size(), 2u);
    EXPECT_FALSE(m_host.Transcript()[0].bOpen);
    EXPECT_EQ(m_host.Transcript()[0].title, "名前を付けて保存");
    EXPECT_TRUE(m_host.Transcript()[1].bOpen);
    EXPECT_EQ(m_host.Transcript()[1].title, "ファイルを開く");
    EXPECT_TRUE(m_host.Failures().empty());
    Main()->SendCommand(ID_FILE_CLOSE);
}

TEST_F(Dialogs, ShownFileDialogIsTitledAsAsked)
{
    struct Row {
        const char* name;
        BOOL bOpen;
        const char* programTitle;   // m_ofn.lpstrTitle; null leaves it unset
        const char* title;
    } rows[] = {
        {"open", TRUE, nullptr, "ファイルを開く"},
        {"save", FALSE, nullptr, "名前を付けて保存"},
        {"the program's", FALSE, "JPEGを取り出す", "JPEGを取り出す"},
    };
    CInteractiveUiHost host;
    CUiHost* previous = AfxSetUiHost(&host);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string seen;
        QTimer timer;   // reads the dialog once it is up, then closes it whatever happens
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                timer.stop();
                seen = shown->windowTitle().toStdString();
                shown->reject();
            }
        });
        timer.start();
        CFileDialog dialog(row.bOpen, nullptr, nullptr, OFN_HIDEREADONLY | OFN_NOCHANGEDIR, nullptr);
        if (row.programTitle)
            dialog.m_ofn.lpstrTitle = row.programTitle;
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(seen, row.title);
    }
    AfxSetUiHost(previous);
}
