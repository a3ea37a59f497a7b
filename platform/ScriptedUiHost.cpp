#include "platform/ScriptedUiHost.h"
#include "platform/FileDialog.h"

#include <cstdio>
#include <sys/stat.h>

namespace {

std::string ResultsOf(UINT type)
{
    return "[" + DescribeMessageBoxButtons(type) + "]";
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}   // namespace

void CScriptedUiHost::QueueAnswer(int result)
{
    m_answers.push_back({Answer::Result, result, {}});
}

void CScriptedUiHost::QueueFilePath(LPCSTR path)
{
    m_answers.push_back({Answer::FilePath, IDOK, path ? path : ""});
}

void CScriptedUiHost::QueueFileCancel()
{
    m_answers.push_back({Answer::FileCancel, IDCANCEL, {}});
}

void CScriptedUiHost::QueueDialogRun()
{
    m_answers.push_back({Answer::DialogRun, 0, {}});
}

std::vector<std::string> CScriptedUiHost::Messages() const
{
    std::vector<std::string> texts;
    for (const Event& event : m_events) {
        if (event.kind == Event::MessageBox)
            texts.push_back(event.text);
    }
    return texts;
}

void CScriptedUiHost::Clear()
{
    m_answers.clear();
    m_events.clear();
    m_failures.clear();
}

void CScriptedUiHost::Fail(const std::string& what)
{
    m_failures.push_back(what);
    std::fprintf(stderr, "scripted UI host: %s\n", what.c_str());
}

int CScriptedUiHost::ShowMessageBox(LPCSTR text, LPCSTR caption, UINT type)
{
    Event event;
    event.kind = Event::MessageBox;
    event.text = text ? text : "";
    event.caption = caption ? caption : "";
    event.type = type;
    event.result = IDOK;
    if ((type & MB_TYPEMASK) != MB_OK) {
        if (m_answers.empty() || m_answers.front().kind != Answer::Result) {
            Fail("no answer queued for the question \"" + event.text + "\" " + ResultsOf(type));
            event.result = IDCANCEL;
        } else if (!IsMessageBoxButton(type, m_answers.front().result)) {
            Fail("answer " + std::to_string(m_answers.front().result) +
                 " is not a button of \"" + event.text + "\" " + ResultsOf(type));
            m_answers.pop_front();
            event.result = IDCANCEL;
        } else {
            event.result = m_answers.front().result;
            m_answers.pop_front();
        }
    }
    m_events.push_back(event);
    return event.result;
}

BOOL CScriptedUiHost::RunFileDialog(const UiFileDialogRequest& request, std::string& path)
{
    Event event;
    event.kind = Event::FileDialog;
    event.type = request.dwFlags;
    event.bOpen = request.bOpenFileDialog;
    event.title = request.title;
    event.defExt = request.defExt;
    event.fileName = request.fileName;
    event.filter = request.filter;
    event.result = IDCANCEL;
    if (m_answers.empty() ||
        (m_answers.front().kind != Answer::FilePath && m_answers.front().kind != Answer::FileCancel)) {
        Fail("no file path queued for the file dialog (initial name \"" + request.fileName + "\")");
        m_events.push_back(event);
        return FALSE;
    }
    Answer answer = m_answers.front();
    m_answers.pop_front();
    if (answer.kind == Answer::FilePath) {
        // A real dialog does not close on a name that its flags rule out.
        std::string full = CompleteFileDialogPath(request, answer.path);
        std::string folder = full.substr(0, full.rfind('/') + 1);
        if (request.bOpenFileDialog && (request.dwFlags & OFN_FILEMUSTEXIST) && !IsRegularFile(full))
            Fail("the file dialog needs an existing file: " + full);
        else if ((request.dwFlags & OFN_PATHMUSTEXIST) && !IsFolder(folder))
            Fail("the file dialog needs an existing folder: " + full);
        else {
            event.result = IDOK;
            event.path = answer.path;
            path = answer.path;
        }
    }
    m_events.push_back(event);
    return event.result == IDOK ? TRUE : FALSE;
}

int CScriptedUiHost::RunDialog(CDialog* pDialog, UINT nIDTemplate)
{
    Event event;
    event.kind = Event::Dialog;
    event.type = nIDTemplate;
    event.result = IDCANCEL;
    if (m_answers.empty() ||
        (m_answers.front().kind != Answer::Result && m_answers.front().kind != Answer::DialogRun)) {
        Fail("no answer queued for dialog " + std::to_string(nIDTemplate));
    } else {
        Answer answer = m_answers.front();
        m_answers.pop_front();
        // Recorded before a real run, so that messages the dialog shows come after it.
        size_t index = m_events.size();
        m_events.push_back(event);
        int result = answer.kind == Answer::DialogRun ? AfxRunTemplateDialog(pDialog, nIDTemplate)
                                                      : answer.result;
        m_events[index].result = result;
        return result;
    }
    m_events.push_back(event);
    return event.result;
}

BOOL CScriptedUiHost::OpenUrl(LPCSTR address)
{
    Event event;
    event.kind = Event::Url;
    event.text = address ? address : "";
    event.result = IDOK;
    m_events.push_back(event);
    return TRUE;
}
