// Stopping a run cleanly: SIGINT, SIGTERM and SIGHUP (Ctrl+C, Ctrl+Break
// and the console's close, log-off and shut-down events on Windows) and, on request,
// a line "stop" on standard input or its end set one flag that the writers
// look at between blocks. They then remove the part files they were writing
// and the run ends with its "interrupted" status.
//
// Windows ends a process as soon as its handler of the close, log-off or
// shut-down event returns (after about 5 s at the latest). The handler
// therefore waits until the run says its part files are gone (StopScope's
// end, or MarkCleanedUp), for at most kCloseWaitMs.
#pragma once

namespace pellwick {

// True once a stop was asked for.
bool StopRequested();

// Catches the stop signals while it exists, and ignores SIGXFSZ (so that a
// write past `ulimit -f` fails with EFBIG); its end tells a waiting console
// handler that the part files are removed.
class StopScope {
  public:
    StopScope();
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;
};

// Stops the run when standard input ends or brings the line "stop" (the way
// a window program stops it, on every system). The reading thread is left
// blocked in its read when the run ends; it touches nothing but the flag.
void WatchInputForStop();

// What a line on standard input must be to ask for a stop ("stop", with
// spaces around it or a CR at its end).
bool IsStopLine(const char* line, unsigned long length);

#ifdef _WIN32
// The longest the console handler holds the process open after a close,
// log-off or shut-down event; Windows allows about 5000 ms.
inline constexpr unsigned long kCloseWaitMs = 4500;

// The console control handler itself (for the tests): sets the flag, and for
// the events after which Windows ends the process, waits for the clean-up.
int OnConsoleEvent(unsigned long event);

// Tells a waiting handler that the part files are removed.
void MarkCleanedUp();
#endif

} // namespace pellwick
