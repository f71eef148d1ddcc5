/*
 * Reads the text strace writes and judges from it how a program put a file in place. TraceOptions
 * gives the options whose format ParseTrace relies on; ParseTrace turns lines into calls with
 * their first and last line numbers, and CheckFlushOrder compares those numbers to tell what came
 * before what. Files are matched by path text alone, so DescriptorPath, DecodeArg and PathOf have
 * to spell a file alike whether a call gives a descriptor or a name. Placements finds the
 * successful renames and links for CheckFlushOrder, while DirectWrites and CreatedFiles look at
 * opens.
 */
#include "trace.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace contract {
namespace {

// The checks below see only calls listed here: a name tested in WrittenArg, IsFlush or Placements
// has to be in this list too, or strace does not report it.
const char* const kTraced =
    "execve,open,openat,openat2,creat,write,pwrite64,writev,pwritev,pwritev2,ftruncate,"
    "fallocate,copy_file_range,sendfile,fsync,fdatasync,syncfs,sync,rename,renameat,renameat2,"
    "link,linkat,unlink,unlinkat";

// strace's escapes in strings and in the paths of descriptors: \ooo, \xHH,
// and the C ones.
std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c >= '0' && c <= '7') {
            // Takes one to three octal digits: "\040" gives 0, then 4, then 4 * 8 + 0 = 32, a
            // space.
            int value = 0, digits = 0;
            while (digits < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7') {
                value = value * 8 + (s[i] - '0');
                ++i, ++digits;
            }
            // The digit loop stops one past the last digit, and the outer loop steps on again.
            --i;
            out += static_cast<char>(value);
        } else if (c == 'x' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            switch (c) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'v':
                out += '\v';
                break;
            case 'f':
                out += '\f';
                break;
            default:
                out += c;
                break;
            }
        }
    }
    return out;
}

// Skips a "..." string (with escapes) starting at `i`; returns the index after it.
std::size_t SkipString(const std::string& s, std::size_t i) {
    for (++i; i < s.size(); ++i) {
        if (s[i] == '\\') {
            // Steps over the escaped character, so that \" does not end the string.
            ++i;
            continue;
        }
        if (s[i] == '"') return i + 1;
    }
    // For an unclosed string, SplitCall then finds no closing parenthesis and returns false.
    return s.size();
}

// Skips a descriptor's path "<...>" starting at `i` (no raw '>' inside: strace
// escapes it).
std::size_t SkipAngle(const std::string& s, std::size_t i) {
    for (++i; i < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;
            continue;
        }
        if (s[i] == '>') return i + 1;
    }
    return s.size();
}

// A '<' that starts a descriptor's path: right after a number or AT_FDCWD.
bool StartsPath(const std::string& s, std::size_t i) {
    // Other uses of '<', such as the one in " <unfinished ...>", follow a different character and
    // are read as plain text.
    return s[i] == '<' && i > 0 &&
           (std::isdigit(static_cast<unsigned char>(s[i - 1])) ||
            (i >= 8 && s.compare(i - 8, 8, "AT_FDCWD") == 0));
}

// Splits "name(a, b, c) = result" into its parts; false for other lines.
bool SplitCall(const std::string& text, std::string& name, std::vector<std::string>& args,
               std::string& result) {
    const std::size_t open = text.find('(');
    if (open == std::string::npos || open == 0) return false;
    name = text.substr(0, open);
    // Rejects text that merely contains a parenthesis: what stands before it has to look like the
    // name of a system call.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    int depth = 0;
    std::size_t argStart = open + 1, i = open + 1;
    args.clear();
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            i = SkipString(text, i);
            continue;
        }
        if (StartsPath(text, i)) {
            i = SkipAngle(text, i);
            continue;
        }
        // Commas inside brackets do not split: "writev(3, [{iov_base=""..., iov_len=5}], 1)" has
        // three arguments, the second being the whole list.
        if (c == '(' || c == '{' || c == '[') ++depth;
        if (c == ')' || c == '}' || c == ']') {
            if (depth == 0 && c == ')') {
                std::string last = text.substr(argStart, i - argStart);
                // A call without arguments, "sync()", leaves args empty instead of holding one
                // empty string.
                if (!last.empty() || !args.empty()) args.push_back(last);
                // Searched from the closing parenthesis on, so an " = " inside an argument is not
                // taken for the result.
                const std::size_t eq = text.find(" = ", i);
                result = eq == std::string::npos ? "" : text.substr(eq + 3);
                return true;
            }
            --depth;
        }
        if (c == ',' && depth == 0) {
            args.push_back(text.substr(argStart, i - argStart));
            argStart = i + 1;
            while (argStart < text.size() && text[argStart] == ' ')
                ++argStart;
            i = argStart;
            continue;
        }
        ++i;
    }
    return false;
}

