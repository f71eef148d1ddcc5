// The command line: `pellwick [infile] [outfile]` decodes one
// "PK01" container into a plain file.
//
// Standard output carries the program's fixed texts exactly; every failure also ends
// with a non-zero exit status and one line on standard error saying what
// failed (see the README).
#pragma once

#include "replace_question.h"

#include <cstdio>

namespace pellwick {

enum ExitStatus : int {
    kExitOk = 0,               // the stream decoded to its end marker, all output written
    kExitUsage = 1,            // not exactly two arguments
    kExitInputUnreadable = 2,  // the input cannot be opened or read
    kExitNotCompressed = 3,    // fewer than 4 bytes, or no "PK01" at the start
    kExitTooShort = 4,         // "PK01" but fewer than the 12 header bytes
    kExitOutputIsInput = 5,    // the output path names the input file
    kExitOutputUnopenable = 6, // the output cannot be written (read-only, a folder, ...)
    kExitDecodeFailed = 7,     // damaged or cut-short stream (decoder result 1 to 4)
    kExitWriteFailed = 8,      // the output could not be written in full; the old one stays
    // 11 (kExitInterrupted, folder_mode.h): stopped by a signal; the old output stays
    kExitOutputKept = 12, // on a console of its own, the player kept the existing output
};

// Runs the program with the given arguments (argv[0] is the program name)
// and returns its exit status. `out` gets the fixed texts, `err` the
// failure lines. On a console of its own (`console`, replace_question.h)
// an existing output is replaced only after the player's Y; elsewhere it
// is replaced without a question.
int RunPellwick(int argc, const char* const argv[], std::FILE* out, std::FILE* err,
                const OwnConsole& console = {});

} // namespace pellwick
