// The demo: its own working folder and game folders, said to be a demo.

#include "core/demodata.h"

#include "core/foldersettings.h"
#include "core/seedimport.h"
#include "host/host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace seedwright;
namespace fs = std::filesystem;

namespace {
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
} // namespace

TEST(Demo, SetsUpItsOwnGameFoldersAndKeepsWhatThePlayerChanged) {
    const fs::path folder = fs::temp_directory_path() / "seedwright-demo-test";
    fs::remove_all(folder);
    demo::DemoFolder made;
    ASSERT_TRUE(demo::prepareDemo(folder, &made));
    EXPECT_TRUE(demo::isDemoFolder(folder));
    EXPECT_FALSE(demo::isDemoFolder(folder / "Game"));
    EXPECT_EQ(made.scenarios, folder / "Game" / "Scenarios");
    EXPECT_EQ(read(folder / "THIS IS A DEMO.txt").rfind("This folder is the demo of Seedwright", 0),
              0u);
    // The settings point at the demo's own game folders.
    EXPECT_EQ(settings::readFolderSetting(folder / "Vostrel1.ini"),
              host::utf8FromPath(made.scenarios));
    EXPECT_EQ(settings::readFolderSetting(folder / "Vostrel2.ini"),
              host::utf8FromPath(made.savedGames));
    EXPECT_TRUE(fs::is_regular_file(made.scenarios / "Frostmere Pass.scn"));
    EXPECT_TRUE(fs::is_regular_file(made.savedGames / "Highland Clash.ees"));
    // Every seed map and premade map is there.
    const seeds::MissingData missing = seeds::findMissingData(host::utf8FromPath(folder));
    EXPECT_FALSE(missing.any());
    std::size_t seedMaps = 0;
    for (const auto& e : fs::directory_iterator(folder))
        seedMaps +=
            host::matchesPattern(host::utf8FromPath(e.path().filename()), "Dunmarrow*PM*.ini");
    EXPECT_EQ(seedMaps, 84u);

    // Trying the demo again keeps what the player did in it.
    std::ofstream(folder / "Dunmarrow2PM0.ini", std::ios::binary) << "renamed in the demo";
    std::ofstream(folder / "Vostrel1.ini", std::ios::binary) << "D:\\elsewhere\r\n";
    ASSERT_TRUE(demo::prepareDemo(folder));
    EXPECT_EQ(read(folder / "Dunmarrow2PM0.ini"), "renamed in the demo");
    EXPECT_EQ(read(folder / "Vostrel1.ini"), "D:\\elsewhere\r\n");
    fs::remove_all(folder);
}
