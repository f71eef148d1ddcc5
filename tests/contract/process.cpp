/*
 * Runs a program as a child process and gathers its exit status, output and running time. Child's
 * constructor opens the output files, forks, and returns only when the program has been executed
 * or the attempt has failed; ended() polls, and wait() enforces the deadline and fills an Outcome.
 * rawStatus_ links them: once it is set the child has been reaped, and neither signal() nor the
 * destructor signals its pid again. Both output files last until the Child is destroyed, so wait()
 * has to read them before that.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace contract {
namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pid keeps apart test processes that run side by side, the counter the files of one process:
// the first child of process 70 gets contract-70-1.out and contract-70-2.err.
fs::path OutputFile(const char* kind) {
    static int files = 0;
    return fs::temp_directory_path() /
           ("contract-" + std::to_string(::getpid()) + "-" + std::to_string(++files) + "." + kind);
}

// The test's environment with the command's entries put over it.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // Names are compared up to the '=', so an extra "LANG=C" drops an inherited "LANG=de" but
        // keeps "LANGUAGE=de".
        for (const std::string& x : extra)
            replaced = replaced || x.substr(0, x.find('=')) == name;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

[[noreturn]] void ChildFails(int errorPipe) {
    // Saved first, since the write may change errno. Leaving by _exit skips the test's exit
    // handlers and does not flush the stdio buffers copied by the fork.
    const int e = errno;
    (void)!::write(errorPipe, &e, sizeof e);
    ::_exit(127);
}

} // namespace

std::string Outcome::describe() const {
    std::string what;
    // The order matters: a child killed at the deadline also carries signal 9, and must still be
    // described as timed out.
    if (!started)
        what = "not started: " + failure;
    else if (timedOut)
        what = "timed out (killed)";
    else if (exited)
        what = "exit " + std::to_string(status);
    else
        what = "signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
    return what + "\n--- stdout:\n" + out + "\n--- stderr:\n" + err;
}

Child::Child(const Command& command)
    : command_(command), outFile_(OutputFile("out")), errFile_(OutputFile("err")) {
    // Both lists are built before the fork, because the child of a process with several threads
    // can count only on async-signal-safe calls, and allocating memory is not one. The pointers
    // refer to strings in command_ and env, which have to stay unchanged until execve.
    std::vector<std::string> env = Environment(command.env);
    std::vector<char*> argv, envp;
    for (const std::string& a : command_.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Close-on-exec keeps these descriptors out of the program; the copies that dup2 makes at 0, 1
    // and 2 do not have the flag and stay open.
    const int out = ::open(outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int errorPipe[2] = {-1, -1};
    if (out < 0 || err < 0 || in < 0 || ::pipe2(errorPipe, O_CLOEXEC) != 0 || argv.size() < 2) {
        failure_ = std::string("cannot prepare the child: ") + std::strerror(errno);
        for (int fd : {out, err, in, errorPipe[0], errorPipe[1]})
            if (fd >= 0) ::close(fd);
        return;
    }
    begun_ = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // execve resets caught signals by itself but leaves ignored ones ignored, so each is reset
        // here.
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ChildFails(errorPipe[1]);
        // This limit also holds for the files that collect standard output and error, since the
        // child writes them itself.
        if (command_.fileSizeLimit) {
            const rlimit limit{*command_.fileSizeLimit, *command_.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ChildFails(errorPipe[1]);
        }
        if (command_.openFileLimit) {
            const rlimit limit{*command_.openFileLimit, *command_.openFileLimit};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ChildFails(errorPipe[1]);
        }
        // Done before execve, so a relative argv[0] is looked up from this folder and not from the
        // test's.
        if (!command_.folder.empty() && ::chdir(command_.folder.c_str()) != 0)
            ChildFails(errorPipe[1]);
        ::execve(argv[0], argv.data(), envp.data());
        ChildFails(errorPipe[1]);
    }
    ::close(errorPipe[1]);
    ::close(out);
    ::close(err);
    ::close(in);
    if (pid < 0) {
        failure_ = std::string("fork: ") + std::strerror(errno);
        ::close(errorPipe[0]);
        return;
    }
    ::setpgid(pid, pid); // also here, so that a signal sent at once meets the group
    int childErrno = 0;
    // Blocks until the last write end of the pipe is closed. A successful execve closes it and n
    // is 0; a failed step sends its errno and n is the size of an int. The parent's own write end
    // has to be closed before this, or the read would never end.
    const ssize_t n = ::read(errorPipe[0], &childErrno, sizeof childErrno);
    ::close(errorPipe[0]);
    if (n == static_cast<ssize_t>(sizeof childErrno)) {
        failure_ = "cannot start " + command_.argv[0] + ": " + std::strerror(childErrno);
        // The failed child is reaped here and pid_ stays -1, so wait() only reports failure_ and
        // the destructor has nothing to kill.
        int ignored = 0;
        ::waitpid(pid, &ignored, 0);
        return;
    }
    pid_ = pid;
}

Child::Child(Child&& other) noexcept
    : command_(std::move(other.command_)), pid_(other.pid_), failure_(std::move(other.failure_)),
      outFile_(std::move(other.outFile_)), errFile_(std::move(other.errFile_)),
      begun_(other.begun_), rawStatus_(other.rawStatus_) {
    // Leaves the child to the new object; otherwise the destructor of the old one would kill it.
    other.pid_ = -1;
}

Child::~Child() {
    if (pid_ > 0 && !rawStatus_) {
        ::kill(-pid_, SIGKILL);
        int ignored = 0;
        ::waitpid(pid_, &ignored, 0);
    }
    std::error_code ec;
    fs::remove(outFile_, ec);
    fs::remove(errFile_, ec);
}

void Child::signal(int sig) const {
    if (pid_ > 0 && !rawStatus_) ::kill(pid_, sig);
}

bool Child::ended() {
    if (pid_ <= 0) return true;
    if (rawStatus_) return true;
    int status = 0;
    // A successful waitpid reaps the child and its status can be fetched only once, so it is kept
    // for wait() and later calls.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) rawStatus_ = status;
    return rawStatus_.has_value();
}

Outcome Child::wait() {
    Outcome o;
    if (pid_ <= 0) {
        o.failure = failure_;
        return o;
    }
    o.started = true;
    o.pid = pid_;
    // Counted from the start of the child, not from this call: with the default of 60 s, a wait()
    // begun 20 s after the start has 40 s left.
    const auto deadline = begun_ + command_.deadline;
    while (!ended()) {
        if (std::chrono::steady_clock::now() > deadline) {
            o.timedOut = true;
            ::kill(-pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            rawStatus_ = status;
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    o.took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - begun_);
    // Whatever the program left running in its group dies with it.
    ::kill(-pid_, SIGKILL);
    if (WIFEXITED(*rawStatus_)) {
        o.exited = true;
        o.status = WEXITSTATUS(*rawStatus_);
    } else if (WIFSIGNALED(*rawStatus_)) {
        o.signal = WTERMSIG(*rawStatus_);
    }
    o.out = ReadFile(outFile_);
    o.err = ReadFile(errFile_);
    return o;
}

Outcome RunCommand(const Command& command) {
    Child child(command);
    return child.wait();
}

pid_t DeadPid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int ignored = 0;
    ::waitpid(pid, &ignored, 0);
    return pid;
}

} // namespace contract
