// The folder form of the command line:
//
//   pellwick -r [--only-compressed] [--force] [--progress-lines] [--stop-on-input]
//               [--jobs N] INDIR OUTDIR
//
// decodes every "PK01" file under INDIR into the same relative path under
// OUTDIR and copies every other file unchanged (or skips it with
// --only-compressed), on all cores. Before anything is written it refuses an
// OUTDIR inside INDIR (or the other way round), an output that would replace
// an input and, without --force, an output file that exists already.
//
// Each output is written into a temporary file beside its target
// ("NAME.PID.pellwick-part") and renamed over the target when complete, so a
// target is never left half written; a failed or interrupted file leaves no
// output. SIGINT and SIGTERM (Ctrl+C, Ctrl+Break and closing the console on
// Windows) stop the run after removing the temporaries being written; so
// does, with --stop-on-input, a line "stop" on standard input or its end
// (the way a window program stops it, on every system).
//
// Standard output: the banner, then with --progress-lines one line per
// finished file,
//   "progress DONE TOTAL BYTESDONE BYTESTOTAL RESULT RELPATH"
// (BYTES count input bytes; RESULT is decoded, copied, skipped or failed;
// RELPATH uses "/" and is UTF-8), then the summary: one line of counts, and
// "failed: RELPATH: REASON" for each failure. Standard error gets a progress
// line, redrawn in place, when it is a terminal, and one line per failure.
#pragma once

#include <cstdio>

namespace pellwick {

enum FolderExitStatus : int {
    // 0 (kExitOk): every file was decoded, copied or skipped.
    // 1 (kExitUsage): the arguments do not form a folder command.
    kExitFolderRefused = 9, // a refusal before anything was written (see above)
    kExitSomeFailed = 10,   // at least one file failed; the others were written
    kExitInterrupted = 11,  // stopped by a signal or a stop request; finished files stay
};

// True when the arguments ask for the folder form: more than two arguments
// and the first one is an option ("-r", "--force", ...). Two plain
// arguments are always the single-file form.
bool IsFolderCommand(int argc, const char* const argv[]);

// Runs the folder form; `out` and `err` as for RunPellwick. `errIsTerminal`
// turns the redrawn progress line on standard error on.
int RunFolderCommand(int argc, const char* const argv[], std::FILE* out, std::FILE* err,
                     bool errIsTerminal);

// The suffix of the temporary files ("pellwick-part"); a caller that had to
// kill the program removes "*.PID.pellwick-part" under OUTDIR.
inline constexpr const char* kPartSuffix = "pellwick-part";

} // namespace pellwick
