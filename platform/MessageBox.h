#pragma once
// AfxMessageBox: the framework's message box, captioned with the application's name and
// shown through the UI host. As in the framework, a box of OK, OK Cancel, Yes No or
// Yes No Cancel given no icon shows the exclamation icon.

#include "platform/UiHost.h"

int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

// The application's name, the caption of every message box; "Pelmora" until set.
void AfxSetAppName(LPCSTR lpszAppName);
LPCSTR AfxGetAppName();
