#include "platform/Document.h"

#include "platform/View.h"
#include "platform/WindowTestHooks.h"

namespace {

const CDocumentWindowHooks* g_pHooks = nullptr;
UINT g_nLiveDocuments = 0;

// The part of a path after its last folder separator.
CString FileNameOf(LPCSTR lpszPathName)
{
    CString path(lpszPathName);
    int slash = path.ReverseFind('/');
    int backslash = path.ReverseFind('\\');
    int cut = slash > backslash ? slash : backslash;
    return path.Mid(cut + 1);
}

} // namespace

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
    ON_COMMAND(57602, &CDocument::OnFileClose)
END_MESSAGE_MAP()

void AfxSetDocumentWindowHooks(const CDocumentWindowHooks* pHooks)
{
    g_pHooks = pHooks;
}

UINT AfxCountLiveDocuments()
{
    return g_nLiveDocuments;
}

CDocument::CDocument()
{
    ++g_nLiveDocuments;
}

CDocument::~CDocument()
{
    --g_nLiveDocuments;
    if (m_pDocTemplate && g_pHooks && g_pHooks->pfnRemoveDocument)
        g_pHooks->pfnRemoveDocument(m_pDocTemplate, this);
}

BOOL CDocument::IsModified()
{
    return m_bModified;
}

void CDocument::SetModifiedFlag(BOOL bModified)
{
    m_bModified = bModified;
}

void CDocument::SetTitle(LPCSTR lpszTitle)
{
    m_strTitle = lpszTitle;
    UpdateFrameCounts();
}

void CDocument::SetPathName(LPCSTR lpszPathName, BOOL bAddToMRU)
{
    m_strPathName = lpszPathName;
    SetTitle(FileNameOf(lpszPathName));
    if (bAddToMRU && g_pHooks && g_pHooks->pfnAddToRecentFileList)
        g_pHooks->pfnAddToRecentFileList(lpszPathName);
}

void CDocument::DeleteContents()
{
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCSTR)
{
    // FIXME: the standard open procedure, once files and archives exist
    return FALSE;
}

BOOL CDocument::OnSaveDocument(LPCSTR)
{
    // FIXME: the standard save procedure, once files and archives exist
    return FALSE;
}

void CDocument::OnCloseDocument()
{
    // Destroying the last frame would delete the document under our feet.
    BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;
    while (!m_views.empty()) {
        CView* view = m_views.front();
        if (g_pHooks && g_pHooks->pfnDestroyViewFrame)
            g_pHooks->pfnDestroyViewFrame(view);
        if (!m_views.empty() && m_views.front() == view)
            RemoveView(view);   // a view without a frame
    }
    m_bAutoDelete = autoDelete;
    DeleteContents();
    if (m_bAutoDelete)
        delete this;
}

void CDocument::Serialize(CArchive&)
{
}

POSITION CDocument::GetFirstViewPosition() const
{
    return m_views.empty() ? nullptr : reinterpret_cast<POSITION>(uintptr_t(1));
}

CView* CDocument::GetNextView(POSITION& rPosition) const
{
    size_t index = reinterpret_cast<uintptr_t>(rPosition) - 1;   // positions count from 1
    if (!rPosition || index >= m_views.size()) {
        rPosition = nullptr;
        return nullptr;
    }
    rPosition = index + 1 < m_views.size() ? reinterpret_cast<POSITION>(uintptr_t(index + 2)) : nullptr;
    return m_views[index];
}

void CDocument::AddView(CView* pView)
{
    m_views.push_back(pView);
    OnChangedViewList();
}

void CDocument::RemoveView(CView* pView)
{
    for (auto it = m_views.begin(); it != m_views.end(); ++it) {
        if (*it == pView) {
            m_views.erase(it);
            OnChangedViewList();
            return;
        }
    }
}

void CDocument::OnChangedViewList()
{
    if (m_views.empty() && m_bAutoDelete) {
        OnCloseDocument();
        return;
    }
    UpdateFrameCounts();
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    for (CView* view : m_views) {
        if (view != pSender)
            view->OnUpdate(pSender, lHint, pHint);
    }
}

void CDocument::UpdateFrameCounts()
{
    if (g_pHooks && g_pHooks->pfnUpdateFrameCounts)
        g_pHooks->pfnUpdateFrameCounts(this);
}

BOOL CDocument::OnCmdMsg(UINT nID, CCmdUI* pCmdUI, BOOL bQuery)
{
    return DispatchOwnCmdMsg(nID, pCmdUI, bQuery);
}

void CDocument::OnFileClose()
{
    OnCloseDocument();
}
