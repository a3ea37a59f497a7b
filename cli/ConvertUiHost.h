#pragma once
// The converter's UI host: the console host, answering save dialogs for it. A save dialog
// is answered with the target of the conversion in progress or, for an extraction, with
// the proposed name in the output folder. Unless existing files may be replaced, the
// answer first claims its name by creating the file, empty, so that neither an earlier
// file nor another worker's output is ever touched.

#include "platform/ConsoleUiHost.h"

#include <cstdio>
#include <string>

class CConvertUiHost : public CConsoleUiHost {
public:
    CConvertUiHost(std::FILE* stream, bool bReplace);

    // The folder that proposed names are placed in (absolute).
    void SetOutputFolder(const std::string& folder) { m_strFolder = folder; }
    // The path that the next save dialog answers with; empty: the proposed name.
    void SetSaveTarget(const std::string& path) { m_strTarget = path; }
    // The file being converted, which is never chosen as a target; nor is anything but a
    // regular file.
    void SetInputFile(const std::string& path) { m_strInput = path; }

    BOOL RunFileDialog(const UiFileDialogRequest& request, std::string& path) override;

    // The last save dialog: the path it answered with (empty when none was asked for, or
    // it was refused), and the path it refused because a file is there.
    const std::string& ChosenPath() const { return m_strChosen; }
    const std::string& RefusedPath() const { return m_strRefused; }
    // A claimed target into which nothing was written is removed again.
    void ReleaseClaim();
    // The claimed target now holds the output.
    void KeepClaim();
    ~CConvertUiHost() override;

private:
    bool IsInputFile(const std::string& path) const;

    bool m_bReplace;
    std::string m_strFolder;
    std::string m_strTarget;
    std::string m_strInput;
    std::string m_strChosen;
    std::string m_strRefused;
    bool m_bClaimed = false;
};

// Signals that end the process remove a claimed target that is still empty, so that a run
// that was interrupted leaves no empty output for the next run to take for an existing one.
void InstallClaimCleanup();
