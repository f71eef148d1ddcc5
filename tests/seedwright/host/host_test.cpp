/*
 * Runs the host layer against real files and folders and checks its path, pattern and text
 * conversions with fixed tables. The file suites are aliases of one fixture, so each test starts
 * in an empty folder. They mostly check a call's result first, then the bytes on disk, then the
 * whole folder listing, which would show a forgotten part file. The last file suite also takes the
 * write apart into its steps: resolve a WriteTarget, create and fill a TempFile beside it, then
 * call putInPlace.
 */
#include "host/host.h"
#include "host/ownfiles.h"
#include "host/safewrite.h"
#include "host/utf8.h"
#include "host/writetarget.h"

#include "host_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace seedwright::host;
using seedwright::host_test::TempFolder;

namespace {

// Builds 200008 bytes in which a lost, repeated or swapped block shows up. Within a run of 256 the
// factor 7 reaches every byte value, and i / 256 shifts the next run by one: i = 0 gives 0, i =
// 256 gives 1793 & 0xFF = 1.
std::string binaryBytes() {
    std::string bytes;
    for (int i = 0; i < 200000; ++i)
        bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
    // The length is passed because the text starts with a NUL, which would otherwise end it at
    // once. NUL, CR LF and 0x1A are bytes that a text-mode or C-string copy can change or stop at.
    bytes += std::string("\0\r\n\x1a end", 8);
    return bytes;
}

} // namespace

using CopyTest = TempFolder;

TEST_F(CopyTest, CopiesEveryByteAndReplacesTheTarget) {
    const std::string bytes = binaryBytes();
    const fs::path from = write("Alpha.scn", bytes);
    const fs::path to =
        write("Alpha.ees", "an older, longer saved game that must be replaced completely");
    ASSERT_TRUE(copyFileExact(from, to).ok);
    EXPECT_EQ(read(to), bytes);
    EXPECT_EQ(read(from), bytes);
    EXPECT_EQ(entries(), (std::vector<std::string>{"Alpha.ees", "Alpha.scn"}))
        << "no part file left behind";
}

TEST_F(CopyTest, RefusesCopiesOntoTheSourceUnderAnySpelling) {
    const fs::path from = write("Same.scn", "keep me");
    // The folder has to exist, or the spelling through sub/.. would lead nowhere on POSIX systems
    // and fail for the wrong reason.
    fs::create_directory(root / "sub");
    // A comparison of the path texts would catch the first spelling but not necessarily the other
    // two, which lead to the same file by a detour.
    const fs::path spellings[] = {from, root / "." / "Same.scn", root / "sub" / ".." / "Same.scn"};
    for (const auto& to : spellings) {
        const FileResult r = copyFileExact(from, to);
        EXPECT_FALSE(r.ok) << to;
        EXPECT_FALSE(r.reason.empty());
        // Checked after each attempt, since opening the target for writing would already have
        // emptied the source.
        EXPECT_EQ(read(from), "keep me");
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"Same.scn", "sub"}));
}

