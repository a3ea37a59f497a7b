#pragma once
// The program's resources as plain tables: menus, accelerators, strings, dialog templates
// and icons. The program fills them (res/) and registers them once before start-up; the
// framework looks them up by resource number.

#include "platform/String.h"
#include "platform/Types.h"

// Menu item flags.
enum : UINT {
    MF_STRING = 0x0000,
    MF_GRAYED = 0x0001,      // shown dimmed and not selectable
    MF_DISABLED = 0x0002,    // not selectable
    MF_POPUP = 0x0010,       // opens pPopup
    MF_SEPARATOR = 0x0800,
};

// One menu item. A level of a menu is an array ending with an all-zero item. Text is UTF-8:
// '&' marks the mnemonic ("&&" a plain ampersand), the text after '\t' is shown as the
// item's shortcut.
struct MENUITEMRES {
    LPCSTR lpszText;
    UINT nID;                      // command number; 0 for popups and separators
    UINT nFlags;
    const MENUITEMRES* pPopup;     // MF_POPUP only
};

struct MENURES {
    UINT nID;
    const MENUITEMRES* pItems;     // the menu bar's popups
};

// Accelerator flags; keys are virtual keys.
enum : BYTE {
    FVIRTKEY = 0x01,
    FSHIFT = 0x04,
    FCONTROL = 0x08,
    FALT = 0x10,
};

// Virtual keys other than the letters and digits, which are their upper-case ASCII codes.
enum : WORD {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_F1 = 0x70,   // VK_F1 + n - 1 is Fn, up to F12
};

struct ACCEL {
    BYTE fVirt;    // FVIRTKEY with FSHIFT, FCONTROL, FALT
    WORD key;
    WORD cmd;
};

struct ACCELTABLERES {
    UINT nID;
    const ACCEL* pEntries;
    UINT nCount;
};

struct STRINGRES {
    UINT nID;
    LPCSTR lpszText;
};

// Dialog controls, by the window class the original template names.
enum DLGITEMKIND : UINT {
    DLGITEM_STATIC,        // text
    DLGITEM_ICON,          // icon of resource nIcon
    DLGITEM_PUSHBUTTON,
    DLGITEM_DEFPUSHBUTTON,
    DLGITEM_GROUPBOX,
};

// Dialog items' styles that change what a control shows.
enum : DWORD {
    SS_NOPREFIX = 0x0080,   // '&' in a static text is shown as it stands
};

// Coordinates and sizes are in dialog units of the dialog's font.
struct DLGITEMRES {
    UINT nKind;        // DLGITEMKIND
    UINT nID;          // IDOK, IDCANCEL, or the control's own number; -1 as UINT for statics
    LPCSTR lpszText;
    DWORD dwStyle;
    short x, y, cx, cy;
    UINT nIcon;        // DLGITEM_ICON only
};

struct DLGRES {
    UINT nID;
    LPCSTR lpszCaption;
    short x, y, cx, cy;
    LPCSTR lpszFaceName;
    WORD wPointSize;
    const DLGITEMRES* pItems;
    UINT nCount;
};

// An icon group as the bytes of an .ico file.
struct ICONRES {
    UINT nID;
    const BYTE* pData;
    DWORD dwSize;
};

struct RESOURCE_TABLES {
    const MENURES* pMenus;
    UINT nMenus;
    const ACCELTABLERES* pAccelTables;
    UINT nAccelTables;
    const STRINGRES* pStrings;
    UINT nStrings;
    const DLGRES* pDialogs;
    UINT nDialogs;
    const ICONRES* pIcons;
    UINT nIcons;
};

// Makes pTables the program's resources. The tables must outlive every use; null removes
// them. Only one set is registered at a time.
void AfxRegisterResources(const RESOURCE_TABLES* pTables);

// Lookups by resource number; null when the number has no resource of that kind.
const MENUITEMRES* AfxFindMenu(UINT nID);
const ACCELTABLERES* AfxFindAccelTable(UINT nID);
LPCSTR AfxFindString(UINT nID);
const DLGRES* AfxFindDialog(UINT nID);
const ICONRES* AfxFindIcon(UINT nID);

// The string nID from the program's table, else the framework's own text of that number
// (FrameworkStrings.h); the empty string with FALSE when neither has one.
BOOL AfxLoadString(UINT nID, CString& rString);