// "3</d/x>" -> "/d/x"; "4</d/#12>(deleted)" -> "/d/#12 (deleted)"; else empty.
std::string DescriptorPath(const std::string& arg) {
    const std::size_t lt = arg.find('<');
    if (lt == std::string::npos || !StartsPath(arg, lt)) return {};
    const std::size_t gt = SkipAngle(arg, lt);
    // SkipAngle returns the index after the '>'. For "3</d/x>" lt is 1 and gt is 7, so 7 - 1 - 2 =
    // 4 characters are taken from index 2.
    std::string path = Unescape(arg.substr(lt + 1, gt - lt - 2));
    if (arg.compare(gt, std::string::npos, "(deleted)") == 0) path += " (deleted)";
    return path;
}

std::string Join(const std::string& folder, const std::string& name) {
    // An empty name stands for the descriptor itself, as in linkat with AT_EMPTY_PATH, where the
    // "folder" is already the file's path.
    if (name.empty()) return folder;
    if (name[0] == '/') return fs::path(name).lexically_normal().string();
    std::string joined = (fs::path(folder) / name).lexically_normal().string();
    // Normalizing "/d" and "." leaves "/d/"; without the slash it equals the path strace shows for
    // a descriptor of that folder.
    if (joined.size() > 1 && joined.back() == '/') joined.pop_back();
    return joined;
}

bool IsFlush(const Call& c) {
    return c.name == "fsync" || c.name == "fdatasync";
}
// These calls name no single file, so CheckFlushOrder accepts them for the file and the folder
// alike, without comparing a path.
bool IsWholeFlush(const Call& c) {
    return c.name == "syncfs" || c.name == "sync";
}

} // namespace

// The parser depends on these: -f with -o starts each line with the thread's id, and -y adds the
// path to each descriptor. With -s 0 written data is cut to nothing, while file names are still
// printed in full.
std::vector<std::string> TraceOptions(const fs::path& traceFile) {
    return {"-f",
            "-q",
            "-y",
            "-s",
            "0",
            "-o",
            traceFile.string(),
            "-e",
            std::string("trace=") + kTraced};
}

std::string DecodeArg(const std::string& arg) {
    // Only the part between the quotes counts; dots that strace puts after a shortened string are
    // dropped.
    if (!arg.empty() && arg[0] == '"') {
        const std::size_t end = SkipString(arg, 0);
        return Unescape(arg.substr(1, end - 2));
    }
    if (std::string path = DescriptorPath(arg); !path.empty()) return path;
    return arg;
}

