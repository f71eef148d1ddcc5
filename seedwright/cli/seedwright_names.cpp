// seedwright-names: the Name Editor's engine from a terminal or a script.
//
//   seedwright-names find FILE TEXT [--ignore-case]
//   seedwright-names rename FILE OLD=NEW ... [-o OUT [--force]]
//
// find prints the offset of every match (Find, then Find Next after each
// match), straight from the file without a temporary copy. rename drives the
// engine exactly like the naming runs do (find, replace all, save through
// the temporary copy), one pair after the other: its command line is read
// and every pair checked (parseRename), FILE and OUT looked at (checkRename;
// OUT resolved and locked there, once), the pairs run (replacePairs) and the
// save reported. No prompts; messages go to standard error. Every name is
// used exactly as given: the checks and the engine see the same file.
// Ctrl+C and the like remove the run's temporary copy and end it with 3.
#include "host/cp1252.h"
#include "host/host.h"
#include "host/ownfiles.h"
#include "host/safewrite.h"
#include "host/writetarget.h"
#include "nameeditor/engine.h"
#include "nameeditor/presenter.h"
#include "nameeditor/searchcore.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include "host/win32.h"
// shellapi.h needs the declarations of windows.h.
#include <shellapi.h>
#endif

namespace fs = std::filesystem;
using namespace seedwright;

