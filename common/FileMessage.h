#pragma once
// The message box that names a file: "[ ", the file's title, " ] ", then the text.

#include "platform/String.h"

// Shows the message with an OK button. The title is the last component of `path`; a
// path from which no title can be made is shown as it stands.
void ShowFileMessage(CString path, LPCSTR text);
