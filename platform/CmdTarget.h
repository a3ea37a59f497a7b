#pragma once
// CCmdTarget and command tables.
//
// A class that handles commands declares its table with DECLARE_MESSAGE_MAP and defines it
// in its .cpp:
//
//     BEGIN_MESSAGE_MAP(CBMP_View, CView)
//         ON_COMMAND(32772, &CBMP_View::OnInvert)
//         ON_UPDATE_COMMAND_UI(32772, &CBMP_View::OnUpdateInvert)
//     END_MESSAGE_MAP()
//
// A table is searched in its order, then the base class's table, and so on up to
// CCmdTarget's, which is empty; the first entry of the kind asked for wins. Routing between
// objects (view, document, frames, application) is OnCmdMsg's business.

#include "platform/Object.h"
#include "platform/String.h"

class CCmdTarget;
class CCmdUI;

typedef void (CCmdTarget::*AFX_PMSG)();
typedef void (CCmdTarget::*AFX_PMSG_UI)(CCmdUI*);
typedef void (CCmdTarget::*AFX_PMSG_RANGE)(UINT);

enum AfxEntryKind : UINT {
    AFX_ENTRY_END = 0,
    AFX_ENTRY_COMMAND,
    AFX_ENTRY_UPDATE,
    AFX_ENTRY_COMMAND_RANGE,   // nID to nLastID, the handler told which
    AFX_ENTRY_UPDATE_RANGE,
};

struct AFX_MSGMAP_ENTRY {
    UINT nKind;             // AfxEntryKind
    UINT nID;                       // command number, the first of a range
    UINT nLastID;                   // the last of the range; nID for single commands
    AFX_PMSG pfnCommand;            // AFX_ENTRY_COMMAND
    AFX_PMSG_UI pfnUpdate;          // AFX_ENTRY_UPDATE, AFX_ENTRY_UPDATE_RANGE
    AFX_PMSG_RANGE pfnCommandRange; // AFX_ENTRY_COMMAND_RANGE
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();   // null only for CCmdTarget's table
    const AFX_MSGMAP_ENTRY* lpEntries;      // ends with an AFX_ENTRY_END entry
};

// The state of one user-interface item (menu item, accelerator) for the command m_nID, as
// the update handlers decide it. The framework's items derive from it.
class CCmdUI {
public:
    explicit CCmdUI(UINT nID = 0) : m_nID(nID) {}
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);   // 0 clear, 1 checked
    virtual void SetText(LPCSTR lpszText);
    // Menu items only: shows count items in place of this one, numbered m_nID onwards; with
    // count 0, the item as the resource gives it. FALSE for anything but a menu item.
    virtual BOOL SetMenuItems(const CString* pTexts, UINT count);

    // Runs the update handler that routing finds for m_nID on pTarget. Without one, the item
    // is enabled when some command handler would take the command, else disabled.
    void DoUpdate(CCmdTarget* pTarget);

    UINT m_nID;
    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
    BOOL m_bEnableChanged = FALSE;   // some handler called Enable
};

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)

public:
    CCmdTarget() = default;
    ~CCmdTarget() override = default;

    // With pCmdUI null: runs the command handler for nID and returns TRUE, or returns FALSE
    // when there is none. With pCmdUI: runs the update handler instead. With bQuery set,
    // only tells whether a command handler exists and runs nothing. Frames, views and
    // documents override it to route further.
    virtual BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI, BOOL bQuery = FALSE);

    virtual const AFX_MSGMAP* GetMessageMap() const;
    static const AFX_MSGMAP* GetThisMessageMap();

    // The wait cursor, shown while at least one Begin is not yet matched by an End.
    void BeginWaitCursor();
    void EndWaitCursor();

protected:
    // This object's own tables only, no routing.
    BOOL DispatchOwnCmdMsg(UINT nID, CCmdUI* pCmdUI, BOOL bQuery);
};

// Shows the wait cursor for its lifetime.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// How the wait cursor is shown (bShow) and removed; the window half sets it. Without one
// nothing is shown.
typedef void (*PFN_WAITCURSOR)(BOOL bShow);
void AfxSetWaitCursorHandler(PFN_WAITCURSOR pfnWaitCursor);

#define DECLARE_MESSAGE_MAP()                              \
public:                                                    \
    static const AFX_MSGMAP* GetThisMessageMap();          \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                              \
    const AFX_MSGMAP* theClass::GetMessageMap() const                       \
    {                                                                       \
        return GetThisMessageMap();                                         \
    }                                                                       \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                         \
    {                                                                       \
        typedef baseClass TheBaseClass;                                     \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define ON_COMMAND(id, memberFxn) \
    {AFX_ENTRY_COMMAND, UINT(id), UINT(id), static_cast<AFX_PMSG>(memberFxn), nullptr, nullptr},

#define ON_UPDATE_COMMAND_UI(id, memberFxn) \
    {AFX_ENTRY_UPDATE, UINT(id), UINT(id), nullptr, static_cast<AFX_PMSG_UI>(memberFxn), nullptr},

// The handler takes the command number: void OnSomething(UINT nID).
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                            \
    {AFX_ENTRY_COMMAND_RANGE, UINT(id), UINT(idLast), nullptr, nullptr,                   \
     static_cast<AFX_PMSG_RANGE>(memberFxn)},

// The handler reads the command number from pCmdUI->m_nID.
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn) \
    {AFX_ENTRY_UPDATE_RANGE, UINT(id), UINT(idLast), nullptr, static_cast<AFX_PMSG_UI>(memberFxn), nullptr},

#define END_MESSAGE_MAP()                                                    \
            {AFX_ENTRY_END, 0, 0, nullptr, nullptr, nullptr}};                          \
        static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
        return &map;                                                        \
    }
