/*
 * Runs a program to its end, with an empty standard input and its two output streams sent to
 * temporary files, and reports status, output and peak memory in a ProgramRun. With files in place
 * of pipes, the child cannot stall on a full pipe while the test waits for it. RunProgram takes
 * separate arguments and RunCommandLine, on Windows only, one raw line; there both end in
 * RunWithCommandLine, while elsewhere RunProgram forks and executes by itself. A refused start is
 * told through `failure`, so callers look at `started` before they trust the rest.
 */
#include "program_run.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h:
#include <psapi.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace test_support {
namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files for the two streams of one run, unique within the test process.
struct StreamFiles {
    fs::path out;
    fs::path err;
};

StreamFiles NewStreamFiles() {
    static int runs = 0;
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(::getpid());
#endif
    const std::string stem = "program-run-" + std::to_string(pid) + "-" + std::to_string(++runs);
    const fs::path temp = fs::temp_directory_path();
    return {temp / (stem + ".stdout"), temp / (stem + ".stderr")};
}

#ifdef _WIN32
std::wstring Wide(const std::string& utf8) {
    // The first call, with no buffer, only returns the length. The size is passed explicitly, so
    // no terminating null is counted, and empty text gives an empty string.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

// One argument quoted so that the C runtime's splitting gives it back exactly.
std::wstring QuoteArgument(const std::wstring& arg) {
    // An empty argument must be quoted too, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows, so the run held back is doubled before a
        // quote, plus one to escape it: one backslash before a quote comes out as three, while the
        // one in a\b c stays single.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// `text` with each CR LF as LF; `ok` turns false at a line feed without CR.
std::string WithLineFeeds(const std::string& text, bool& ok) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped; a CR on its own stays in the text and leaves
        // `ok` alone.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ok = false;
        plain += text[i];
    }
    return plain;
}
#endif

} // namespace

fs::path BuiltProgram(const std::string& name) {
    const char* bin = std::getenv("BIN_DIR");
    if (bin == nullptr) return {};
#ifdef _WIN32
    return fs::path(bin) / (name + ".exe");
#else
    return fs::path(bin) / name;
#endif
}

#ifdef _WIN32
namespace {

ProgramRun RunWithCommandLine(const fs::path& program, std::wstring commandLine,
                              const fs::path& folder) {
    ProgramRun run;
    const StreamFiles files = NewStreamFiles();
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Deletion is shared: Wine may release the child's handles on these
    // files a moment after the child has ended.
    const auto open = [&](const wchar_t* name, DWORD access, DWORD disposition) {
        return CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const HANDLE in = open(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = open(files.out.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = open(files.err.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
        run.failure = "the files for the program's streams cannot be made: error " +
                      std::to_string(GetLastError());
    } else {
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION process{};
        // Wine now and then refuses a start under load with an internal
        // error (1359) that a second attempt does not meet; one more try
        // keeps that out of the results. Any other refusal is reported.
        for (int attempt = 0; attempt < 2 && !run.started; ++attempt) {
            if (attempt > 0) {
                if (GetLastError() != ERROR_INTERNAL_ERROR) break;
                Sleep(200);
            }
            // CreateProcessW may write into the command line, so it gets this function's own copy
            // and not a constant.
            run.started =
                CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                               CREATE_NO_WINDOW, nullptr, folder.c_str(), &startup, &process) != 0;
        }
        if (!run.started) {
            run.failure = "CreateProcessW failed: error " + std::to_string(GetLastError());
        } else {
            WaitForSingleObject(process.hProcess, INFINITE);
            DWORD code = 0;
            if (GetExitCodeProcess(process.hProcess, &code)) run.status = static_cast<int>(code);
            PROCESS_MEMORY_COUNTERS memory{};
            // The peak can still be asked for after the program's end because the process handle
            // is open; bytes become KiB, 5242880 giving 5120.
            if (K32GetProcessMemoryInfo(process.hProcess, &memory, sizeof(memory)))
                run.peakKiB = static_cast<long>(memory.PeakWorkingSetSize / 1024);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    for (HANDLE h : {in, out, err})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    run.out = WithLineFeeds(ReadAll(files.out), run.lineEndsOk);
    run.err = WithLineFeeds(ReadAll(files.err), run.lineEndsOk);
    std::error_code ignored;
    fs::remove(files.out, ignored);
    fs::remove(files.err, ignored);
    return run;
}

} // namespace

ProgramRun RunProgram(const fs::path& program, const std::vector<std::string>& args,
                      const fs::path& folder) {
    // The first word is the program's own name, as argv[0]; the file to start is passed on
    // separately as a path.
    std::wstring commandLine = QuoteArgument(program.filename().wstring());
    for (const std::string& a : args)
        commandLine += L" " + QuoteArgument(Wide(a));
    return RunWithCommandLine(program, std::move(commandLine), folder);
}

ProgramRun RunCommandLine(const fs::path& program, const std::string& typed,
                          const fs::path& folder) {
    // The typed text goes on unquoted, so the program's own splitting of quotes and spaces is what
    // gets exercised.
    return RunWithCommandLine(
        program, QuoteArgument(program.filename().wstring()) + L" " + Wide(typed), folder);
}
#else
ProgramRun RunProgram(const fs::path& program, const std::vector<std::string>& args,
                      const fs::path& folder) {
    ProgramRun run;
    const StreamFiles files = NewStreamFiles();
    std::vector<std::string> argv{program.filename().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // Holds pointers into the strings of argv, so argv must not grow or change from here on. execv
    // needs the null pointer at the end.
    std::vector<char*> cargv;
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child leaves through _exit, so the parent's exit handlers and copied stream buffers
        // are not run a second time. 126 means its folder or streams could not be set up, 127
        // below that execv returned.
        if (::chdir(folder.c_str()) != 0) _exit(126);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(files.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(files.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(program.c_str(), cargv.data());
        _exit(127);
    }
    if (pid < 0) {
        run.failure = "fork failed";
        return run;
    }
    int status = 0;
    struct rusage usage {};
    // wait4 gives the resource use of this one child, where getrusage would cover all children
    // waited for.
    if (::wait4(pid, &status, 0, &usage) != pid) {
        run.failure = "wait4 failed";
    } else if (!WIFEXITED(status)) {
        run.failure = "the program did not exit normally";
        // `started` is not set for a run ended by a signal; a caller that expects a kill looks at
        // `signal`, as InjectFaults does.
        if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    } else if (WEXITSTATUS(status) == 127 || WEXITSTATUS(status) == 126) {
        run.failure =
            "the program could not be started (status " + std::to_string(WEXITSTATUS(status)) + ")";
        run.status = WEXITSTATUS(status);
    } else {
        run.started = true;
        run.status = WEXITSTATUS(status);
        // Linux gives ru_maxrss in KiB already, so nothing is divided here.
        run.peakKiB = usage.ru_maxrss;
    }
    // Read after a failure too, so that the caller can show what the program wrote before it
    // ended.
    run.out = ReadAll(files.out);
    run.err = ReadAll(files.err);
    std::error_code ignored;
    fs::remove(files.out, ignored);
    fs::remove(files.err, ignored);
    return run;
}
#endif

} // namespace test_support
