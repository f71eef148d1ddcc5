// The fixed texts both forms of the command line print.
#pragma once

namespace pellwick {

// Adjacent literals join into one string, so each line needs its own "\n"; the last one makes the
// empty line that closes the banner.
inline constexpr const char* kBanner = "Sorbex v0.4\n"
                                       "Dunmarrow(r) file de-compressor\n"
                                       "Unpacks the game's PK01 files (implode streams).\n"
                                       "Part of the Dunmarrow modding toolkit.\n"
                                       "\n";
// Repeated without the brackets' meaning explained as the first line of kHelp, so a change to the
// single-file arguments belongs in both.
inline constexpr const char* kUsage = "Usage: pellwick [infile] [outfile]\n\n";
// Holds the same options as the folder form in kHelp; a new option has to be added to both. The
// short list gives one spelling each, while kHelp also names --recursive and -j.
inline constexpr const char* kFolderUsage =
    "Usage: pellwick -r [--only-compressed] [--force] [--skip-existing] [--progress-lines]\n"
    "                   [--stop-on-input] [--jobs N] INDIR OUTDIR\n\n";

// The same text as the first line of kBanner, written out a second time: a new version number has
// to go into both.
inline constexpr const char* kVersion = "Sorbex v0.4\n";
// Describes behaviour that is coded elsewhere, so the two must change together. The "stop" line is
// the one IsStopLine accepts, the signals under status 11 are those StopScope catches, and the
// question about an existing OUTFILE is asked by AskBeforeReplacing, where a small y counts as Y
// too. Scripts may test the exit numbers, so a new status should take a new number.
inline constexpr const char* kHelp =
    "Usage: pellwick [infile] [outfile]\n"
    "       pellwick -r [--only-compressed] [--force] [--skip-existing] [--progress-lines]\n"
    "                   [--stop-on-input] [--jobs N] INDIR OUTDIR\n"
    "       pellwick --help | --version\n"
    "\n"
    "The first form decodes one PK01 file into OUTFILE. OUTFILE is replaced only\n"
    "when the new file is complete and on the disk; a read-only OUTFILE is refused,\n"
    "a symbolic link is written through to its file, a pipe or device is written\n"
    "into directly. A replaced file keeps its permissions, owner and group.\n"
    "Hard links are split: the other names of a replaced file keep its old bytes.\n"
    "Two runs writing one file take turns: the second waits up to 10 s, then gives up.\n"
    "On Windows, started on a console of its own (files dropped on pellwick.exe), it\n"
    "asks before replacing an existing OUTFILE: only Y replaces it.\n"
    "\n"
    "The second form decodes every PK01 file under INDIR into the same relative\n"
    "path under OUTDIR and copies the other files unchanged.\n"
    "  -r, --recursive      the folder form\n"
    "  --only-compressed    skip the files that are not PK01 files\n"
    "  --force              replace output files that exist (never read-only ones)\n"
    "  --skip-existing      leave output files that exist as they are (reported skipped)\n"
    "  --progress-lines     one line per finished file on standard output\n"
    "  --stop-on-input      stop cleanly on a line \"stop\" or the end of standard input\n"
    "  -j, --jobs N         decode on N threads (default: one per core)\n"
    "\n"
    "Exit status: 0 done; 1 usage; 2 input unreadable; 3 not compressed;\n"
    "4 too short; 5 output names the input; 6 output cannot be opened;\n"
    "7 damaged stream (what was decoded is kept); 8 write error (the old output\n"
    "is kept); 9 folder run refused; 10 some files failed; 11 interrupted\n"
    "(Ctrl+C, SIGTERM, SIGHUP; the old output is kept, no part file is left);\n"
    "12 OUTFILE kept, as answered on the console (nothing written).\n";

} // namespace pellwick