// Calls are stored when their last line is read, so trace.calls is in the order in which calls
// ended. Lines without a thread id, and those SplitCall cannot split, are passed over.
Trace ParseTrace(const std::string& text, const fs::path& workingFolder) {
    Trace trace;
    trace.folder = workingFolder;
    std::map<int, std::pair<std::string, std::size_t>> unfinished; // tid -> (text, line)
    std::map<long, std::string> descriptors; // last path seen for each descriptor
    std::istringstream lines(text);
    std::string line;
    std::size_t number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream fields(line);
        int tid = 0;
        if (!(fields >> tid)) continue;
        std::string rest;
        fields >> std::ws;
        std::getline(fields, rest);
        trace.pids.insert(tid);
        if (rest.rfind("+++ exited with ", 0) == 0) {
            // Threads and child processes have exit lines too, but only the main program's sets
            // the status. If a signal ends it, strace writes "+++ killed by" instead, and no
            // status is set.
            if (tid == trace.mainPid) {
                trace.exitStatus = std::stoi(rest.substr(16));
                trace.exitLine = number;
            }
            continue;
        }
        if (rest.rfind("+++", 0) == 0 || rest.rfind("---", 0) == 0) continue;
        std::size_t begin = number;
        const std::string unfinishedMark = " <unfinished ...>";
        if (rest.size() >= unfinishedMark.size() &&
            rest.compare(rest.size() - unfinishedMark.size(), unfinishedMark.size(),
                         unfinishedMark) == 0) {
            unfinished[tid] = {rest.substr(0, rest.size() - unfinishedMark.size()), number};
            continue;
        }
        if (rest.rfind("<... ", 0) == 0) {
            const std::size_t resumed = rest.find(" resumed>");
            const auto found = unfinished.find(tid);
            if (resumed == std::string::npos || found == unfinished.end()) continue;
            begin = found->second.second;
            rest = found->second.first + rest.substr(resumed + 9);
            unfinished.erase(found);
        }
        Call call;
        call.tid = tid;
        call.begin = begin;
        call.end = number;
        if (!SplitCall(rest, call.name, call.args, call.result)) continue;
        // The first execve in the trace is the start of the program under test, so its thread is
        // the main one; a later execve in a child does not change it.
        if (call.name == "execve" && trace.mainPid == 0) trace.mainPid = tid;
        // stol reads only the leading number: "3</d/x>" gives 3 and "-1 ENOENT (...)" gives -1. A
        // result without a number, such as "?", throws and counts as failed.
        try {
            call.ret = std::stol(call.result);
        } catch (...) {
            call.ret = -1;
        }
        call.retPath = DescriptorPath(call.result);
        for (const std::string& a : call.args)
            if (!a.empty() && std::isdigit(static_cast<unsigned char>(a[0])))
                if (std::string p = DescriptorPath(a); !p.empty())
                    descriptors[std::atol(a.c_str())] = p;
        // A link made through /proc/self/fd/N names the descriptor's file.
        if (call.name == "linkat" && call.args.size() >= 2) {
            // For a file opened without a name, "/proc/self/fd/4" becomes "/d/#12 (deleted)" if
            // descriptor 4 was last seen with that path. The writes and flushes through descriptor
            // 4 decode to the same text, so CheckFlushOrder can match them to the link.
            const std::string from = DecodeArg(call.args[1]);
            const std::size_t fd = from.rfind("/fd/");
            if (from.rfind("/proc/", 0) == 0 && fd != std::string::npos) {
                const auto known = descriptors.find(std::atol(from.c_str() + fd + 4));
                if (known != descriptors.end()) call.args[1] = "\"" + known->second + "\"";
            }
        }
        // A number used again by a later open takes the new path.
        if (call.ret >= 0 && !call.retPath.empty()) descriptors[call.ret] = call.retPath;
        trace.calls.push_back(std::move(call));
    }
    if (trace.mainPid == 0 && !trace.pids.empty()) trace.mainPid = *trace.pids.begin();
    return trace;
}

// With folderFirst, `at` is the index of the folder's descriptor and the name follows it: renameat
// has its source at 0 and its target at 2. Without a descriptor path, a relative name is taken
// from trace.folder, which is right only while the program stays in that working folder. Too few
// arguments give an empty path.
std::string PathOf(const Trace& trace, const Call& call, std::size_t at, bool folderFirst) {
    if (folderFirst) {
        if (call.args.size() <= at + 1) return {};
        std::string folder = DescriptorPath(call.args[at]);
        if (folder.empty()) folder = trace.folder.string();
        return Join(folder, DecodeArg(call.args[at + 1]));
    }
    if (call.args.size() <= at) return {};
    return Join(trace.folder.string(), DecodeArg(call.args[at]));
}

std::vector<Placement> Placements(const Trace& trace) {
    std::vector<Placement> found;
    for (const Call& c : trace.calls) {
        // A failed rename or link has put nothing in place.
        if (c.ret != 0) continue;
        Placement p;
        // Points into trace.calls, so the trace has to outlive the placements and keep its calls
        // unchanged.
        p.call = &c;
        if (c.name == "rename" || c.name == "link") {
            p.from = PathOf(trace, c, 0, false);
            p.to = PathOf(trace, c, 1, false);
        } else if (c.name == "renameat" || c.name == "renameat2" || c.name == "linkat") {
            p.from = PathOf(trace, c, 0, true);
            p.to = PathOf(trace, c, 2, true);
        } else {
            continue;
        }
        found.push_back(p);
    }
    return found;
}

namespace {

// The descriptor argument through which a call writes, or -1.
int WrittenArg(const Call& c) {
    // Calls that change only the size or the allocation count as writes too. sendfile has its
    // output descriptor first, but copy_file_range has its input at 0 and its output at 2.
    static const std::set<std::string> first{"write",    "pwrite64",  "writev",    "pwritev",
                                             "pwritev2", "ftruncate", "fallocate", "sendfile"};
    if (first.count(c.name) != 0) return 0;
    if (c.name == "copy_file_range") return 2;
    return -1;
}

} // namespace

