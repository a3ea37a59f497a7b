#pragma once
// CBMP_Doc: one file's bytes and what identification learned about them.

#include "platform/Framework.h"

#include <cstdint>

class CBMP_Doc : public CDocument {
    DECLARE_DYNCREATE(CBMP_Doc)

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

    BOOL IsModified() override;
    void SetModifiedFlag(BOOL bModified = TRUE) override;
    BOOL OnNewDocument() override;

    // Row length and total size of the packed BMP image of the picture; the size is -1
    // when it does not fit a signed 32-bit count.
    int32_t CalcRowBytes() const;
    int32_t CalcDibSize() const;
};
