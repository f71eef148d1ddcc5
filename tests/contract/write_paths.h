// The write paths the contract suite checks, each as a small factory: how
// to lay out its input and target in a folder, its command line, the bytes
// a success must leave, and the exit statuses its program documents. The
// cases of the suite are written once against this interface.
#pragma once

#include "process.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace contract {

// The exit statuses a path's program documents (in its --help).
struct Statuses {
    int success = 0;
    int refused = -1;      // a read-only target, a target another run of ours holds
    int writeFailure = -1; // a write, flush or close that failed (disk full, EFBIG, EIO)
    int interrupted = -1;  // SIGINT, SIGTERM, SIGHUP
};

// One file the run writes.
struct Target {
    std::string name;                    // relative to the run's folder
    std::optional<std::string> oldBytes; // nullopt: the file does not exist before the run
    std::function<bool(const std::string&)> isNew; // true for the bytes a success leaves
    std::size_t newSize = 0;                       // the length of those bytes
};

// One run laid out in a folder.
struct Layout {
    Command command;
    std::vector<Target> targets;
    std::map<std::string, std::string> keep; // inputs: relative name -> bytes, never changed
    std::vector<std::string> byproducts;     // fixed-name working files the run may leave
    // Folders of the program's working files (the studio's per-user data
    // folder, kept under the run's folder as `.work`); a run must leave
    // nothing of its own there.
    std::vector<std::filesystem::path> workingFolders;
};

enum class Size {
    Small, // tens of KiB: quick runs
    Large  // a few MiB: a run long enough to be interrupted in the middle
};

struct Options {
    Size size = Size::Small;
    std::string targetName; // the first target's name; empty for the path's own
    int files = 3;          // folder runs: how many inputs
    std::uint64_t seed = 1;
};

inline Options Large() {
    Options o;
    o.size = Size::Large;
    return o;
}
inline Options Named(const std::string& name) {
    Options o;
    o.targetName = name;
    return o;
}
inline Options Many(int files) {
    Options o;
    o.files = files;
    return o;
}

struct WritePath {
    std::string name;      // a CTest-friendly name: "PellwickReplace"
    std::string program;   // the built program whose --help documents `status`
    bool replaces = false; // the targets exist before the run
    Statuses status;
    // What the program's --help says about its statuses and hard links; every
    // phrase must appear in it.
    std::vector<std::string> helpPhrases;
    // The ending of the program's own temporary files (".pellwick-part").
    std::string marker;
    // True for a name of the program's own temporary files, made by the
    // process `pid` (its marker and the process id).
    std::function<bool(const std::string& name, int pid)> ownTemporary;
    // Lays out the inputs and, for `replaces`, the old targets in `folder`.
    std::function<Layout(const std::filesystem::path& folder, const Options&)> layOut;
    // The fixed names of those working files (a failure may name one).
    std::vector<std::string> workingNames;
};

// Every write path of the three programs: console fronts and the drivers
// that run the windows' core write paths.
const std::vector<WritePath>& AllWritePaths();
// Those whose targets exist before the run.
std::vector<WritePath> ReplacingWritePaths();
const WritePath& FindWritePath(const std::string& name);

// A program of the build: $BIN_DIR/NAME; the drivers live beside the tests.
std::filesystem::path Program(const std::string& name);

} // namespace contract