namespace {

constexpr int kFound = 0;
constexpr int kNotFound = 1;
constexpr int kFailed = 2;
constexpr int kInterrupted = 3;

constexpr const char* kUsage =
    "Usage:\n"
    "  seedwright-names find FILE TEXT [--ignore-case]\n"
    "      Prints the byte offset of every match of TEXT in FILE, one per line,\n"
    "      in order. Exit status 0 when found, 1 when not, 2 on an error.\n"
    "  seedwright-names rename FILE OLD=NEW ... [-o OUT [--force]]\n"
    "      Replaces every occurrence of each OLD by NEW, pair after pair, and\n"
    "      saves FILE (or writes OUT and leaves FILE as it was). NEW must be as\n"
    "      long as OLD; a longer NEW is cut to OLD's length. When a pair is\n"
    "      refused nothing is written. An existing OUT is replaced only with\n"
    "      --force; OUT may not be FILE (under any name), a folder, a FIFO, a\n"
    "      device or a read-only file (also for root: a file without any write\n"
    "      bit is read-only); a link is written through to its file.\n"
    "      Exit status 0 when saved, 1 when no OLD occurs (nothing written),\n"
    "      2 on an error.\n"
    "  seedwright-names --help | --version\n"
    "\n"
    "TEXT, OLD and NEW are Windows-1252 text, one byte per character; spaces\n"
    "around them are dropped unless the text is in double quotes (\" ab\").\n"
    "The search is case-sensitive unless --ignore-case is given.\n"
    "\n"
    "How rename writes: the new bytes go into a temporary copy beside the file\n"
    "written (FILE.PID.tmp, or OUT.PID.tmp beside OUT), which is flushed to the\n"
    "disk and renamed over it in one step, then the folder is flushed: the file\n"
    "holds its old bytes or all the new ones, and is on the disk when the run\n"
    "says \"saved\". The file keeps its permissions (mode; owner and group where\n"
    "allowed). Names are resolved once, when the run starts: a link swapped in\n"
    "later is replaced, never followed. A file that has other hard links is\n"
    "split: the name written gets the new bytes, the other names keep the old.\n"
    "Another run on the same file waits for it up to 10 s, then works on its\n"
    "result, or is refused (\"another run of the map tool is writing it\"). A file\n"
    "changed by another program while the run works is not replaced.\n"
    "\n"
    "Exit status 3: interrupted (Ctrl+C, SIGINT, SIGTERM, SIGHUP, the console\n"
    "closed) before anything was written; the temporary copy is removed.\n";

void say(const std::string& text) {
    std::fputs(("seedwright-names: " + text + "\n").c_str(), stderr);
}

int usageError(const std::string& text) {
    say(text);
    std::fputs("Try 'seedwright-names --help'.\n", stderr);
    return kFailed;
}

// The engine's messages, one line each (its line breaks are carriage returns).
std::string oneLine(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            while (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n'))
                ++i;
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

// The Name Editor as a console shows it: its message boxes become lines on
// standard error; nothing is drawn and nothing is asked.
class ConsoleView final : public EditorView {
  public:
    void message(const std::string& text, const std::string& title, Icon) override {
        say(oneLine(title) + ": " + oneLine(text));
    }
    // A console asks nothing: every question is answered No.
    Answer ask(const std::string&, const std::string&, Choice) override { return Answer::No; }
    void beep() override {}
    std::optional<std::string> chooseOpenFile(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseSaveFile(const std::string&, const std::string&,
                                              const std::string&) override {
        return std::nullopt;
    }
    void clear() override {}
    void setLeft(int twips) override { left_ = twips; }
    void setTop(int) override {}
    int left() const override { return left_; }
    void setColour(Colour) override {}
    void print(std::string_view, bool) override {}
    void setCaption(const std::string&) override {}
    void setStatus(const std::string&) override {}
    void focus(Field) override {}
    std::string fileNameBox() const override { return {}; }
    void setFileNameBox(const std::string&) override {}
    std::string searchBox() const override { return {}; }
    void setSearchBox(const std::string&) override {}
    std::string replacementBox() const override { return {}; }
    bool caseSensitive() const override { return true; }
    std::string foundCounter() const override { return {}; }
    void setFoundCounter(const std::string&) override {}
    void setErrorMarker(const std::string&) override {}

  private:
    int left_ = 0;
};

// The text in double quotes (built by appending: GCC 12 warns wrongly on
// "\"" + text).
std::string quote(std::string_view text) {
    std::string out(1, '"');
    out.append(text);
    out += '"';
    return out;
}

// A file the engine would open: present, at least 2 bytes. Says why not.
std::optional<std::int64_t> checkFile(const std::string& name) {
    std::error_code ec;
    const fs::path path = host::longPathFromUtf8(name);
    if (!fs::exists(path, ec)) {
        say(name + ": File not found !");
        return std::nullopt;
    }
    if (!fs::is_regular_file(path, ec)) {
        say(name + ": not a file");
        return std::nullopt;
    }
    const auto size = fs::file_size(path, ec);
    if (ec) {
        say(name + ": " + host::reasonInWords(ec));
        return std::nullopt;
    }
    if (size < 2) {
        say(name + ": File size is " + std::to_string(size) +
            " byte ! File can not open for string searching !");
        return std::nullopt;
    }
    return static_cast<std::int64_t>(size);
}

bool reportSearchProblem(search::SearchProblem problem, const std::string& text) {
    switch (problem) {
    case search::SearchProblem::None:
        return false;
    case search::SearchProblem::NotInCodePage:
        say(quote(text) + " holds a character that is not in the Windows-1252 code page");
        return true;
    case search::SearchProblem::TooLong:
        say(quote(text.substr(0, 40) + "...") + " is longer than " +
            std::to_string(search::kMaxSearchLength) + " characters");
        return true;
    }
    return true;
}

int runFind(const std::vector<std::string>& args) {
    std::vector<std::string> plain;
    bool ignoreCase = false;
    bool optionsDone = false; // after "--" every argument is plain
    for (const auto& a : args) {
        if (!optionsDone && a == "--") {
            optionsDone = true;
        } else if (!optionsDone && (a == "--ignore-case" || a == "-i")) {
            ignoreCase = true;
        } else if (!optionsDone && a.size() > 2 && a.rfind("--", 0) == 0) {
            return usageError("unknown option " + a);
        } else {
            plain.push_back(a);
        }
    }
    if (plain.size() != 2) return usageError("find needs FILE and TEXT");
    const std::string& name = plain[0];
    const auto mode = ignoreCase ? search::CaseMode::IgnoreCase : search::CaseMode::Sensitive;
    const auto prepared = search::prepareSearch(plain[1], mode);
    if (reportSearchProblem(prepared.problem, plain[1])) return kFailed;
    if (prepared.bytes.empty()) return usageError("the search text is empty");
    if (!checkFile(name)) return kFailed;

    search::FileSource file;
    if (!file.open(host::longPathFromUtf8(name))) {
        say(name + ": File could not open !");
        return kFailed;
    }
    const search::Needle needle(prepared.bytes, mode);
    search::Searcher searcher(file);
    std::string out;
    std::int64_t from = 0;
    bool any = false;
    for (;;) {
        const auto r = searcher.scan(needle, from);
        if (r.readFailed) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            say(name + ": a read failed at or after byte " + std::to_string(from));
            return kFailed;
        }
        if (!r.found()) break;
        any = true;
        out += std::to_string(r.match);
        out += '\n';
        if (out.size() > (1u << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
        from = r.match + static_cast<std::int64_t>(needle.size());
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0) {
        say("cannot write the offsets");
        return kFailed;
    }
    return any ? kFound : kNotFound;
}

struct Pair {
    std::string oldText, newText; // as given
    std::size_t length = 0;       // of the prepared OLD
};

// What a rename was asked to do, read from its command line.
struct RenameRequest {
    std::string file;               // FILE, exactly as given
    std::vector<Pair> pairs;        // each checked, in order
    std::optional<std::string> out; // -o OUT
    bool force = false;
};

// Checks one OLD=NEW before anything is touched; nullopt after its message.
std::optional<Pair> checkPair(const std::string& a, int& status) {
    status = kFailed;
    const auto eq = a.find('=');
    if (eq == std::string::npos) {
        status = usageError(quote(a) + " is not OLD=NEW");
        return std::nullopt;
    }
    Pair p{a.substr(0, eq), a.substr(eq + 1), 0};
    const auto search = search::prepareSearch(p.oldText, search::CaseMode::Sensitive);
    if (reportSearchProblem(search.problem, p.oldText)) return std::nullopt;
    if (search.bytes.empty()) {
        status = usageError(quote(a) + ": OLD is empty");
        return std::nullopt;
    }
    p.length = search.bytes.size();
    const auto replacement = search::prepareReplacement(p.newText, p.length);
    switch (replacement.status) {
    case search::ReplacementStatus::Ready:
        break;
    case search::ReplacementStatus::Empty:
        say(quote(a) + ": NEW is empty. Nothing has been written.");
        return std::nullopt;
    case search::ReplacementStatus::TooShort:
        say(quote(a) +
            ": Lenght of the new string can not be less than lenght of "
            "current string ! (" +
            std::to_string(p.length) + " bytes needed) Nothing has been written.");
        return std::nullopt;
    case search::ReplacementStatus::NotInCodePage:
        say(quote(a) + ": NEW holds a character that is not in the Windows-1252 code page. "
                       "Nothing has been written.");
        return std::nullopt;
    }
    if (replacement.truncated)
        say("note: " + quote(p.newText) + " is cut to " + std::to_string(p.length) +
            " bytes: " + quote(cp1252::toUtf8(replacement.bytes)));
    return p;
}

// Reads rename's command line and checks every pair; nullopt after the
// message, with the status to end with.
std::optional<RenameRequest> parseRename(const std::vector<std::string>& args, int& status) {
    RenameRequest request;
    std::vector<std::string> plain;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" || a == "--output") {
            if (i + 1 >= args.size()) {
                status = usageError(a + " needs a file name");
                return std::nullopt;
            }
            if (request.out) {
                status = usageError("only one -o OUT");
                return std::nullopt;
            }
            request.out = args[++i];
        } else if (a == "--force") {
            request.force = true;
        } else if (a.rfind("--", 0) == 0 && a.size() > 2 && a.find('=') == std::string::npos) {
            status = usageError("unknown option " + a);
            return std::nullopt;
        } else {
            plain.push_back(a);
        }
    }
    if (plain.size() < 2) {
        status = usageError("rename needs FILE and at least one OLD=NEW");
        return std::nullopt;
    }
    if (request.force && !request.out) {
        status = usageError("--force goes with -o OUT");
        return std::nullopt;
    }
    request.file = plain[0];
    for (std::size_t i = 1; i < plain.size(); ++i) {
        auto pair = checkPair(plain[i], status);
        if (!pair) return std::nullopt;
        request.pairs.push_back(std::move(*pair));
    }
    return request;
}

// Why the engine did not open `name`, as a line.
void reportOpening(const std::string& name, const OpenResult& opened) {
    switch (opened.refusal) {
    case Refusal::FileNotFound:
        say(name + ": File not found !");
        break;
    case Refusal::FileSize:
        say(name + ": File size is " + std::to_string(opened.size) +
            " byte ! File can not open for string searching !");
        break;
    case Refusal::TempCopyFailed:
        say(name + ": Temporary file creation failed ! The copy could not be made: " +
            host::reasonInWords(opened.error) + ". Nothing has been written.");
        break;
    case Refusal::Busy:
        say(name + ": not written: " + host::kBusyReason);
        break;
    default:
        say(name + ": File could not open !");
        break;
    }
}

// Why OUT may not be written (FILE itself under another name, a folder,
// FIFO, device or read-only file, an existing file without --force, a file
// another run holds); empty when it may. OUT is resolved here, once, and
// locked when it exists: the run saves into what is found now.
std::string resolveOutput(const RenameRequest& request, host::WriteTarget& out) {
    const std::string& target = *request.out;
    if (const auto ec = out.resolve(host::longPathFromUtf8(target)))
        return target + ": not written: " + host::reasonInWords(ec);
    if (out.existed()) {
        // Compared by the file each name leads to (device and inode, or
        // volume serial and file index), so every spelling and link counts.
        const auto file = host::fileIdentity(host::longPathFromUtf8(request.file));
        if (file && *file == out.found().identity)
            return target + ": not written: OUT names FILE itself, which -o leaves as it was";
    }
    if (const auto why = out.whyNotReplaceable()) return target + ": not written: " + *why;
    if (out.existed() && !request.force)
        return target + ": not written: it already exists (--force replaces it)";
    std::error_code ec;
    switch (out.lock(host::kLockWait, ec)) {
    case host::WriteTarget::Lock::Held:
    case host::WriteTarget::Lock::NotNeeded:
        return {};
    case host::WriteTarget::Lock::Busy:
        return target + ": not written: " + host::kBusyReason;
    case host::WriteTarget::Lock::Failed:
        break;
    }
    return target + ": not written: " + host::reasonInWords(ec);
}

// The checks before anything is read: FILE can be opened; OUT may be
// written. False after the message.
bool checkRename(const RenameRequest& request, std::unique_ptr<host::WriteTarget>& out) {
    if (!checkFile(request.file)) return false;
    if (!request.out) return true;
    out = std::make_unique<host::WriteTarget>();
    const std::string why = resolveOutput(request, *out);
    if (why.empty()) return true;
    say(why);
    return false;
}

// Renamed in place, FILE as the engine resolved it must be replaceable.
bool checkInPlace(const RenameRequest& request, const NameEngine& engine) {
    if (request.out || !engine.openedTarget()) return true;
    const auto why = engine.openedTarget()->whyNotReplaceable();
    if (!why) return true;
    say(request.file + ": not written: " + *why);
    return false;
}

// What the pairs did in the engine's temporary copy.
struct PairsDone {
    bool ok = false;
    std::int64_t total = 0; // occurrences replaced
    std::string report;     // "OLD -> NEW: count" lines
};

// Each pair in turn: find, then replace all (as the naming runs do).
PairsDone replacePairs(NameEngine& engine, EditorPresenter& presenter,
                       const RenameRequest& request) {
    PairsDone done;
    const std::string& name = request.file;
    for (const Pair& p : request.pairs) {
        const FindResult found = engine.find(name, p.oldText, true);
        presenter.showFind(found);
        if (!engine.isOpen() || found.refusal != Refusal::None ||
            found.search.refusal != Refusal::None)
            return done;
        if (found.search.readFailed) {
            say(name + ": its copy could not be read. Nothing has been written.");
            return done;
        }
        std::int64_t replaced = 0;
        if (found.search.found()) {
            const ReplaceResult written = engine.replaceAll(name, p.oldText, p.newText, true);
            presenter.showReplaceAll(written);
            if (written.refusal != Refusal::None || written.writeFailed || written.readFailed) {
                if (written.writeFailed || written.readFailed)
                    say(name + ": its copy could not be " +
                        (written.writeFailed ? "written" : "read") + ".");
                say("nothing has been written");
                return done;
            }
            replaced = written.count;
        }
        done.total += replaced;
        done.report += p.oldText + " -> " + p.newText + ": " + std::to_string(replaced) + "\n";
    }
    done.ok = true;
    return done;
}

// A save that did not happen, as a line.
void reportNotSaved(const RenameRequest& request, const std::string& target,
                    const SaveResult& saved) {
    if (saved.refusal == Refusal::SaveNotFlushed) {
        say(target + ": " + saved.reason);
        return;
    }
    std::string why = saved.reason;
    if (saved.refusal == Refusal::TempCopyLost)
        why = "its temporary copy was removed or replaced by another program";
    say(target + ": not saved: " + why + "; " +
        (request.out ? "nothing was written" : target + " is unchanged"));
}

int runRename(const std::vector<std::string>& args) {
    int status = kFailed;
    const auto request = parseRename(args, status);
    if (!request) return status;
    std::unique_ptr<host::WriteTarget> out;
    if (!checkRename(*request, out)) return kFailed;

    // The engine works on any size the search core reads (the window keeps
    // its own limit), on the file exactly as named; with -o it saves into
    // OUT as resolved above, its temporary copy beside OUT.
    NameEngine engine;
    engine.setSizeLimit(std::numeric_limits<std::int64_t>::max());
    engine.setReopenAfterSave(false);
    engine.setHoldLockWhileOpen(true);
    if (out) engine.setSaveTarget(*request->out, std::move(out));
    ConsoleView view;
    EditorPresenter presenter(engine, view);
    const OpenResult opened = engine.open(request->file, NameEngine::NameFrom::AsGiven);
    if (!opened.opened()) {
        reportOpening(request->file, opened);
        return kFailed;
    }
    if (!checkInPlace(*request, engine)) {
        engine.close();
        return kFailed;
    }
    const PairsDone pairs = replacePairs(engine, presenter, *request);
    if (!pairs.ok) {
        engine.close();
        return kFailed;
    }
    std::fputs(pairs.report.c_str(), stdout);
    if (pairs.total == 0) {
        engine.close();
        std::fputs("no name found; nothing written\n", stdout);
        return kNotFound;
    }
    const std::string target = request->out ? *request->out : request->file;
    NameEngine::SaveConsent consent;
    consent.replaceOther = request->force;
    // Once the file is in place an interrupt no longer stops the run.
    host::lastWriteAhead();
    const SaveResult saved = engine.save(target, NameEngine::NameFrom::AsGiven, consent);
    // The temporary copy goes with the run when it was not saved.
    engine.close();
    if (!saved.saved()) {
        reportNotSaved(*request, target, saved);
        return kFailed;
    }
    std::fputs(("saved " + target + "\n").c_str(), stdout);
    std::fflush(stdout);
    return kFound;
}

// Ctrl+C and the like end the run at once, without a temporary copy left
// (host/ownfiles.h); a write beyond the file-size limit is a failed write.
void installInterrupts() {
#ifdef _WIN32
    const char* end = "\r\n";
#else
    const char* end = "\n";
#endif
    host::installInterruptHandling(
        kInterrupted, std::string("seedwright-names: interrupted; nothing has been written") + end);
}

int run(const std::vector<std::string>& args) {
    if (args.empty()) return usageError("no command given");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return kFound;
    }
    if (command == "--version") {
        std::fputs("seedwright-names " SEEDWRIGHT_NAMES_VERSION "\n", stdout);
        return kFound;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    for (const auto& a : rest)
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return kFound;
        }
    if (command == "find") return runFind(rest);
    if (command == "rename") return runRename(rest);
    return usageError("unknown command " + command);
}

} // namespace

#ifdef _WIN32
namespace {

bool isConsole(DWORD stream) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

// Names and messages are UTF-8: a console shows them in that code page
// while the program runs and has its own code page back at the end.
class Utf8Output {
  public:
    Utf8Output() {
        if (!isConsole(STD_OUTPUT_HANDLE) && !isConsole(STD_ERROR_HANDLE)) return;
        before_ = GetConsoleOutputCP();
        if (before_ != 0 && before_ != CP_UTF8) SetConsoleOutputCP(CP_UTF8);
    }
    ~Utf8Output() {
        std::fflush(stdout);
        std::fflush(stderr);
        if (before_ != 0 && before_ != CP_UTF8) SetConsoleOutputCP(before_);
    }
    Utf8Output(const Utf8Output&) = delete;
    Utf8Output& operator=(const Utf8Output&) = delete;

