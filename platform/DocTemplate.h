#pragma once
// Document templates: which document, frame and view classes make a window, and the
// resource number of its menu, icon and document string.

#include "platform/CmdTarget.h"
#include "platform/String.h"

#include <vector>

class CDocument;
class CFrameWnd;

class CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)

public:
    // Fields of the document string, '\n'-separated in this order.
    enum DocStringIndex {
        windowTitle,
        docName,          // new documents are titled docName1, docName2, ...
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName,
    };

    CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
                 const CRuntimeClass* pViewClass);
    ~CDocTemplate() override;

    // FALSE, with rString empty, when the field is missing or empty.
    virtual BOOL GetDocString(CString& rString, DocStringIndex index) const;

    virtual CDocument* CreateNewDocument();
    // A frame with a view on pDoc; pOther is the frame being copied, or null.
    virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
    virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);

    // Null path: a new document titled docNameN. Otherwise the file, opened by the document's
    // OnOpenDocument; a path already open activates its window. Null when it fails, with no
    // window left.
    virtual CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
    virtual void AddDocument(CDocument* pDoc);
    virtual void RemoveDocument(CDocument* pDoc);
    const std::vector<CDocument*>& GetDocuments() const { return m_docs; }
    // The open document at this path (compared case-blind, as file names were), or null.
    CDocument* FindOpenDocument(LPCSTR lpszPathName) const;
    void CloseAllDocuments();

    UINT m_nIDResource;
    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;

protected:
    CString m_strDocStrings;
    std::vector<CDocument*> m_docs;
};

class CMultiDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CMultiDocTemplate)

public:
    CMultiDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
                      const CRuntimeClass* pViewClass);

    CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    void SetDefaultTitle(CDocument* pDoc);

    UINT m_nUntitledCount = 0;   // new documents made so far
};
