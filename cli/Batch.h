#pragma once
// A run over many files: the walk of the arguments, the workers that convert whole files
// (one process each), the report of every file in argument order, the progress line and
// the summary.

#include "cli/Convert.h"

#include <string>
#include <vector>

struct BatchOptions {
    ConvertOptions convert;
    std::string outputFolder;   // empty: beside each input
    bool bRecursive = false;
    bool bInfo = false;
    bool bQuiet = false;
    int nJobs = 1;
};

// One input and the folder its output goes to.
struct BatchFile {
    std::string path;     // absolute
    std::string folder;   // absolute
};

// Collects the files that the arguments name; folders are walked with bRecursive, in name
// order. An argument that names nothing usable is reported and counted in `failures`.
std::vector<BatchFile> CollectFiles(const std::vector<std::string>& arguments, const BatchOptions& options,
                                    int& failures);

// Converts (or describes) every file; the exit status: 0 when every file was handled, 1
// when any failed (`failures` counts those already failed before the run).
int RunBatch(const std::vector<BatchFile>& files, const BatchOptions& options, int failures);
