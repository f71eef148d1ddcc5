// Clean-up removes only files that are provably the program's own: its
// marker and the id of a process that is gone. A download's part files and
// another live run's files stay, however old.
#include "fixtures.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace contract {
namespace {

void Plant(const fs::path& p, const std::string& bytes, std::chrono::seconds age) {
    WriteFile(p, bytes);
    timeval times[2];
    ::gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= static_cast<time_t>(age.count());
    times[1] = times[0];
    ASSERT_EQ(::utimes(p.c_str(), times), 0);
}

// The map tool started on a working folder whose game folders hold, older
// than its half-minute limit, a download in progress, another tool's part
// file, a leftover of a live run of ours and one of a run that is gone. It
// runs a few seconds and is closed: only the dead run's leftover is gone.
TEST(StartUp, MapToolRemovesOnlyItsOwnLeftovers) {
    const fs::path program = Program("seedwright");
    if (!fs::exists(program)) GTEST_SKIP() << "the window programs are not built (BUILD_GUI=OFF)";
    TestFolder folder;
    const fs::path scenarios = folder.path() / "Scenarios";
    const fs::path saved = folder.path() / "Saved Games";
    fs::create_directories(scenarios);
    fs::create_directories(saved);
    WriteFile(folder.path() / "Vostrel1.ini", scenarios.string() + "\r\n");
    WriteFile(folder.path() / "Vostrel2.ini", saved.string() + "\r\n");
    const std::string live = std::to_string(::getpid());
    const std::string dead = std::to_string(DeadPid());
    const std::map<fs::path, std::string> kept{
        {scenarios / "Shared_Map.scn.part", "half of a map a browser is downloading"},
        {saved / "Campaign.ees.part2", "another tool's second part"},
        {scenarios / ("Busy.scn." + live + ".seedwright-part"), "a live run's part"},
        {folder.path() / ("tempnames.ini." + live + ".seedwright-part"), "a live run's part"},
    };
    const fs::path own = scenarios / ("Old.scn." + dead + ".seedwright-part");
    for (const auto& [p, bytes] : kept)
        Plant(p, bytes, 60s);
    Plant(own, "a dead run's part", 60s);

    Command c;
    c.argv = {program.string()};
    c.folder = folder.path();
    c.env = {"QT_QPA_PLATFORM=offscreen"};
    c.deadline = 30s;
    Child window(c);
    ASSERT_TRUE(window.started());
    std::this_thread::sleep_for(3s);
    ASSERT_FALSE(window.ended()) << "the map tool ended by itself: " << window.wait().describe();
    window.signal(SIGTERM);
    const Outcome o = window.wait();
    EXPECT_FALSE(o.timedOut) << "the map tool did not end on SIGTERM";
    for (const auto& [p, bytes] : kept)
        EXPECT_TRUE(ReadFile(p) == bytes) << p << " was removed or changed";
    EXPECT_FALSE(fs::exists(own)) << own << " (its process is gone) was not removed";
}

} // namespace
} // namespace contract
