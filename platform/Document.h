#pragma once
// CDocument: the data behind one or more views. The path name, the title, the views and
// the standard open and save procedures join it with the rest of the framework.

#include "platform/CmdTarget.h"

class CArchive;

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)

public:
    CDocument() = default;
    ~CDocument() override = default;

    virtual BOOL IsModified();
    virtual void SetModifiedFlag(BOOL bModified = TRUE);

    // Empties the document for reuse; the framework's own version has nothing to free.
    virtual void DeleteContents();
    // Prepares the document as a new, empty one: DeleteContents, then unmodified.
    virtual BOOL OnNewDocument();
    // Loads or stores the document's data; the framework's own version does neither.
    virtual void Serialize(CArchive& ar);

protected:
    BOOL m_bModified = FALSE;
};