  private:
    UINT before_ = 0;
};

// Started by a double-click: the console is the program's own (no other
// process on it) and keys come from it, not from a file or a pipe.
bool aloneOnItsConsole() {
    DWORD processes[2] = {0, 0};
    DWORD mode = 0;
    return GetConsoleProcessList(processes, 2) == 1 &&
           GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Leaves the usage on screen until a key is pressed.
void waitForKey() {
    std::fputs("Press any key to close this window.\n", stdout);
    std::fflush(stdout);
    const HANDLE keys = GetStdHandle(STD_INPUT_HANDLE);
    FlushConsoleInputBuffer(keys);
    for (;;) {
        INPUT_RECORD event{};
        DWORD count = 0;
        if (!ReadConsoleInputW(keys, &event, 1, &count) || count == 0) return;
        if (event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown) return;
    }
}

} // namespace

// The arguments as UTF-8 from the wide command line, whatever the console's
// code page.
int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 1; argv && i < argc; ++i) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string s(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
        if (n > 0) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, s.data(), n, nullptr, nullptr);
        if (!s.empty()) s.pop_back(); // the terminating zero
        args.push_back(std::move(s));
    }
    if (argv) LocalFree(argv);
    installInterrupts();
    Utf8Output output;
    if (args.empty() && aloneOnItsConsole()) {
        std::fputs(kUsage, stdout);
        waitForKey();
        return kFailed;
    }
    return run(args);
}
#else
int main(int argc, char** argv) {
    installInterrupts();
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
