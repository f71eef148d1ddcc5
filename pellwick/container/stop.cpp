#include "stop.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>
#include <thread>

#ifdef _WIN32
#include "win32.h"
#else
#include <unistd.h>
#endif

namespace pellwick {
namespace {

std::atomic<bool> gStop{false};
// A signal handler may use an atomic only when it is lock-free, since a lock held by the
// interrupted thread would hang it; without that guarantee the build fails.
static_assert(std::atomic<bool>::is_always_lock_free);

#ifdef _WIN32
// Set (manual reset) when the run has removed its part files.
HANDLE CleanedUpEvent() {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI ConsoleHandler(DWORD event) {
    return OnConsoleEvent(event) ? TRUE : FALSE;
}
#else
extern "C" void OnStopSignal(int) {
    gStop.store(true);
}
#endif

} // namespace

bool StopRequested() {
    return gStop.load();
}

#ifdef _WIN32
int OnConsoleEvent(unsigned long event) {
    gStop.store(true);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // Returning lets Windows end the process at once: first the part
        // files must go.
        const HANDLE done = CleanedUpEvent();
        if (done != nullptr) WaitForSingleObject(done, kCloseWaitMs);
    }
    return 1;
}

void MarkCleanedUp() {
    const HANDLE done = CleanedUpEvent();
    if (done != nullptr) SetEvent(done);
}

StopScope::StopScope() {
    CleanedUpEvent(); // made now, not inside the handler
    SetConsoleCtrlHandler(ConsoleHandler, TRUE);
}

StopScope::~StopScope() {
    MarkCleanedUp();
}
#else
StopScope::StopScope() {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGHUP, OnStopSignal);
    // A write past the file-size limit (ulimit -f) fails with EFBIG and is
    // reported like any other write error, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

StopScope::~StopScope() = default;
#endif

bool IsStopLine(const char* text, unsigned long length) {
    std::string_view line(text, length);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    return line == "stop";
}

void WatchInputForStop() {
    std::thread([] {
        std::string pending;
        char buffer[256];
        for (;;) {
#ifdef _WIN32
            DWORD got = 0;
            if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) ||
                got == 0)
                break;
#else
            const ssize_t got = ::read(0, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
#endif
            pending.append(buffer, static_cast<std::size_t>(got));
            // One read can bring part of a line or several: "st" stays in pending until "op\n"
            // arrives, then end is 4 and the line matches.
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                if (IsStopLine(pending.data(), end)) {
                    gStop.store(true);
                    return;
                }
                pending.erase(0, end + 1);
            }
            if (pending.size() > 4096) pending.clear(); // no line that long means anything
        }
        // Reached at the end of the input and on a read error alike.
        gStop.store(true);
    }).detach();
}

} // namespace pellwick
