#include "platform/Archive.h"

CArchive::CArchive(CFile* pFile, UINT nMode, int, void*) : m_pFile(pFile), m_nMode(nMode)
{
}

CArchive::~CArchive()
{
    m_pFile = nullptr;
}

void CArchive::Close()
{
    m_pFile = nullptr;
}

void CArchive::Abort()
{
    m_pFile = nullptr;
}
