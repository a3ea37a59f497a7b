#pragma once
// The console host, for the command-line converter: every message text goes to a stream
// (standard error unless told otherwise), and questions are answered from preset answers;
// the answer follows the question in brackets, labelled as the message box's button.
// A question without a preset answer is answered Cancel, or No when it has no Cancel
// button; a file dialog without a preset path is cancelled; dialogs cannot be shown.

#include "platform/UiHost.h"

#include <cstdio>
#include <map>
#include <string>

class CConsoleUiHost : public CUiHost {
public:
    explicit CConsoleUiHost(std::FILE* stream = nullptr);   // null: standard error

    // The answer to every question with the buttons of type (MB_OKCANCEL, MB_YESNO...).
    void SetAnswer(UINT type, int result);
    // The path that every file dialog answers with; null cancels them.
    void SetFileDialogPath(LPCSTR path);

    int ShowMessageBox(LPCSTR text, LPCSTR caption, UINT type) override;
    BOOL RunFileDialog(const UiFileDialogRequest& request, std::string& path) override;
    int RunDialog(CDialog* pDialog, UINT nIDTemplate) override;
    BOOL OpenUrl(LPCSTR address) override;

private:
    std::FILE* Stream() const;

    std::FILE* m_pStream;
    std::map<UINT, int> m_answers;   // by button set
    bool m_bHasPath = false;
    std::string m_strPath;
};
