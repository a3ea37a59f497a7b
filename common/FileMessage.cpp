#include "common/FileMessage.h"

#include "platform/File.h"
#include "platform/MessageBox.h"

namespace {

constexpr WORD TITLE_BUFFER_SIZE = 255;

}  // namespace

void ShowFileMessage(CString path, LPCSTR text)
{
    char title[TITLE_BUFFER_SIZE];
    CString shown = path;
    if (GetFileTitleA(path, title, TITLE_BUFFER_SIZE) == 0)
        shown = title;
    CString message = "[ ";
    message += shown;
    message += " ] ";
    message += text;
    AfxMessageBox(message, MB_OK);
}
