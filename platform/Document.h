#pragma once
// CDocument: the data behind one or more views. The path name, the title, the views and
// the standard open and save procedures join it with the rest of the framework.

#include "platform/CmdTarget.h"
#include "platform/String.h"

#include <vector>

class CArchive;
class CDocTemplate;
class CException;
class CFile;
class CFileException;
class CView;

typedef intptr_t LPARAM;
typedef struct POSITION__* POSITION;

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)

public:
    CDocument();
    ~CDocument() override;

    virtual BOOL IsModified();
    virtual void SetModifiedFlag(BOOL bModified = TRUE);

    const CString& GetTitle() const { return m_strTitle; }
    // Also retitles the document's frames.
    virtual void SetTitle(LPCSTR lpszTitle);
    const CString& GetPathName() const { return m_strPathName; }
    // Made absolute; the title becomes the path's file name; with bAddToMRU the path joins
    // the application's recent-file list.
    virtual void SetPathName(LPCSTR lpszPathName, BOOL bAddToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    // Empties the document for reuse; the framework's own version has nothing to free.
    virtual void DeleteContents();
    // Prepares the document as a new, empty one: DeleteContents, then unmodified.
    virtual BOOL OnNewDocument();
    // Loads the file at lpszPathName through Serialize; FALSE, reported, when it fails.
    virtual BOOL OnOpenDocument(LPCSTR lpszPathName);
    // Writes the document to lpszPathName through Serialize; FALSE, reported, when it fails.
    virtual BOOL OnSaveDocument(LPCSTR lpszPathName);
    // Closes every window on the document, then deletes it when it deletes itself.
    virtual void OnCloseDocument();
    // Before a modified document closes: asks whether to save it (prompt 61699), and saves
    // on Yes. FALSE when the user cancelled or the save failed.
    virtual BOOL SaveModified();
    // Save As: the save dialog proposing the path name, then OnSaveDocument, then the new
    // path name. FALSE when cancelled or not saved.
    virtual BOOL DoSave(LPCSTR lpszPathName, BOOL bReplace = TRUE);

    // The open file, or null with the reason in *pError.
    virtual CFile* GetFile(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError);
    // Closes (bAbort: abandons) and deletes a file from GetFile.
    virtual void ReleaseFile(CFile* pFile, BOOL bAbort);
    // Tells the user that loading (or saving, bSaving) lpszPathName failed. A file
    // exception whose cause names the fault (not found, bad path, access denied, sharing or
    // lock violation, disk or folder full) shows its own message; anything else prompt
    // nIDPDefault with the path for %1.
    virtual void ReportSaveLoadException(LPCSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault);
    // Loads or stores the document's data; the framework's own version does neither.
    virtual void Serialize(CArchive& ar);

    // Views, in the order they joined.
    POSITION GetFirstViewPosition() const;
    CView* GetNextView(POSITION& rPosition) const;
    const std::vector<CView*>& GetViews() const { return m_views; }
    void AddView(CView* pView);
    void RemoveView(CView* pView);
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);
    // Numbers the frames on the document (":1", ":2") when there is more than one.
    virtual void UpdateFrameCounts();

    // Routes to this document's table.
    BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI, BOOL bQuery = FALSE) override;

    void OnFileClose();
    void OnFileSaveAs();

    BOOL m_bAutoDelete = TRUE;   // deleted when its last view goes
    CDocTemplate* m_pDocTemplate = nullptr;

    DECLARE_MESSAGE_MAP()

protected:
    virtual void OnChangedViewList();

    BOOL m_bModified = FALSE;
    CString m_strTitle;
    CString m_strPathName;
    std::vector<CView*> m_views;
};

// How a document reaches its windows; the window half fills these in.
struct CDocumentWindowHooks {
    void (*pfnDestroyViewFrame)(CView* pView);          // destroys the frame around the view
    void (*pfnUpdateFrameCounts)(CDocument* pDoc);      // numbers and retitles its frames
    void (*pfnAddToRecentFileList)(LPCSTR lpszPathName);
    void (*pfnRemoveDocument)(CDocTemplate* pTemplate, CDocument* pDoc);
};
void AfxSetDocumentWindowHooks(const CDocumentWindowHooks* pHooks);
