// Identification of a whole file, both doors, with every extraction accepted and its save
// dialog cancelled, so that the content check and the copy run as well.

#include "document/BMP_Doc.h"
#include "identify/Identify.h"
#include "platform/File.h"
#include "platform/Memory.h"
#include "platform/ScriptedUiHost.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

CScriptedUiHost g_host;

char g_path[] = "/tmp/pelmora-identify-fuzz-XXXXXX";

void RemoveInput()
{
    unlink(g_path);
}

// The input as a file: identification opens files by name.
const char* InputPath(const uint8_t* data, size_t size)
{
    static int fd = [] {
        int created = mkstemp(g_path);
        std::atexit(RemoveInput);
        return created;
    }();
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        abort();
    return g_path;
}

void ExpectQuestions()
{
    g_host.Clear();
    g_host.QueueAnswer(IDOK);
    g_host.QueueFileCancel();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AfxSetUiHost(&g_host);
    const char* path = InputPath(data, size);
    for (int32_t showMessages : {FALSE, TRUE}) {
        CBMP_Doc doc;
        doc.m_strFile = path;
        CFile file(path, CFile::modeRead);
        ExpectQuestions();
        IdentifyFile(&file, &doc, showMessages);
    }
    CBMP_Doc doc;
    doc.m_strFile = path;
    ExpectQuestions();
    if (IdentifyPictFile(doc.m_strFile, &doc, TRUE) != PICT_FILE_NONE) {
        doc.m_hMem[doc.m_nMem] = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, doc.m_nFileSize);
        if (doc.m_hMem[doc.m_nMem])
            CheckPictContent(&doc);
    }
    return 0;
}
