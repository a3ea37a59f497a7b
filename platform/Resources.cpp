#include "platform/Resources.h"

#include "platform/FrameworkStrings.h"

namespace {

const RESOURCE_TABLES* g_pResources = nullptr;

template <typename T>
const T* FindByID(const T* table, UINT count, UINT nID)
{
    if (!table)
        return nullptr;
    for (UINT i = 0; i < count; ++i) {
        if (table[i].nID == nID)
            return &table[i];
    }
    return nullptr;
}

} // namespace

void AfxRegisterResources(const RESOURCE_TABLES* pTables)
{
    g_pResources = pTables;
}

const MENUITEMRES* AfxFindMenu(UINT nID)
{
    if (!g_pResources)
        return nullptr;
    const MENURES* menu = FindByID(g_pResources->pMenus, g_pResources->nMenus, nID);
    return menu ? menu->pItems : nullptr;
}

const ACCELTABLERES* AfxFindAccelTable(UINT nID)
{
    if (!g_pResources)
        return nullptr;
    return FindByID(g_pResources->pAccelTables, g_pResources->nAccelTables, nID);
}

LPCSTR AfxFindString(UINT nID)
{
    if (!g_pResources)
        return nullptr;
    const STRINGRES* row = FindByID(g_pResources->pStrings, g_pResources->nStrings, nID);
    return row ? row->lpszText : nullptr;
}

const DLGRES* AfxFindDialog(UINT nID)
{
    if (!g_pResources)
        return nullptr;
    return FindByID(g_pResources->pDialogs, g_pResources->nDialogs, nID);
}

const ICONRES* AfxFindIcon(UINT nID)
{
    if (!g_pResources)
        return nullptr;
    return FindByID(g_pResources->pIcons, g_pResources->nIcons, nID);
}

BOOL AfxLoadString(UINT nID, CString& rString)
{
    LPCSTR text = AfxFindString(nID);
    if (!text)
        text = AfxFindFrameworkString(nID);
    rString = text;
    return text ? TRUE : FALSE;
}
