#include "document/BMP_Doc.h"

#include "pict/PackedBmp.h"

#include <cstring>

IMPLEMENT_DYNCREATE(CBMP_Doc, CDocument)

CBMP_Doc::CBMP_Doc()
    : m_nMem(0),
      m_nFileSize(0),
      m_dwType(0),
      m_hMem{nullptr, nullptr},
      m_dwMemSize{0, 0},
      m_nWidth(0),
      m_nHeight(0),
      m_nBitCount(0),
      m_nPlanes(0),
      m_nColors(0),
      m_bMacBinary(0),
      m_bWebCache(0),
      m_bJPEG(0),
      m_bGIF(0),
      m_nPictVersion(0),
      m_nDataSize(0),
      m_nDataOffset(0),
      m_pPictOp(nullptr)
{
    std::memset(m_Head, 0, sizeof(m_Head));
}

CBMP_Doc::~CBMP_Doc()
{
    for (HGLOBAL& hMem : m_hMem) {
        if (hMem)
            GlobalFree(hMem);
    }
}

BOOL CBMP_Doc::IsModified()
{
    return CDocument::IsModified();
}

void CBMP_Doc::SetModifiedFlag(BOOL bModified)
{
    CDocument::SetModifiedFlag(bModified);
}

BOOL CBMP_Doc::OnNewDocument()
{
    return CDocument::OnNewDocument();
}

int32_t CBMP_Doc::CalcRowBytes() const
{
    return CalcDibStride(m_nWidth, m_nBitCount);
}

int32_t CBMP_Doc::CalcDibSize() const
{
    return CalcPackedBmpSize(m_nWidth, m_nHeight, m_nBitCount);
}
