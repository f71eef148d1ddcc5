// Starting a built program from a test, the way a shell does: by its path,
// with an argument list, in a given folder, standard input from the null
// device, standard output and error collected. On Windows through
// CreateProcessW with a command line quoted for the C runtime's splitting
// (so arguments arrive exactly, in UTF-16); elsewhere through fork and exec.
//
// Arguments and collected texts are UTF-8. Windows console programs write
// their lines with CR LF; the texts come back with LF, and `lineEndsOk` says
// whether every line feed had its CR there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

struct ProgramRun {
    bool started = false; // false: `failure` says why
    std::string failure;
    int status = -1;  // exit status
    int signal = 0;   // the signal that ended the program (not on Windows), 0 if it exited
    std::string out;  // standard output
    std::string err;  // standard error
    long peakKiB = 0; // peak resident memory of the program, 0 when not known
    bool lineEndsOk = true;
};

// `name` in the folder of the built programs ($BIN_DIR, set by CTest), with
// ".exe" on Windows. Empty when BIN_DIR is not set.
std::filesystem::path BuiltProgram(const std::string& name);

ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& folder);

#ifdef _WIN32
// The same with the arguments as typed after the program's name at a
// Command Prompt (`typed`, UTF-8), split by the program's C runtime as it
// splits them there.
ProgramRun RunCommandLine(const std::filesystem::path& program, const std::string& typed,
                          const std::filesystem::path& folder);
#endif

} // namespace test_support
