#pragma once
// CDialog: a modal dialog built from a dialog template of the resources. DoModal runs it
// through the UI host; OK, Esc and the close box end it.

#include "platform/Wnd.h"

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
    DECLARE_MESSAGE_MAP()

public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // IDOK, IDCANCEL or what EndDialog was given; -1 when the template is missing.
    virtual int DoModal();
    // Called once the controls exist, before the dialog shows.
    virtual BOOL OnInitDialog();
    virtual void OnOK();       // IDOK: ends the dialog with IDOK
    virtual void OnCancel();   // IDCANCEL, Esc, the close box: ends it with IDCANCEL
    void EndDialog(int nResult);

    UINT m_nIDHelp;
    CWnd* m_pParentWnd;
    int m_nModalResult = -1;
};