// Returns an empty string when the order holds, else what is missing. `target` has to be spelled
// as PathOf gives it, absolute and normalized, since paths are compared as text.
std::string CheckFlushOrder(const Trace& trace, const std::string& target) {
    const std::vector<Placement> all = Placements(trace);
    const Placement* place = nullptr;
    // If the target was put in place several times, the last one is judged.
    for (const Placement& p : all)
        if (p.to == target) place = &p;
    if (place == nullptr) return "no rename or link put " + target + " in place";
    if (!trace.exitStatus) return "the program did not exit";

    // Line numbers start at 1, so 0 means that no write was found.
    std::size_t lastWrite = 0;
    for (const Call& c : trace.calls) {
        if (c.begin >= place->call->begin) break;
        const int arg = WrittenArg(c);
        if (arg >= 0 && static_cast<std::size_t>(arg) < c.args.size() &&
            DecodeArg(c.args[arg]) == place->from)
            lastWrite = std::max(lastWrite, c.end);
        // Opening the file counts as well, so a file created and left empty still needs a flush
        // after its creation.
        if (c.retPath == place->from) lastWrite = std::max(lastWrite, c.end);
    }
    if (lastWrite == 0) return "no write to " + place->from + " was seen";

    bool fileFlushed = false;
    for (const Call& c : trace.calls) {
        if (c.ret != 0 || c.begin <= lastWrite || c.end >= place->call->begin) continue;
        if (IsWholeFlush(c) ||
            (IsFlush(c) && !c.args.empty() && DecodeArg(c.args[0]) == place->from))
            fileFlushed = true;
    }
    // The new name is an entry of the folder, and flushing the file alone does not make that entry
    // durable, so the folder needs a flush of its own.
    const std::string folder = fs::path(target).parent_path().string();
    bool folderFlushed = false;
    for (const Call& c : trace.calls) {
        // Only a flush begun after the placement has ended can cover the new entry, and it has to
        // finish before the main program's exit line.
        if (c.ret != 0 || c.begin <= place->call->end || c.end >= trace.exitLine) continue;
        if (IsWholeFlush(c) || (IsFlush(c) && !c.args.empty() && DecodeArg(c.args[0]) == folder))
            folderFlushed = true;
    }
    std::string missing;
    if (!fileFlushed)
        missing += place->from + " was not flushed after its last write and before the " +
                   place->call->name + " that put it in place as " + target + ". ";
    if (!folderFlushed)
        missing += "the folder " + folder + " was not flushed after the " + place->call->name +
                   " and before the program exited.";
    return missing;
}

// Lists the opens that could change the target in place, failed ones included, since the attempt
// already shows that the program does not go through another file.
std::vector<std::string> DirectWrites(const Trace& trace, const std::string& target) {
    std::vector<std::string> found;
    for (const Call& c : trace.calls) {
        std::string path, flags;
        if (c.name == "openat" || c.name == "openat2") {
            path = PathOf(trace, c, 0, true);
            // For openat2 this is the whole "{flags=..., mode=...}" structure, which SplitCall
            // keeps as one argument; the search for flag names below works on it just the same.
            flags = c.args.size() > 2 ? c.args[2] : "";
        } else if (c.name == "open") {
            path = PathOf(trace, c, 0, false);
            flags = c.args.size() > 1 ? c.args[1] : "";
        } else if (c.name == "creat") {
            path = PathOf(trace, c, 0, false);
            flags = "O_CREAT";
        } else {
            continue;
        }
        if (path != target) continue;
        for (const char* f : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC"})
            if (flags.find(f) != std::string::npos) {
                found.push_back(c.name + "(" + path + ", " + flags + ") = " + c.result);
                // One entry for each open, even when several of the flags are set.
                break;
            }
    }
    return found;
}

// Lists successful opens that carry O_CREAT, so a file that existed before and was opened with
// that flag is listed too, and a file opened twice appears twice.
std::vector<std::string> CreatedFiles(const Trace& trace) {
    std::vector<std::string> found;
    for (const Call& c : trace.calls) {
        std::string flags;
        if (c.name == "openat" || c.name == "openat2")
            flags = c.args.size() > 2 ? c.args[2] : "";
        else if (c.name == "open")
            flags = c.args.size() > 1 ? c.args[1] : "";
        else if (c.name == "creat")
            flags = "O_CREAT";
        else
            continue;
        if (c.ret < 0 || flags.find("O_CREAT") == std::string::npos) continue;
        // The path comes from the returned descriptor, so it is absolute even when the program
        // passed a relative name.
        found.push_back(c.retPath);
    }
    return found;
}

} // namespace contract
