#pragma once
// CBMP_Doc: one file's bytes and what identification learned about them.

#include "platform/Framework.h"

#include <cstdint>

class CBMP_Doc : public CDocument {
    DECLARE_DYNCREATE(CBMP_Doc)
    DECLARE_MESSAGE_MAP()

public:
    CBMP_Doc();
    ~CBMP_Doc() override;

    int16_t m_nMem;           // slot of m_hMem that holds the file; always 0
    DWORD m_nFileSize;        // length of the file
    DWORD m_dwType;           // four-character type code, 0 while unidentified
    HGLOBAL m_hMem[2];        // movable block with the whole file, or null
    DWORD m_dwMemSize[2];     // size of the block in the matching slot
    BYTE m_Head[2560];        // the file's first bytes, zero past its end
    WORD m_nWidth;
    WORD m_nHeight;
    int16_t m_nBitCount;
    int16_t m_nPlanes;        // BMP only
    int16_t m_nColors;        // BMP only: colour-table entries, 0 without a table
    BYTE m_bMacBinary;        // the picture data sits inside a wrapper
    BYTE m_bWebCache;         // the file begins with an HTTP response header
    BYTE m_bJPEG;
    BYTE m_bGIF;
    BYTE m_nPictVersion;      // 1 or 2; 0 when not PICT
    CString m_strFile;        // name given by the open command; empty in framework documents
    DWORD m_nDataSize;        // length of the picture data
    DWORD m_nDataOffset;      // where the picture data begins in the file
    const BYTE* m_pPictOp;    // what the opcode walker found in the picture data, or null

    // Loads the whole file into slot m_nMem, identifying it first when m_dwType is 0;
    // stores the file as it was, without its wrapper, or converted to BMP.
    void Serialize(CArchive& ar) override;
    BOOL IsModified() override;
    void SetModifiedFlag(BOOL bModified = TRUE) override;
    BOOL OnNewDocument() override;
    // A path ending in ":p" names a PICT file: it is identified as such, silently, and
    // opened without the marker.
    BOOL OnOpenDocument(LPCSTR lpszPathName) override;
    // A save that writes nothing is abandoned: FALSE, the target and the name unchanged.
    BOOL OnSaveDocument(LPCSTR lpszPathName) override;

    // Asks whether to remove the wrapper. Yes writes count bytes of the block from start
    // on (a negative start puts -start zero bytes in front of the block's first bytes), No
    // the total bytes of the block, Cancel nothing.
    void StripMacBinaryHeader(CFile* file, BYTE* block, int32_t start, DWORD count, DWORD total);

    // Row length and total size of the packed BMP image of the picture; the size is -1
    // when it does not fit a signed 32-bit count.
    int32_t CalcRowBytes() const;
    int32_t CalcDibSize() const;

    // Read PICT (32771) runs the application's command; the invert command (32772) reaches
    // the view first, so its entry here never acts.
    void OnReadPict();
    void OnInvert();

private:
    void LoadFile(CFile* file);
    void StoreFile(CFile* file);
    void StorePict(CFile* file, BYTE* block, const CString& target);
    void StoreAsBmp(CFile* file, const BYTE* picture);
    // Writes count bytes at pos and flushes; a store that never gets here wrote nothing.
    void WriteAt(CFile* file, LONG pos, const BYTE* bytes, DWORD count);

    BOOL m_bStored = FALSE;   // the save in progress wrote bytes
};
