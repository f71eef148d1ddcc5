// Where the map tool works, and what it brings into the player's own folder.

#include "core/workplace.h"

#include "host/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

using namespace seedwright;
using namespace seedwright::workplace;
namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own under the system's temporary folder, named after the running
// test, so tests of this fixture never see one another's files.
class WorkplaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               (std::string("seedwright-workplace-") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was stopped before TearDown leaves its folder behind, and old files there
        // would upset the exact listings and the checks of the created flag.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        // With an error code, a failed removal does not throw out of TearDown; the next SetUp of
        // the same test clears what is left.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    static std::string read(const fs::path& p) {
        // Binary mode keeps "\r\n" as two bytes on Windows. A file that cannot be opened reads as
        // an empty string, so comparing two reads proves something only when the files are known
        // to exist.
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::vector<std::string> entries(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(host::utf8FromPath(e.path().filename()));
        // A directory iterator gives no fixed order. Sorting by bytes puts digits before capitals,
        // so "4PGVa.ini" comes before "Dunmarrow2PM0.ini" in the expected lists.
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path root;
};

} // namespace

TEST_F(WorkplaceTest, TheStartFolderIsUsedUnlessItCannotBeWrittenOrAnInstalledProgramIsAway) {
    const fs::path seeds = root / "seeds";
    const fs::path home = root / "home";
    fs::create_directories(seeds);
    fs::create_directories(home);
    std::ofstream(seeds / "Dunmarrow2PM0.ini") << "seed";
    // The home folder is writable and not empty, so the rows below show that a file which is no
    // seed map does not count as one.
    std::ofstream(home / "notes.txt") << "not a map";
#ifdef _WIN32
    const fs::path installed = fs::path(L"C:\\Program Files\\Dunmarrow Toolkit");
#else
    const fs::path installed = "/usr/bin";
#endif
    // This folder is never created: the rows that use it pass a program folder that is not on the
    // disk.
    const fs::path ownCopy = root / "unpacked";
    // An installed tree outside the system folders: bin/ beside the desktop
    // entry of share/applications.
    const fs::path tree = root / "tree";
    fs::create_directories(tree / "bin");
    fs::create_directories(tree / "share" / "applications");
    std::ofstream(tree / "share" / "applications" / "seedwright.desktop") << "[Desktop Entry]";
    struct Case {
        fs::path started;
        fs::path program;
        UserFolderReason expected;
    };
    // The start folder is judged first: an empty, missing or read-only one gives CannotWrite
    // wherever the program lies, so the last row is not InstalledElsewhere. The program's folder
    // matters only when the start folder is writable but holds no seed map: home gives
    // InstalledElsewhere from tree/bin, but None from the unpacked copy or an empty program path.
    const Case cases[] = {
        {seeds, installed, UserFolderReason::None},
        {home, installed, UserFolderReason::InstalledElsewhere},
        {home, ownCopy, UserFolderReason::None},
        {home, tree / "bin", UserFolderReason::InstalledElsewhere},
        {seeds, tree / "bin", UserFolderReason::None},
        {home, fs::path(), UserFolderReason::None},
        {fs::path(), ownCopy, UserFolderReason::CannotWrite},
        {root / "missing", ownCopy, UserFolderReason::CannotWrite},
        {installed, installed, UserFolderReason::CannotWrite},
    };
    for (const Case& c : cases)
        EXPECT_EQ(whyUseUserFolder(c.started, c.program), c.expected)
            << host::utf8FromPath(c.started) << " from " << host::utf8FromPath(c.program);
}

