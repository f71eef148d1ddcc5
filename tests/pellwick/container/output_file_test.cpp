// OutputFile on real files in a temporary folder, for what only the layer
// itself can show: the part file's name at the length limit, the order in
// which two writers of one target take turns, a target changed by another
// program between Open and the rename, and a new output (one the folder
// form found absent and opens without another look) meeting a file made in
// its place meanwhile.
#include "output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using pellwick::OutputFile;
using pellwick::OutputFolders;
using pellwick::PartFileName;

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

bool Put(OutputFile& output, const std::string& text) {
    return output.Write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PartFileName, FitsBesideTheLongestNameAndNeverSplitsACharacter) {
    const std::string suffix = ".4242.pellwick-part"; // 19 bytes
    const std::string e = "\xC3\xA9";                 // "é", two bytes in UTF-8
    struct Case {
        const char* what;
        std::string name;
        unsigned attempt;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"a short name", "out.bin", 0, "out.bin" + suffix},
        {"a later attempt", "out.bin", 3, "out.bin.4242-3.pellwick-part"},
        {"236 bytes: the whole just fits", std::string(236, 'a'), 0,
         std::string(236, 'a') + suffix},
        {"250 bytes: cut to 236", std::string(250, 'b'), 0, std::string(236, 'b') + suffix},
        {"255 bytes, a later attempt", std::string(255, 'c'), 12,
         std::string(233, 'c') + ".4242-12.pellwick-part"},
        // 235 ASCII bytes, then "é": byte 236 would be the first half of it.
        {"the cut falls inside a character", std::string(235, 'd') + e + "x", 0,
         std::string(235, 'd') + suffix},
        {"the cut falls after a character", std::string(234, 'f') + e + "x", 0,
         std::string(234, 'f') + e + suffix},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string part = PartFileName(c.name, 4242, c.attempt);
        EXPECT_EQ(part, c.expected);
        EXPECT_LE(part.size(), pellwick::kLongestName);
    }
}

TEST(PartFileName, WideNamesCountUtf16UnitsAndKeepSurrogatePairsWhole) {
    const std::wstring suffix = L".7.pellwick-part"; // 16 units
    const std::wstring pair = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
    EXPECT_EQ(PartFileName(std::wstring(239, L'a'), 7, 0), std::wstring(239, L'a') + suffix);
    EXPECT_EQ(PartFileName(std::wstring(255, L'a'), 7, 0), std::wstring(239, L'a') + suffix);
    // The pair at units 238 and 239: cutting after 239 units would split it.
    const std::wstring name = std::wstring(238, L'a') + pair + L"tail";
    EXPECT_EQ(PartFileName(name, 7, 0), std::wstring(238, L'a') + suffix);
}

