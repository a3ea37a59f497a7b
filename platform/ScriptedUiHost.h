#pragma once
// The scripted host, for tests: answers come from a queue filled in advance, and every
// interaction is kept in a transcript. A message box with the OK button alone is answered
// OK without taking an answer. Any other question that finds no fitting answer at the head
// of the queue is a failure: it is recorded (and printed to standard error) and answered
// Cancel, so that the test ends instead of waiting.

#include "platform/UiHost.h"

#include <deque>
#include <string>
#include <vector>

class CScriptedUiHost : public CUiHost {
public:
    struct Event {
        enum Kind { MessageBox, FileDialog, Dialog, Url };
        Kind kind = MessageBox;
        std::string text;      // message box text; URL
        std::string caption;   // message box caption
        UINT type = 0;         // MB_ flags of a message box; OFN_ flags of a file dialog;
                               // template number of a dialog
        BOOL bOpen = FALSE;    // file dialog for opening (TRUE) or saving
        std::string title;     // file dialog's caption
        std::string defExt;    // file dialog
        std::string fileName;  // file dialog's initial name
        std::string filter;    // file dialog
        int result = 0;        // the answer given (IDOK, IDCANCEL...)
        std::string path;      // file dialog's chosen path, empty when cancelled
    };

    // The answer to the next message box that is a question, or to the next dialog.
    void QueueAnswer(int result);
    // The next file dialog chooses path (relative to the current directory or absolute).
    void QueueFilePath(LPCSTR path);
    void QueueFileCancel();
    // The next dialog runs for real, through the window half's template dialog runner.
    void QueueDialogRun();

    const std::vector<Event>& Transcript() const { return m_events; }
    // The texts of the message boxes shown, in order.
    std::vector<std::string> Messages() const;
    const std::vector<std::string>& Failures() const { return m_failures; }
    size_t PendingAnswers() const { return m_answers.size(); }
    // Forgets the transcript, the failures and the answers left.
    void Clear();

    int ShowMessageBox(LPCSTR text, LPCSTR caption, UINT type) override;
    BOOL RunFileDialog(const UiFileDialogRequest& request, std::string& path) override;
    int RunDialog(CDialog* pDialog, UINT nIDTemplate) override;
    BOOL OpenUrl(LPCSTR address) override;

private:
    struct Answer {
        enum Kind { Result, FilePath, FileCancel, DialogRun };
        Kind kind;
        int result;
        std::string path;
    };

    void Fail(const std::string& what);

    std::deque<Answer> m_answers;
    std::vector<Event> m_events;
    std::vector<std::string> m_failures;
};