TEST_F(WorkplaceTest, UserFolderGetsTheSuppliedFilesOnceAndKeepsItsOwn) {
    fs::create_directory(root / "program");
    const fs::path program = root / "program";
    std::ofstream(program / "Dunmarrow2PM0.ini", std::ios::binary) << "seed\0map";
    std::ofstream(program / "4PGVa.ini", std::ios::binary) << "premade";
    std::ofstream(program / "Vostrel1.ini", std::ios::binary) << "C:\\Games\r\n";
    std::ofstream(program / "Greyfen.bak", std::ios::binary) << "quick name map";
    // The program itself must not be brought along, so it is absent from the listing expected
    // below.
    std::ofstream(program / "seedwright.exe", std::ios::binary) << "program";
    // Neither level of this path exists yet, so the call has to create the parent folder as well.
    const fs::path user = root / "user data" / "seedwright";

    const UserFolder first = prepareUserFolder(program, user);
    EXPECT_TRUE(first.ready) << first.reason;
    EXPECT_TRUE(first.created);
    EXPECT_EQ(entries(user), (std::vector<std::string>{"4PGVa.ini", "Dunmarrow2PM0.ini",
                                                       "Greyfen.bak", "Vostrel1.ini"}));
    EXPECT_EQ(read(user / "Dunmarrow2PM0.ini"), read(program / "Dunmarrow2PM0.ini"));

    // Later starts keep what the user changed there and add what is new.
    std::ofstream(user / "Vostrel1.ini", std::ios::binary) << "D:\\Maps\r\n";
    // This seed is only in the program's folder, while Vostrel1.ini now differs between the two,
    // so one call shows both adding and keeping.
    std::ofstream(program / "Dunmarrow3PM1.ini", std::ios::binary) << "another seed";
    const UserFolder again = prepareUserFolder(program, user);
    EXPECT_TRUE(again.ready) << again.reason;
    // The flag tells whether the folder was made, not whether files were added: a seed is copied
    // in here and it is still false.
    EXPECT_FALSE(again.created);
    EXPECT_EQ(read(user / "Vostrel1.ini"), "D:\\Maps\r\n");
    EXPECT_EQ(read(user / "Dunmarrow3PM1.ini"), "another seed");

    // A user folder that cannot be made is reported, not used.
    const UserFolder below = prepareUserFolder(program, program / "seedwright.exe" / "data");
    EXPECT_FALSE(below.ready);
    EXPECT_NE(below.reason.find("data"), std::string::npos) << below.reason;
}

// An installed program started from the home folder brings nothing into its
// own folder: no stand-in map ever lands where a real game would use it.
TEST_F(WorkplaceTest, AnInstalledProgramStartsItsUserFolderEmpty) {
    const fs::path user = root / "share" / "seedwright";
    // An empty program path means there is no folder to bring files from.
    const UserFolder made = prepareUserFolder(fs::path(), user);
    EXPECT_TRUE(made.ready) << made.reason;
    EXPECT_TRUE(made.created);
    // Listing a missing folder would throw, so this also shows that the folder is really there.
    EXPECT_TRUE(entries(user).empty());
}

TEST_F(WorkplaceTest, TheFirstUseOfTheUserFolderIsToldWithBothFolders) {
    const fs::path started = root / "home";
    const fs::path user = root / "data" / "seedwright";
    // The path is taken by value because make_preferred changes it in place; on Windows it turns
    // slashes into backslashes, as the notice is expected to show them.
    auto quoted = [](fs::path p) {
        std::string text(1, '"');
        text.append(host::utf8FromPath(p.make_preferred()));
        return text.append(1, '"');
    };
    EXPECT_EQ(userFolderNotice(UserFolderReason::InstalledElsewhere, started, user),
              "Seedwright was started in the folder " + quoted(started) +
                  ", which holds no seed maps.\r\n\r\nIt works in its own folder " + quoted(user) +
                  ": its settings, the seed maps you import, the working copy and the Quick Name "
                  "maps are kept there.");
    EXPECT_EQ(userFolderNotice(UserFolderReason::CannotWrite, started, user),
              "The folder " + quoted(started) +
                  " cannot be written.\r\n\r\nSeedwright keeps its settings, the working copy "
                  "and the Quick Name maps in " +
                  quoted(user) + ".");
    // With no reason to leave the start folder there is nothing to tell, so the text is empty even
    // though both folders are given.
    EXPECT_EQ(userFolderNotice(UserFolderReason::None, started, user), "");
}
