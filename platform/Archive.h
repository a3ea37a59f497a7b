#pragma once
// CArchive: a document's view of the file it is loaded from or stored to. The program
// reads and writes through the file itself (GetFile), so the archive keeps no buffer of
// its own; the buffer size and buffer are accepted and not used.

#include "platform/File.h"

class CDocument;

class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    ~CArchive();   // detaches from the file, which stays open

    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) ? TRUE : FALSE; }
    BOOL IsStoring() const { return (m_nMode & load) ? FALSE : TRUE; }
    // The file, null once the archive is closed.
    CFile* GetFile() const { return m_pFile; }

    // Detaches from the file, leaving it open; Abort does the same on the failure path.
    void Close();
    void Abort();

    CDocument* m_pDocument = nullptr;

private:
    CFile* m_pFile;
    UINT m_nMode;
};
