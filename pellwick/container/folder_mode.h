// The folder form of the command line:
//
//   pellwick -r [--only-compressed] [--force] [--skip-existing] [--progress-lines]
//               [--stop-on-input] [--jobs N] INDIR OUTDIR
//
// decodes every "PK01" file under INDIR into the same relative path under
// OUTDIR and copies every other file unchanged (or skips it with
// --only-compressed), on all cores. Before anything is written it refuses an
// OUTDIR inside INDIR (or the other way round), an output that would replace
// an input and, without --force, an output file that exists already;
// --skip-existing leaves such a file as it is and reports its input skipped.
//
// Each output is written through OutputFile (output_file.h): into a part
// file beside its target ("NAME.PID.pellwick-part"), flushed and renamed over
// the target when complete, so a target is never left half written; a failed
// or interrupted file leaves no output. SIGINT and SIGTERM (Ctrl+C,
// Ctrl+Break and closing the console on Windows) stop the run after removing
// the part files being written; so does, with --stop-on-input, a line "stop"
// on standard input or its end (stop.h).
//
// The parts: folder_options (the arguments), folder_run (listing, checks,
// the per-file pipeline, the worker threads), folder_report (progress lines
// and summary), path_identity (same file, folder inside folder), stop.
//
// Standard output: the banner, then with --progress-lines one line per
// finished file,
//   "progress DONE TOTAL BYTESDONE BYTESTOTAL RESULT RELPATH"
// (BYTES count input bytes; RESULT is decoded, copied, skipped or failed;
// RELPATH uses "/" and is UTF-8, escaped by EscapeName; the grammar of every line is in
// progress_lines.h),
// then the summary: one line of counts, and "failed: RELPATH: REASON" for
// each failure, links to folders (not followed) included. Standard error
// gets a progress line, redrawn in place, when it is a terminal, and one
// line per failure.
#pragma once

#include "folder_options.h"

#include <cstdio>

namespace pellwick {

enum FolderExitStatus : int {
    // 0 (kExitOk): every file was decoded, copied or skipped.
    // 1 (kExitUsage): the arguments do not form a folder command.
    kExitFolderRefused = 9, // a refusal before anything was written (see above)
    kExitSomeFailed = 10,   // at least one file failed; the others were written
    kExitInterrupted = 11,  // stopped by a signal or a stop request; finished files stay
};

// Runs the folder form; `out` and `err` as for RunPellwick. `errIsTerminal`
// turns the redrawn progress line on standard error on.
int RunFolderCommand(int argc, const char* const argv[], std::FILE* out, std::FILE* err,
                     bool errIsTerminal);

} // namespace pellwick