TEST_F(CopyTest, FailuresLeaveTheTargetAsItWas) {
    const fs::path target = write("Target.ees", "old");
    fs::create_directory(root / "folder.scn");
    // A missing source, a folder as source, and a read-only target.
    EXPECT_FALSE(copyFileExact(root / "missing.scn", target).ok);
    EXPECT_FALSE(copyFileExact(root / "folder.scn", target).ok);
    EXPECT_FALSE(copyFileExact(root, target).ok);
    const fs::path source = write("New.scn", "new");
    // On POSIX a rename over a file asks for rights on the folder, not on the file. A copy that
    // ends in a rename is therefore not stopped by this permission alone; the refusal has to come
    // from looking at the target.
    fs::permissions(target,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_FALSE(copyFileExact(source, target).ok);
    // One look covers the four failed attempts above, as each of them was aimed at this target.
    EXPECT_EQ(read(target), "old");
    // Into a folder that does not exist.
    EXPECT_FALSE(copyFileExact(source, root / "nowhere" / "New.ees").ok);
    // Shows two things at once: no failed copy left a part file, and the missing folder was not
    // created on the way.
    EXPECT_EQ(entries(), (std::vector<std::string>{"New.scn", "Target.ees", "folder.scn"}));
}

TEST_F(CopyTest, WriteFileReplacingKeepsReadOnlyFilesAndReplacesOthers) {
    const fs::path file = write("Vostrel1.ini", "old\r\n");
    ASSERT_TRUE(writeFileReplacing(file, "new\r\n").ok);
    EXPECT_EQ(read(file), "new\r\n");
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const FileResult r = writeFileReplacing(file, "newer\r\n");
    EXPECT_FALSE(r.ok);
    // The reason has to name the file, so that a user who reads it knows which one was refused.
    EXPECT_NE(r.reason.find("Vostrel1.ini"), std::string::npos) << r.reason;
    EXPECT_EQ(read(file), "new\r\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"Vostrel1.ini"}));
}

TEST_F(CopyTest, DeleteRemovesFilesOnly) {
    const fs::path file = write("Gone.scn", "x");
    // The folder is empty on purpose: a plain filesystem remove would delete an empty folder, so
    // its survival shows that deleteFile looks at the kind of entry.
    fs::create_directory(root / "Folder.scn");
    EXPECT_TRUE(deleteFile(file).ok);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(deleteFile(file).ok) << "a missing file is a failure";
    EXPECT_FALSE(deleteFile(root / "Folder.scn").ok);
    EXPECT_TRUE(fs::is_directory(root / "Folder.scn"));
}

using ListTest = TempFolder;

TEST_F(ListTest, MatchesThePatternWithoutRegardToCaseAndSortsByName) {
    for (const char* name :
         {"beta.scn", "Alpha.SCN", "gamma.Scn", "delta.ees", "scn", "epsilon.scn.bak", "Zeta.scn"})
        write(name, "x");
    // The name fits the pattern, so its absence from the result shows that folders are left out.
    fs::create_directory(root / "folder.scn");
    const auto names = listMatching(root, "*.scn");
    ASSERT_TRUE(names);
    // Zeta.scn comes last because the order ignores case; in plain byte order it would stand
    // before beta.scn.
    EXPECT_EQ(*names, (std::vector<std::string>{"Alpha.SCN", "beta.scn", "gamma.Scn", "Zeta.scn"}));
    // A folder that cannot be listed gives no result at all, which a caller can tell from an empty
    // list.
    EXPECT_FALSE(listMatching(root / "missing", "*.scn"));
    EXPECT_FALSE(listMatching(fs::path(), "*.scn"));
}

TEST(Pattern, Wildcards) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    // Map.scn.scn needs the star to reach past the first ".scn", and .scn needs it to stand for
    // nothing, while a question mark takes exactly one character. The Ärger row needs case folding
    // beyond ASCII: in UTF-8 the two letters differ in their second byte, 0x84 against 0xA4.
    const Case cases[] = {
        {"Map.scn", "*.scn", true},
        {"MAP.SCN", "*.scn", true},
        {"Map.scn.scn", "*.scn", true},
        {"Map.scnx", "*.scn", false},
        {"Map.ees", "*.scn", false},
        {".scn", "*.scn", true},
        {"a.bak", "?.bak", true},
        {"ab.bak", "?.bak", false},
        {"anything", "*", true},
        {"Ärger.scn", "ärger.*", true},
        {"x", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesPattern(c.name, c.pattern), c.match) << c.name << " / " << c.pattern;
}

TEST(Paths, JoinKeepsTheFolderAsTyped) {
    const std::string sep(1, pathSeparator());
    EXPECT_EQ(joinPath("Games", "a.scn"), "Games" + sep + "a.scn");
    // A folder that already ends in a separator gets a second one; the typed text is joined as it
    // is, not tidied.
    EXPECT_EQ(joinPath("Games" + sep, "a.scn"), "Games" + sep + sep + "a.scn");
    // Going through a path and back must keep characters outside ASCII, and the slash must not
    // turn into the platform's own separator.
    EXPECT_EQ(utf8FromPath(pathFromUtf8("Ägypten/€ map.scn")), "Ägypten/€ map.scn");
}

TEST(Paths, DefaultGameFolders) {
#ifdef _WIN32
    EXPECT_EQ(defaultScenariosFolder(), "C:\\Halvane\\Dunmarrow\\Data\\Scenarios");
    EXPECT_EQ(defaultSavedGamesFolder(), "C:\\Halvane\\Dunmarrow\\Data\\Saved Games");
#else
    // A string must not be built from a null pointer, so an unset HOME counts as empty and the
    // expected folders then begin at "/.wine".
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    EXPECT_EQ(defaultScenariosFolder(), home + "/.wine/drive_c/Halvane/Dunmarrow/Data/Scenarios");
    EXPECT_EQ(defaultSavedGamesFolder(),
              home + "/.wine/drive_c/Halvane/Dunmarrow/Data/Saved Games");
#endif
}

TEST(CodePage, RoundTripsWindows1252AndRefusesOtherCharacters) {
    const std::string text = "C:\\Spiele\\Dunmarrow – Karten € ñ ÿ";
    const auto bytes = utf8ToCp1252(text);
    ASSERT_TRUE(bytes);
    // The second text is an ASCII twin with one byte per character. The dash and the euro sign
    // take three bytes each in UTF-8, but must shrink to one here.
    EXPECT_EQ(bytes->size(), std::string("C:\\Spiele\\Dunmarrow - Karten E n y").size());
    // Index 20 follows "C:\Spiele\Dunmarrow " with its 20 characters, 0 to 19. The cast is needed
    // because a plain char may be signed and would then compare as a negative number.
    EXPECT_EQ(static_cast<unsigned char>((*bytes)[20]), 0x96) << "en dash";
    EXPECT_EQ(cp1252ToUtf8(*bytes), text);
    EXPECT_FALSE(utf8ToCp1252("地図"));
    EXPECT_FALSE(utf8ToCp1252(std::string("\xC3", 1))) << "truncated sequence";
    // Every byte value survives decoding and encoding again.
    std::string all;
    // Includes the five values Windows-1252 leaves unassigned, such as 0x81; they too must decode
    // to something that encodes back to the same byte.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(all)), all);
}

TEST(Folders, MissingFolderIsNotReady) {
    EXPECT_EQ(checkFolder(fs::temp_directory_path()).state, FolderState::Ready);
    EXPECT_EQ(checkFolder(fs::temp_directory_path() / "no-such-drive-here").state,
              FolderState::NotReady);
}

#ifdef _WIN32
// A drive letter with nothing behind it and a folder path through a file read
// as "not ready", the same answer a drive with no disc gives.
TEST(Folders, DriveWithoutMediumOrFolderIsNotReady) {
    std::string unused;
    const DWORD mapped = GetLogicalDrives();
    for (char letter = 'Z'; letter >= 'D'; --letter) {
        // Bit 0 of the mask stands for A, so Z is bit 25. A clear bit means no drive has that
        // letter, and the search from the end takes the first such letter down to D.
        if ((mapped & (1u << (letter - 'A'))) == 0) {
            unused = std::string(1, letter) + ":\\";
            break;
        }
    }
    ASSERT_FALSE(unused.empty()) << "every drive letter is in use";
    const FolderCheck drive = checkFolder(pathFromUtf8(unused));
    EXPECT_EQ(drive.state, FolderState::NotReady) << unused << ": " << drive.reason;
    EXPECT_FALSE(drive.reason.empty());

    const fs::path file = fs::temp_directory_path() / "seedwright-folder-check.txt";
    { std::ofstream(file) << "x"; }
    EXPECT_EQ(checkFolder(file).state, FolderState::NotReady);
    // The parent of this path is a file, so the path can lead to no folder.
    EXPECT_EQ(checkFolder(file / "below").state, FolderState::NotReady);
    fs::remove(file);
}
#endif

using UserFolderTest = TempFolder;

TEST_F(UserFolderTest, WritableFoldersAreToldFromOthers) {
    EXPECT_TRUE(canWriteIn(root));
    EXPECT_EQ(entries(), std::vector<std::string>{}) << "the probe file is removed again";
    const fs::path file = write("plain.txt", "x");
    EXPECT_FALSE(canWriteIn(file)) << "a file is no folder";
    EXPECT_FALSE(canWriteIn(root / "missing"));
}

TEST_F(UserFolderTest, FolderWithoutWritePermissionCannotBeWritten) {
    fs::create_directory(root / "locked");
    // The folder itself stays readable; what is taken away is the right to make entries in it.
    // TearDown gives it back before the folder is removed.
    fs::permissions(root / "locked",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // Tries the real thing first: a stream that opens proves the permission does not bind this
    // process, as for root, and the expectation below would then say nothing about canWriteIn.
    if (std::ofstream(root / "locked" / "try.txt"))
        GTEST_SKIP() << "this test runs with the power to ignore file permissions, or on a "
                        "system where a folder's read-only flag does not stop new files";
    EXPECT_FALSE(canWriteIn(root / "locked"));
}

// System install locations count as not writable, whatever the rights of
// the user: an installed map tool run as root keeps no files there.
TEST(SystemFolders, AreToldFromOthersAndCountAsNotWritable) {
#ifdef _WIN32
    wchar_t buffer[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableW(L"ProgramFiles", buffer, MAX_PATH), 0u);
    // The path keeps its own copy of the text, so the buffer can serve the next call.
    const fs::path programFiles(buffer);
    ASSERT_GT(GetEnvironmentVariableW(L"SystemRoot", buffer, MAX_PATH), 0u);
    const fs::path windowsFolder(buffer);
    // The last row shares its beginning with a system folder but is a neighbour of it, so
    // comparing texts by prefix would give the wrong answer.
    const std::vector<std::pair<fs::path, bool>> cases = {
        {programFiles, true},
        {programFiles / "Dunmarrow Toolkit", true},
        {windowsFolder / "System32", true},
        {fs::temp_directory_path(), false},
        {fs::path(programFiles.wstring() + L" Extra"), false},
    };
#else
    // Rows need not exist on the machine. /usrx must not match by prefix, /home/player/usr must
    // not match by a component further down, and /usr/bin/../../tmp has to be reduced to /tmp
    // before it is judged.
    const std::vector<std::pair<fs::path, bool>> cases = {
        {"/usr", true},
        {"/usr/bin", true},
        {"/usr/share/seedwright/sample-maps", true},
        {"/usr/local/bin", true},
        {"/opt/seedwright", true},
        {"/etc", true},
        {"/usr/bin/../../tmp", false},
        {"/usrx", false},
        {fs::temp_directory_path(), false},
        {"/home/player/usr", false},
    };
#endif
    for (const auto& [folder, system] : cases)
        EXPECT_EQ(isSystemFolder(folder), system) << utf8FromPath(folder);
    for (const auto& [folder, system] : cases) {
        std::error_code ec;
        // Asked for existing folders only: a missing one is refused in any case and would not show
        // that the system rule did it.
        if (system && fs::is_directory(folder, ec)) {
            EXPECT_FALSE(canWriteIn(folder)) << utf8FromPath(folder);
        }
    }
}

// ---- the one safe write ----------------------------------------------------

namespace {
// The part name carries this number, and both branches return the same type, so that
// std::to_string gives plain digits on either system.
unsigned long thisProcess() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}
} // namespace

using SafeWriteTest = TempFolder;

// A file that happens to carry the name the write would give its part file
// is never opened, written or removed: the write takes the next free name.
TEST_F(SafeWriteTest, NeverTakesOverAFileOfThePartName) {
    const fs::path target = write("Arena.scn", "old map");
    const fs::path source = write("New.scn", "new map");
    // For process 4711 this is Arena.scn.4711.seedwright-part. It has to be the very name the
    // write tries first, or the test would pass without a collision.
    const std::string squatter = "Arena.scn." + std::to_string(thisProcess()) + ".seedwright-part";
    write(squatter, "someone's own file");
    ASSERT_TRUE(copyFileExact(source, target).ok);
    EXPECT_EQ(read(target), "new map");
    // The second way of writing meets the same taken name again, since the squatter is still
    // there.
    ASSERT_TRUE(writeFileReplacing(target, "written map").ok);
    EXPECT_EQ(read(target), "written map");
    EXPECT_EQ(read(root / squatter), "someone's own file");
    EXPECT_EQ(entries(), (std::vector<std::string>{"Arena.scn", squatter, "New.scn"}));
}

// Putting a finished file in place replaces the target in one step; when it
// cannot, the target and the finished file both stay as they were. A target
// that was missing when the write began is never replaced: a file made
// there meanwhile stays.
TEST_F(SafeWriteTest, PutInPlaceReplacesOrLeavesBothAsTheyWere) {
    // Call it after resolve, because the part file takes its folder and name from the target. An
    // ASSERT that fails in here leaves the lambda, not the test, so the steps after the call still
    // run.
    const auto finished = [](const WriteTarget& target, TempFile& part, const std::string& bytes) {
        ASSERT_FALSE(part.create(target.folder(), target.name(), TempFile::Kind::Part));
        ASSERT_TRUE(part.file().write(bytes.data(), bytes.size()));
    };
    const fs::path target = write("map.scn", "old");
    {
        WriteTarget map;
        ASSERT_FALSE(map.resolve(target));
        TempFile part;
        finished(map, part, "new");
        EXPECT_TRUE(putInPlace(part, map).done());
        EXPECT_EQ(read(target), "new");
        // The finished file now bears the target's name, so the part has nothing left to clear
        // away.
        EXPECT_FALSE(part.made());
    }
    // Read after the block, so it also shows that the end of the TempFile does not take the new
    // target with it.
    EXPECT_EQ(entries(), std::vector<std::string>{"map.scn"});

    // A folder is not replaced by a file.
    fs::create_directories(root / "folder" / "inside");
    {
        WriteTarget folder;
        // Resolving a folder succeeds; the refusal is expected later, from putInPlace.
        ASSERT_FALSE(folder.resolve(root / "folder"));
        TempFile part;
        finished(folder, part, "newer");
        const PutResult put = putInPlace(part, folder);
        EXPECT_FALSE(put.placed());
        EXPECT_TRUE(put.error);
        EXPECT_TRUE(fs::is_directory(root / "folder" / "inside"));
        EXPECT_EQ(read(part.path()), "newer");
    }
    // A part that another program removed before the rename (Windows keeps
    // an open file from being removed).
    {
        WriteTarget map;
        ASSERT_FALSE(map.resolve(target));
        TempFile part;
        finished(map, part, "newer");
        std::error_code removed;
        fs::remove(part.path(), removed);
        // Where the removal fails the case cannot be set up, and its checks are left out.
        if (!removed) {
            EXPECT_FALSE(putInPlace(part, map).placed());
            // The text "new" comes from the first block, so this case depends on that one having
            // run.
            EXPECT_EQ(read(target), "new");
        }
    }
    // Found missing, but another program made it before the rename.
    {
        WriteTarget fresh;
        // Must come before the write below: the target is recorded as missing here, and that
        // record is what forbids replacing the file that turns up afterwards.
        ASSERT_FALSE(fresh.resolve(root / "fresh.scn"));
        TempFile part;
        finished(fresh, part, "newer");
        write("fresh.scn", "another program's");
        const PutResult put = putInPlace(part, fresh);
        EXPECT_FALSE(put.placed());
        // The exact error tells this refusal from other failures, such as a missing folder or a
        // lack of rights.
        EXPECT_EQ(put.error, std::errc::file_exists);
        EXPECT_EQ(read(root / "fresh.scn"), "another program's");
        EXPECT_EQ(read(part.path()), "newer");
    }
    // Really missing: the file is made.
    {
        WriteTarget fresh;
        ASSERT_FALSE(fresh.resolve(root / "new.scn"));
        TempFile part;
        finished(fresh, part, "newest");
        EXPECT_TRUE(putInPlace(part, fresh).done());
        EXPECT_EQ(read(root / "new.scn"), "newest");
    }
    // The part files of the failed attempts were still readable inside their blocks and are gone
    // here, so a TempFile that was not placed removes its file when it goes out of scope.
    EXPECT_EQ(entries(), (std::vector<std::string>{"folder", "fresh.scn", "map.scn", "new.scn"}));
}

// ---- the one UTF-8 decoder ---------------------------------------------------

TEST(Utf8, DecodesStrictly) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::u32string> code; // nullopt: refused
    };
    // Overlong forms spell a character in more bytes than it needs: C1 A1 would give 0x61, the
    // letter a, and F0 82 82 AC would give U+20AC, which has a three-byte form. The limits are
    // tested from both sides: F4 8F BF BF is U+10FFFF and accepted, F4 90 80 80 would be U+110000
    // and is refused.
    const Case cases[] = {
        {"ASCII", "Ab 1", U"Ab 1"},
        {"two bytes", "\xC3\xA9", U"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", U"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
        {"last before the surrogates", "\xED\x9F\xBF", U"\uD7FF"},
        {"first after the surrogates", "\xEE\x80\x80", U"\uE000"},
        {"largest code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        {"overlong two-byte NUL", "\xC0\x80", std::nullopt},
        {"overlong two-byte letter", "\xC1\xA1", std::nullopt},
        {"overlong three-byte", "\xE0\x80\xAF", std::nullopt},
        {"overlong four-byte", "\xF0\x82\x82\xAC", std::nullopt},
        {"first surrogate", "\xED\xA0\x80", std::nullopt},
        {"last surrogate", "\xED\xBF\xBF", std::nullopt},
        {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
        {"lead byte F5", "\xF5\x80\x80\x80", std::nullopt},
        {"stray continuation", "a\x80", std::nullopt},
        {"cut short at the end", "\xE2\x82", std::nullopt},
        {"broken by a letter",
         "\xC3"
         "A",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One bad sequence refuses the whole text: "a" followed by a stray 0x80 gives nullopt, not
        // the letter that was read before it.
        EXPECT_EQ(seedwright::utf8::decode(c.text), c.code);
    }
    // A malformed sequence ends before the first byte that does not continue
    // it, so what follows is read on its own.
    const std::string broken = "\xE2\x82"
                               "A";
    const auto first = seedwright::utf8::decodeAt(broken, 0);
    EXPECT_FALSE(first.valid);
    // E2 announces three bytes, but the third is a letter. The size covers the two bytes that
    // belong together, so a caller that moves on by it arrives at the A and loses nothing.
    EXPECT_EQ(first.size, 2u);
    const auto next = seedwright::utf8::decodeAt(broken, 2);
    EXPECT_TRUE(next.valid);
    EXPECT_EQ(next.code, U'A');
    // Every code point written back comes out as it went in.
    for (const char32_t code : {U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000'}) {
        // The values sit at the edges of the encoded lengths: 7F takes one byte, 80 and 7FF two,
        // 800 and FFFF three, 10000 four. A wrong limit in append would give an overlong or broken
        // form, which the strict decoder refuses.
        std::string out;
        seedwright::utf8::append(out, code);
        EXPECT_EQ(seedwright::utf8::decode(out), std::u32string(1, code));
    }
}
