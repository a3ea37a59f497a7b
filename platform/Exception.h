#pragma once
// CException: the base of the framework's exceptions. They are thrown as pointers to heap
// objects (throw new CFileException(...)); whoever catches one releases it with Delete().

#include "platform/Object.h"

class CException : public CObject {
    DECLARE_DYNAMIC(CException)

public:
    // Writes a zero-terminated description into lpszError, cut to nMaxError bytes.
    // FALSE when the exception has no description.
    virtual BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr);
    // Releases an exception that was thrown as a pointer.
    void Delete();

protected:
    CException() = default;
};
