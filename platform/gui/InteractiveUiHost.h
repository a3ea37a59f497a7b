#pragma once
// The interactive host: real Qt message boxes and file dialogs over the active window, the
// window half's dialogs from templates, and the desktop's URL opener.

#include "platform/UiHost.h"

class CInteractiveUiHost : public CUiHost {
public:
    int ShowMessageBox(LPCSTR text, LPCSTR caption, UINT type) override;
    BOOL RunFileDialog(const UiFileDialogRequest& request, std::string& path) override;
    int RunDialog(CDialog* pDialog, UINT nIDTemplate) override;
    BOOL OpenUrl(LPCSTR address) override;
};
