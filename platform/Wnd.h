#pragma once
// CWnd: a window of the framework. Every window is a Qt widget underneath; m_hWnd names it
// and is null while the window does not exist.

#include "platform/CmdTarget.h"
#include "platform/Rect.h"
#include "platform/String.h"

struct HWND__;
typedef HWND__* HWND;

class CFrameWnd;

// Window styles the program passes; the rest of the original set has no effect here.
enum : DWORD {
    WS_OVERLAPPED = 0x00000000,
    WS_MAXIMIZEBOX = 0x00010000,
    WS_MINIMIZEBOX = 0x00020000,
    WS_THICKFRAME = 0x00040000,
    WS_SYSMENU = 0x00080000,
    WS_CAPTION = 0x00C00000,
    WS_VISIBLE = 0x10000000,
    WS_OVERLAPPEDWINDOW = 0x00CF0000,
    FWS_ADDTOTITLE = 0x00008000,   // the frame's title shows the active document's
};

// Show states, as ShowWindow and m_nCmdShow take them.
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_RESTORE = 9,
};

struct CREATESTRUCT {
    LPCSTR lpszName;
    DWORD style;
    int x, y, cx, cy;   // cx or cy of 0: the framework's default size
};

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)

public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd = nullptr;

    // The window's own client area, with its origin at (0, 0).
    void GetClientRect(LPRECT lpRect) const;
    // The whole window, frame included, in screen coordinates.
    void GetWindowRect(LPRECT lpRect) const;
    // The window this one lies in: for a child frame the main frame's MDI client area.
    CWnd* GetParent() const;
    // The frame around this window (a view's child frame), or null.
    CFrameWnd* GetParentFrame() const;

    // Position in the parent's client coordinates (screen coordinates for a main window),
    // size including the frame.
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    // Returns whether the window was visible before.
    BOOL ShowWindow(int nCmdShow);
    // Paints what is invalid now, instead of at the next turn of the message loop.
    void UpdateWindow();
    void Invalidate(BOOL bErase = TRUE);
    BOOL IsWindowVisible() const;

    void SetWindowText(LPCSTR lpszString);
    void GetWindowText(CString& rString) const;

    // Destroys the Qt widget, then calls PostNcDestroy (where frames and views delete
    // themselves).
    virtual BOOL DestroyWindow();
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);

    // The framework object of a window, or null.
    static CWnd* FromHandle(HWND hWnd);

    // Gives the window its widget, or takes it away (the framework's own classes only).
    void AttachHandle(HWND hWnd);
    HWND DetachHandle();

protected:
    virtual void PostNcDestroy();
};
