// The options of the folder form (see folder_mode.h) and how the command
// line is told apart from the single-file form.
#pragma once

#include <string>

namespace pellwick {

struct FolderOptions {
    bool onlyCompressed = false; // --only-compressed: skip files that are not "PK01"
    bool force = false;          // --force: replace existing output files
    bool skipExisting = false;   // --skip-existing: leave existing output files as they are
    bool progressLines = false;  // --progress-lines: one line per finished file
    bool stopOnInput = false;    // --stop-on-input: "stop" or the end of stdin stops the run
    unsigned jobs = 0;           // --jobs N: worker threads, 0 for one per core
    std::string inDir;
    std::string outDir;
};

// True when the arguments ask for the folder form: the first one is one of
// its options ("-r", "--force", "--", ...), or it starts with "-" and more
// than two arguments follow the program name. Two arguments of which the
// first is no option of the folder form ("-x", "in.pk") are the single-file
// form, so "pellwick -r mod" (the output folder forgotten) is a usage error
// rather than an attempt to decode a file named "-r" (which "./-r" names).
bool IsFolderCommand(int argc, const char* const argv[]);

// Reads the folder form's arguments; false with the problem in `problem`.
bool ParseFolderOptions(int argc, const char* const argv[], FolderOptions& options,
                        std::string& problem);

} // namespace pellwick
