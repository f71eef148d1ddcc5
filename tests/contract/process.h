// Child processes for the contract suite (Linux): a program started by its
// argument list in a folder of its own, with its own limits, standard input
// from the null device, standard output and error collected in files (so a
// chatty program never blocks on a pipe), and a deadline after which its
// whole process group is killed, so no case of the suite can hang.
//
// The child starts with every signal at its default action and none
// blocked, whatever the test process inherited: a program that wants
// SIGXFSZ ignored or SIGINT handled has to arrange that itself.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace contract {

struct Command {
    std::vector<std::string> argv;       // argv[0] is the program's path
    std::filesystem::path folder;        // the working folder
    std::vector<std::string> env;        // "NAME=VALUE" added to (or replacing in) the test's own
    std::optional<rlim_t> fileSizeLimit; // RLIMIT_FSIZE in bytes (`ulimit -f`)
    std::optional<rlim_t> openFileLimit; // RLIMIT_NOFILE (`ulimit -n`)
    std::chrono::milliseconds deadline{60000};
};

struct Outcome {
    pid_t pid = 0; // the process's id while it ran
    bool started = false;
    std::string failure; // why it could not be started
    bool exited = false; // ended by exit(): `status` holds its exit status
    int status = -1;
    int signal = 0;        // the signal that ended it, 0 if it exited
    bool timedOut = false; // killed at the deadline
    std::string out, err;  // standard output and error
    std::chrono::microseconds took{0};

    bool exitedWith(int code) const { return exited && status == code; }
    // "exit 8", "signal 9 (Killed)", "timed out", with the program's output.
    std::string describe() const;
};

// A started child. The destructor kills and reaps a child still running.
class Child {
  public:
    explicit Child(const Command& command);
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& other) noexcept;
    ~Child();

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }
    void signal(int sig) const;
    // True once the child has ended (without reaping it).
    bool ended();
    // Waits until the child ends or the deadline passes (then kills it).
    Outcome wait();

  private:
    Command command_;
    pid_t pid_ = -1;
    std::string failure_;
    std::filesystem::path outFile_, errFile_;
    std::chrono::steady_clock::time_point begun_;
    std::optional<int> rawStatus_;
};

Outcome RunCommand(const Command& command);

// The pid of a process that has certainly ended: a child started and
// reaped at once. A file named with it belongs to no live process.
pid_t DeadPid();

} // namespace contract
