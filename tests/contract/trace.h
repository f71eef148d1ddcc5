// What a program did to its files, read from `strace -f -y` (Linux): every
// traced call with its arguments, its result and where it began and ended in
// the trace, and the checks the contract suite makes on that record.
//
// Paths are absolute and decoded (strace prints non-ASCII bytes and a few
// others as escapes): a descriptor shows the path it had when the call was
// made ("/d/#1234 (deleted)" for a file without a name yet), a name relative
// to a folder descriptor or to the working folder is joined to that folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace contract {

struct Call {
    int tid = 0;
    std::string name;              // "renameat2", "fsync", ...
    std::vector<std::string> args; // as printed, one entry per argument
    std::string result;            // as printed after " = "
    long ret = -1;                 // the number at the start of the result
    std::string retPath;           // for a call that returned a descriptor: its path
    std::size_t begin = 0;         // the line that started the call
    std::size_t end = 0;           // the line that finished it
};

struct Trace {
    std::vector<Call> calls;
    int mainPid = 0;               // the first process of the trace
    std::optional<int> exitStatus; // the main process's exit status
    std::size_t exitLine = 0;      // where it exited
    std::set<int> pids;            // every process and thread seen
    std::filesystem::path folder;  // the working folder the program started in
};

// The strace options the parser expects, before "--" and the program.
std::vector<std::string> TraceOptions(const std::filesystem::path& traceFile);

Trace ParseTrace(const std::string& text, const std::filesystem::path& workingFolder);

// One argument decoded: a quoted string without its quotes and escapes; a
// descriptor with a path ("3</d>") as that path; else as printed.
std::string DecodeArg(const std::string& arg);

// The path a call's pair of (folder descriptor, name) arguments names,
// starting at argument `at` (renameat, linkat, openat...); for calls that
// take only a name, `at` points at it and `folderFirst` is false.
std::string PathOf(const Trace& trace, const Call& call, std::size_t at, bool folderFirst);

// A file put in place: the rename or link that gave `target` its bytes.
struct Placement {
    const Call* call = nullptr;
    std::string from; // the temporary file (or the path of the unnamed file)
    std::string to;
};

// Every successful rename / renameat / renameat2 / linkat, in trace order.
std::vector<Placement> Placements(const Trace& trace);

// The contract's order for one target: its temporary file flushed (fsync,
// fdatasync, or a syncfs / sync after its last write) before the call that
// put it in place, and the target's folder flushed (fsync / fdatasync of the
// folder, or a syncfs / sync) after that call and before the main process
// exited. Empty when it holds, else what is missing.
std::string CheckFlushOrder(const Trace& trace, const std::string& target);

// Calls that opened `target` itself for writing or made it (a name that
// appears before its bytes are whole), each as its trace line.
std::vector<std::string> DirectWrites(const Trace& trace, const std::string& target);

// Every file the program made under a name (open with O_CREAT, mkstemp...),
// as absolute paths, in trace order.
std::vector<std::string> CreatedFiles(const Trace& trace);

} // namespace contract
