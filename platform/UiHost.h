#pragma once
// The UI host: the one seam through which every modal interaction passes (message boxes,
// file dialogs, dialogs from templates and the URL opener). The interactive host shows
// real dialogs, the scripted host answers from a queue for tests, and the console host
// prints to standard error for the command-line converter.
//
// One host is current for the process. Until one is set, a console host with no preset
// answers is used, so a question never waits for an answer that cannot come.

#include "platform/Types.h"

#include <string>

// Message box buttons, icons and results.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_ICONASTERISK = MB_ICONINFORMATION;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFMASK = 0x00000F00;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class CDialog;

// What a file dialog is asked to show. The filter is the framework's form,
// "description|pattern|description|pattern||", patterns separated by ';'.
struct UiFileDialogRequest {
    BOOL bOpenFileDialog = TRUE;
    std::string title;      // the dialog's caption
    std::string defExt;     // without the dot; empty for none
    std::string fileName;   // initial name; empty for none
    DWORD dwFlags = 0;      // OFN_ flags
    std::string filter;
};

class CUiHost {
public:
    virtual ~CUiHost() = default;

    // Shows text with caption, the buttons and icon of type (MB_ flags); returns the
    // button's result (IDOK, IDCANCEL, IDYES, IDNO...).
    virtual int ShowMessageBox(LPCSTR text, LPCSTR caption, UINT type) = 0;
    // TRUE with the chosen path in path (absolute or relative to the current directory),
    // FALSE when the dialog was cancelled.
    virtual BOOL RunFileDialog(const UiFileDialogRequest& request, std::string& path) = 0;
    // Runs the dialog built from template nIDTemplate; its end result (IDOK, IDCANCEL...),
    // or -1 when it cannot be shown.
    virtual int RunDialog(CDialog* pDialog, UINT nIDTemplate) = 0;
    // Hands the address to the desktop's opener; FALSE when it is known to have failed.
    virtual BOOL OpenUrl(LPCSTR address) = 0;

protected:
    CUiHost() = default;
};

// The current host (never null), and the setter; null restores the default console host.
// Returns the host that was current before.
CUiHost* AfxGetUiHost();
CUiHost* AfxSetUiHost(CUiHost* pHost);

// The window half builds and runs dialogs from templates; it sets this entry point at
// start. The interactive host calls it, and so does the scripted host when a test asks for
// a dialog to run for real.
typedef int (*PFN_RUNTEMPLATEDIALOG)(CDialog* pDialog, UINT nIDTemplate);
void AfxSetTemplateDialogRunner(PFN_RUNTEMPLATEDIALOG pfnRun);
// The runner's result, or -1 when none is set.
int AfxRunTemplateDialog(CDialog* pDialog, UINT nIDTemplate);

// "OK", "OK Cancel", "Yes No", "Yes No Cancel"... for the buttons of an MB_ type, and
// "question", "exclamation", "stop", "information" or "" for its icon.
std::string DescribeMessageBoxButtons(UINT type);
std::string DescribeMessageBoxIcon(UINT type);
// TRUE when result is one of the buttons of type.
BOOL IsMessageBoxButton(UINT type, int result);