class OutputFileOnDisk : public testing::Test {
  protected:
    void SetUp() override {
#ifdef _WIN32
        const int pid = _getpid();
#else
        const int pid = ::getpid();
#endif
        dir_ = fs::temp_directory_path() /
               ("pellwick-output-" + std::to_string(pid) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

// The second writer of an existing target waits for the first to put its
// file in place, then replaces that file (not the one it found when it
// began), so the last writer's bytes stand and both succeed.
TEST_F(OutputFileOnDisk, TwoWritersOfOneTargetTakeTurns) {
    const fs::path target = dir_ / "out.bin";
    WriteText(target, "old");
    OutputFile first;
    std::string why;
    ASSERT_TRUE(first.Open(target, why)) << why;
    ASSERT_TRUE(Put(first, "first writer"));

    bool secondOpened = false;
    bool secondCommitted = false;
    std::string secondWhy;
    std::chrono::steady_clock::time_point secondOpenedAt;
    std::thread second([&] {
        OutputFile output;
        secondOpened = output.Open(target, secondWhy);
        secondOpenedAt = std::chrono::steady_clock::now();
        if (!secondOpened) return;
        secondCommitted = Put(output, "second writer") && output.Commit(secondWhy);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadText(target), "old"); // the second writer waits; nothing was replaced yet
    const auto committedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(first.Commit(why)) << why;
    second.join();
    EXPECT_TRUE(secondOpened) << secondWhy;
    EXPECT_TRUE(secondCommitted) << secondWhy;
    EXPECT_GE(secondOpenedAt, committedAt);
    EXPECT_EQ(ReadText(target), "second writer");
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"out.bin"});
}

// Right before the rename the target is compared with what Open found: a
// file another program changed meanwhile (its size, its modification time)
// or put in its place is kept, the output fails and leaves nothing behind.
TEST_F(OutputFileOnDisk, ATargetChangedByAnotherProgramDuringTheRunIsKept) {
    const fs::path target = dir_ / "out.bin";
    struct Case {
        const char* what;
        void (*change)(const fs::path&);
        std::string left;
    };
    const std::vector<Case> cases{
        {"rewritten in place", [](const fs::path& p) { WriteText(p, "edited by another program"); },
         "edited by another program"},
#ifndef _WIN32
        // (On Windows the file cannot be replaced while the run holds it
        // open for its lock: the other program's rename fails.)
        {"replaced by another file",
         [](const fs::path& p) {
             WriteText(p.string() + ".other", "another file");
             fs::rename(p.string() + ".other", p);
         },
         "another file"},
#endif
        {"touched, bytes as they were",
         [](const fs::path& p) {
             fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
         },
         "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(target, "old");
        OutputFile output;
        std::string why;
        ASSERT_TRUE(output.Open(target, why)) << why;
        ASSERT_TRUE(Put(output, "new bytes"));
        c.change(target);
        EXPECT_FALSE(output.Commit(why));
        EXPECT_NE(why.find("another program"), std::string::npos) << why;
        EXPECT_EQ(ReadText(target), c.left);
        EXPECT_EQ(Names(dir_), std::vector<std::string>{"out.bin"});
    }
}

// An output opened as absent (the folder form found no file at the target
// when the run began) is a new file, and whatever another program puts in
// its place since, before the output is opened or while it is written,
// stays: a file keeps its bytes, a link is not followed and the file it
// leads to is untouched; the output fails and leaves nothing behind.
// Outputs in one folder share that folder.
TEST_F(OutputFileOnDisk, AnAbsentTargetIsNeverReplacedByWhatAppearsInItsPlace) {
    const fs::path victim = dir_ / "victim.txt";
    struct Case {
        const char* what;
        void (*appear)(const fs::path& target, const fs::path& victim);
        bool written;     // the output is put in place
        std::string left; // the bytes at the target afterwards
        bool link;        // the target is a link afterwards
    };
    const std::vector<Case> cases{
        {"nothing appears", [](const fs::path&, const fs::path&) {}, true, "new bytes", false},
        {"another program's file",
         [](const fs::path& target, const fs::path&) { WriteText(target, "another program"); },
         false, "another program", false},
#ifndef _WIN32
        {"a link to another file",
         [](const fs::path& target, const fs::path& v) { fs::create_symlink(v, target); }, false,
         "the victim's bytes", true},
#endif
    };
    OutputFolders folders(4);
    for (const Case& c : cases) {
        for (const bool beforeOpen : {true, false}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(beforeOpen ? "before the output is opened" : "while it is written");
            WriteText(victim, "the victim's bytes");
            const fs::path target = dir_ / "out.bin";
            const fs::path beside = dir_ / "beside.bin";
            fs::remove(target);
            fs::remove(beside);
            OutputFile output;
            OutputFile other; // a second output in the same folder
            std::string why;
            if (beforeOpen) c.appear(target, victim);
            ASSERT_TRUE(output.Open(target, why, nullptr, 0, &folders, OutputFile::Known::kAbsent))
                << why;
            ASSERT_TRUE(other.Open(beside, why, nullptr, 0, &folders, OutputFile::Known::kAbsent))
                << why;
            ASSERT_TRUE(Put(output, "new bytes"));
            ASSERT_TRUE(Put(other, "beside"));
            if (!beforeOpen) c.appear(target, victim);
            EXPECT_EQ(output.Commit(why), c.written) << why;
            EXPECT_TRUE(other.Commit(why)) << why;
            EXPECT_EQ(ReadText(target), c.left);
            EXPECT_EQ(ReadText(beside), "beside");
            EXPECT_EQ(ReadText(victim), "the victim's bytes");
            EXPECT_EQ(fs::is_symlink(target), c.link);
            EXPECT_EQ(Names(dir_),
                      (std::vector<std::string>{"beside.bin", "out.bin", "victim.txt"}));
        }
    }
}

// Read-only is the file's mode as well as the system's answer, so a file
// without any write bit is refused for root too.
TEST_F(OutputFileOnDisk, AFileWithoutWriteBitsIsRefusedAndKept) {
    const fs::path target = dir_ / "ro.bin";
    WriteText(target, "keep me");
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    OutputFile output;
    std::string why;
    EXPECT_FALSE(output.Open(target, why));
    EXPECT_EQ(why, "it is read-only");
    EXPECT_EQ(pellwick::OutputRefusal(target), "it is read-only");
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(ReadText(target), "keep me");
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"ro.bin"});
}

} // namespace
