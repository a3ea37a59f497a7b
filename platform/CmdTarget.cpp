#include "platform/CmdTarget.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace {

PFN_WAITCURSOR g_pfnWaitCursor = nullptr;

} // namespace

void AfxSetWaitCursorHandler(PFN_WAITCURSOR pfnWaitCursor)
{
    g_pfnWaitCursor = pfnWaitCursor;
}

void CCmdTarget::BeginWaitCursor()
{
    if (g_pfnWaitCursor)
        g_pfnWaitCursor(TRUE);
}

void CCmdTarget::EndWaitCursor()
{
    if (g_pfnWaitCursor)
        g_pfnWaitCursor(FALSE);
}

CWaitCursor::CWaitCursor()
{
    if (g_pfnWaitCursor)
        g_pfnWaitCursor(TRUE);
}

CWaitCursor::~CWaitCursor()
{
    if (g_pfnWaitCursor)
        g_pfnWaitCursor(FALSE);
}

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{AFX_ENTRY_END, 0, 0, nullptr, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

BOOL CCmdTarget::DispatchOwnCmdMsg(UINT nID, CCmdUI* pCmdUI, BOOL bQuery)
{
    BOOL update = pCmdUI && !bQuery;
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nKind != AFX_ENTRY_END; ++entry) {
            if (nID < entry->nID || nID > entry->nLastID)
                continue;
            BOOL isUpdate = entry->nKind == AFX_ENTRY_UPDATE || entry->nKind == AFX_ENTRY_UPDATE_RANGE;
            if (isUpdate != update)
                continue;
            if (bQuery)
                return TRUE;
            if (entry->nKind == AFX_ENTRY_UPDATE || entry->nKind == AFX_ENTRY_UPDATE_RANGE)
                (this->*entry->pfnUpdate)(pCmdUI);
            else if (entry->nKind == AFX_ENTRY_COMMAND_RANGE)
                (this->*entry->pfnCommandRange)(nID);
            else
                (this->*entry->pfnCommand)();
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, CCmdUI* pCmdUI, BOOL bQuery)
{
    return DispatchOwnCmdMsg(nID, pCmdUI, bQuery);
}

void CCmdUI::Enable(BOOL bOn)
{
    m_bEnabled = bOn ? TRUE : FALSE;
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck)
{
    m_nCheck = nCheck;
}

void CCmdUI::SetText(LPCSTR)
{
}

BOOL CCmdUI::SetMenuItems(const CString*, UINT)
{
    return FALSE;
}

void CCmdUI::DoUpdate(CCmdTarget* pTarget)
{
    if (!pTarget) {
        Enable(FALSE);
        return;
    }
    m_bEnableChanged = FALSE;
    if (pTarget->OnCmdMsg(m_nID, this, FALSE))
        return;
    Enable(pTarget->OnCmdMsg(m_nID, this, TRUE));
}
