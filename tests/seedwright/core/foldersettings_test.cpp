/*
 * Checks how a folder path is stored as one line of a settings file and read back. The first test
 * hands raw text straight to the parser; the others go through real files in a temporary folder
 * that the fixture empties before each test and removes afterwards. They compare the file's raw
 * bytes as well as the value read back, because matching errors in writer and reader would
 * otherwise cancel out.
 */
#include "core/foldersettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace seedwright;
namespace fs = std::filesystem;

TEST(SettingsLine, ReadsTheWholeFirstValue) {
    struct Case {
        std::string content;
        std::string value;
    };
    const Case cases[] = {
        {"C:\\Halvane\\Dunmarrow\\Data\\Scenarios\r\n", "C:\\Halvane\\Dunmarrow\\Data\\Scenarios"},
        {"D:\\Games,Old\\Scenarios\r\n", "D:\\Games,Old\\Scenarios"}, // a comma stays in the path
        {"  \t D:\\Maps\r\n", "D:\\Maps"},                            // leading blanks skipped
        {"\"D:\\Quoted, Maps\\Scenarios\" and more\r\n", "D:\\Quoted, Maps\\Scenarios"},
        {"\"D:\\Unclosed\r\nnext", "D:\\Unclosed"}, // quote runs to the line end
        {"D:\\Trailing\\\r\n", "D:\\Trailing\\"},
        {"first\nsecond\r\n", "first"},
        {"no line end", "no line end"},
        {"\r\nsecond", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings::parseFirstValue(c.content), c.value) << c.content;
}

class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The running test's name is part of the path, so different tests do not share a folder
        // even when they run at the same time.
        folder = fs::temp_directory_path() /
                 ("seedwright-settings-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string bytesOf(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path folder;
};

TEST_F(SettingsFile, WritesOneLineInTheCodePageAndReadsItBack) {
    const fs::path file = folder / settings::kScenariosFile;
    EXPECT_FALSE(settings::readFolderSetting(file)) << "missing file";
    const std::string path = "D:\\Spiele,Alt\\Szenarien é";
    ASSERT_TRUE(settings::writeFolderSetting(file, path).ok);
    // The é is stored as the single byte E9, and the comma in the path needs no quotes around it.
    EXPECT_EQ(bytesOf(file), "D:\\Spiele,Alt\\Szenarien \xE9\r\n");
    EXPECT_EQ(settings::readFolderSetting(file), path);
}

TEST_F(SettingsFile, RefusesWhatItCannotStoreAndKeepsTheOldFile) {
    const fs::path file = folder / settings::kSavedGamesFile;
    ASSERT_TRUE(settings::writeFolderSetting(file, "D:\\Saved").ok);
    // The code page has no bytes for these characters. The refusal has to name the settings file
    // and leave the earlier line as it was.
    const auto refused = settings::writeFolderSetting(file, "D:\\セーブ");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.reason.find("Vostrel2.ini"), std::string::npos) << refused.reason;
    EXPECT_EQ(bytesOf(file), "D:\\Saved\r\n");
    // A folder in place of the file cannot be replaced.
    const fs::path blocked = folder / settings::kScenariosFile;
    fs::create_directory(blocked);
    EXPECT_FALSE(settings::writeFolderSetting(blocked, "D:\\Maps").ok);
    EXPECT_FALSE(settings::readFolderSetting(blocked));
}
