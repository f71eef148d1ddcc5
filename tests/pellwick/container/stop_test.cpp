// Stopping a run: the stop line on standard input, the stop signals, and on
// Windows the console handler that holds the process open after a close
// event until the part files are removed (Windows ends the process as soon
// as the handler returns).
#include "stop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

TEST(Stop, OnlyTheLineStopAsksForAStop) {
    const struct {
        const char* line;
        bool stops;
    } cases[] = {
        {"stop", true}, {" stop  ", true}, {"stop\r", true},  {"stop \r", true},
        {"", false},    {"STOP", false},   {"stopp", false},  {"s top", false},
        {"no", false},  {"stop.", false},  {"\tstop", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pellwick::IsStopLine(c.line, std::strlen(c.line)), c.stops) << c.line;
}

// The last test of this suite: the stop flag stays set for the process.
TEST(Stop, StopEventsSetTheFlagWithoutEndingTheProcess) {
    ASSERT_FALSE(pellwick::StopRequested());
#ifdef _WIN32
    std::atomic<bool> returned{false};
    std::thread handler;
    {
        const pellwick::StopScope scope;
        // Ctrl+C only asks: its handler returns at once.
        EXPECT_EQ(pellwick::OnConsoleEvent(CTRL_C_EVENT), 1);
        EXPECT_TRUE(pellwick::StopRequested());
        // A close event waits until the run is done with its part files.
        handler = std::thread([&] {
            pellwick::OnConsoleEvent(CTRL_CLOSE_EVENT);
            returned = true;
        });
        Sleep(500);
        EXPECT_FALSE(returned.load()) << "the handler returned before the clean-up";
    } // the run's end: the part files are gone
    handler.join();
    EXPECT_TRUE(returned.load());
#else
    const pellwick::StopScope scope;
    std::raise(SIGTERM);
    EXPECT_TRUE(pellwick::StopRequested());
    std::raise(SIGINT); // still caught: the process goes on
    EXPECT_TRUE(pellwick::StopRequested());
#endif
}

} // namespace
