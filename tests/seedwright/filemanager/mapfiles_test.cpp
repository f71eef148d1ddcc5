/*
 * Runs copyMap, renameMap and deleteMap on real files and then looks at the bytes and names left
 * on disk. Each test gets two fresh folders under the temp folder, reached as UTF-8 strings in
 * scenarios and saved, and the tree is removed afterwards. The helpers put, get and has build
 * their paths with joinPath and pathFromUtf8. Several refusals are checked on disk as well as
 * through ok, since a refused call must also leave the files alone.
 */
#include "filemanager/mapfiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace seedwright;
namespace fs = std::filesystem;

class MapFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("seedwright-mapfiles-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was broken off never reached TearDown, so leftovers of the same test are
        // cleared first.
        fs::remove_all(root);
        fs::create_directories(root / "Scenarios");
        fs::create_directories(root / "Saved Games");
        scenarios = host::utf8FromPath(root / "Scenarios");
        saved = host::utf8FromPath(root / "Saved Games");
    }
    void TearDown() override { fs::remove_all(root); }
    void put(const std::string& folder, const std::string& name, const std::string& bytes) {
        std::ofstream(host::pathFromUtf8(host::joinPath(folder, name)), std::ios::binary) << bytes;
    }
    std::string get(const std::string& folder, const std::string& name) {
        std::ifstream in(host::pathFromUtf8(host::joinPath(folder, name)), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool has(const std::string& folder, const std::string& name) {
        return fs::exists(host::pathFromUtf8(host::joinPath(folder, name)));
    }
    fs::path root;
    std::string scenarios, saved;
};

TEST_F(MapFiles, CopyBetweenFoldersAlsoThroughATrailingSeparator) {
    // The explicit length keeps the zero bytes: 15 written characters plus the literal's own
    // terminator make 16. Without it the string would end after DMAP.
    const std::string map("DMAP\0\x80Player 1\0", 16);
    put(scenarios, "Arena.scn", map);
    ASSERT_TRUE(mapfiles::copyMap(scenarios, "Arena.scn", saved, "Arena.ees").ok);
    EXPECT_EQ(get(saved, "Arena.ees"), map);
    // Joining a name to this folder can double the separator, which must still lead to the same
    // place, so Back.scn is looked up through the plain spelling.
    const std::string withSeparator = scenarios + host::pathSeparator();
    ASSERT_TRUE(mapfiles::copyMap(saved, "Arena.ees", withSeparator, "Back.scn").ok);
    EXPECT_EQ(get(scenarios, "Back.scn"), map);
}

TEST_F(MapFiles, AnEmptyFolderSettingNeverMeansTheDriveRoot) {
    put(scenarios, "Arena.scn", "x");
    // A separator put after an empty folder would give a path such as /Arena.scn, so an empty
    // folder is refused both as source and as target.
    EXPECT_FALSE(mapfiles::copyMap(scenarios, "Arena.scn", "", "Arena.ees").ok);
    EXPECT_FALSE(mapfiles::copyMap("", "Arena.scn", saved, "Arena.ees").ok);
    EXPECT_FALSE(mapfiles::renameMap("", "Arena.scn", "B.scn").ok);
    EXPECT_FALSE(mapfiles::deleteMap("", "Arena.scn").ok);
    // No name at all names the folder itself, which is never copied or deleted.
    EXPECT_FALSE(mapfiles::copyMap(scenarios, "", saved, "").ok);
    EXPECT_FALSE(mapfiles::deleteMap(scenarios, "").ok);
    EXPECT_TRUE(fs::is_directory(root / "Scenarios"));
}

TEST_F(MapFiles, RenameMovesTheFileAndReplacesAnExistingTarget) {
    put(scenarios, "Alpha.scn", "alpha bytes");
    put(scenarios, "Beta.scn", "old beta");
    ASSERT_TRUE(mapfiles::renameMap(scenarios, "Alpha.scn", "Beta.scn").ok);
    EXPECT_FALSE(has(scenarios, "Alpha.scn"));
    EXPECT_EQ(get(scenarios, "Beta.scn"), "alpha bytes");
}

TEST_F(MapFiles, RenameOntoItselfKeepsTheFile) {
    put(scenarios, "Alpha.scn", "alpha bytes");
    // The second spelling, ./Alpha.scn with the platform's separator, names the same file with
    // different text, so comparing the names as strings would not notice it.
    for (const std::string& name :
         {std::string("Alpha.scn"), std::string(".") + host::pathSeparator() + "Alpha.scn"}) {
        EXPECT_FALSE(mapfiles::renameMap(scenarios, "Alpha.scn", name).ok) << name;
        EXPECT_EQ(get(scenarios, "Alpha.scn"), "alpha bytes");
    }
    // A failed copy (missing folder in the new name) deletes nothing.
    EXPECT_FALSE(mapfiles::renameMap(scenarios, "Alpha.scn",
                                     std::string("no") + host::pathSeparator() + "B.scn")
                     .ok);
    EXPECT_EQ(get(scenarios, "Alpha.scn"), "alpha bytes");
}

TEST_F(MapFiles, DeleteOnlyTheNamedFile) {
    put(saved, "One.ees", "1");
    put(saved, "Two.ees", "2");
    ASSERT_TRUE(mapfiles::deleteMap(saved, "One.ees").ok);
    EXPECT_FALSE(has(saved, "One.ees"));
    EXPECT_TRUE(has(saved, "Two.ees"));
    EXPECT_FALSE(mapfiles::deleteMap(saved, "One.ees").ok);
}
