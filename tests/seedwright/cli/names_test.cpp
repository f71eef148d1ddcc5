// seedwright-names through the real program ($BIN_DIR/seedwright-names), run
// in a temporary folder: the offsets it prints against a plain byte-by-byte
// scan, the bytes rename writes, that a refused pair writes nothing, that
// only the named files are read and written (names exactly as given, the
// run's own temporary copies, outputs that are the input, links, FIFOs,
// read-only files), files above 2 GiB, and the exit statuses.
#include "program_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

unsigned char upper1252(unsigned char b) {
    if (b >= 'a' && b <= 'z') return static_cast<unsigned char>(b - 32);
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<unsigned char>(b - 32);
    if (b == 0x9A || b == 0x9C || b == 0x9E) return static_cast<unsigned char>(b - 16);
    if (b == 0xFF) return 0x9F;
    return b;
}

// Find, then Find Next after each match, one byte at a time: an attempt
// that fails resumes after the byte that differed.
std::vector<long long> plainScan(const std::string& bytes, std::string needle, bool ignoreCase) {
    auto fold = [&](char c) {
        const auto b = static_cast<unsigned char>(c);
        return ignoreCase ? upper1252(b) : b;
    };
    for (char& c : needle)
        c = static_cast<char>(fold(c));
    const long long size = static_cast<long long>(bytes.size());
    const long long len = static_cast<long long>(needle.size());
    std::vector<long long> found;
    long long pos = 0;
    while (pos <= size - len) {
        long long k = 0;
        while (k < len && fold(bytes[static_cast<std::size_t>(pos + k)]) ==
                              static_cast<unsigned char>(needle[static_cast<std::size_t>(k)]))
            ++k;
        if (k == len) {
            found.push_back(pos);
            pos += len;
        } else {
            pos += k + 1;
        }
    }
    return found;
}

// Every match replaced, as the rules do it, pair after pair.
std::string plainRename(std::string bytes,
                        const std::vector<std::pair<std::string, std::string>>& pairs) {
    for (const auto& [from, to] : pairs)
        for (long long at : plainScan(bytes, from, false))
            bytes.replace(static_cast<std::size_t>(at), from.size(), to);
    return bytes;
}

std::string lines(const std::vector<long long>& offsets) {
    std::string s;
    for (long long o : offsets)
        s += std::to_string(o) + "\n";
    return s;
}

class NamesProgram : public testing::Test {
  protected:
    void SetUp() override {
        program_ = test_support::BuiltProgram("seedwright-names");
        ASSERT_FALSE(program_.empty()) << "BIN_DIR is not set (run through CTest)";
        ASSERT_TRUE(fs::exists(program_)) << program_;
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("seedwright-names-" + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    Outcome run(const std::vector<std::string>& args) {
        const test_support::ProgramRun r = test_support::RunProgram(program_, args, dir_);
        EXPECT_TRUE(r.started) << r.failure;
        EXPECT_TRUE(r.lineEndsOk) << "a console line without its CR";
        return Outcome{r.status, r.out, r.err};
    }

    // As a player runs it: as root without the capabilities that ignore
    // file permissions (through setpriv), so the system answers for
    // read-only files as it does for a player.
    Outcome runAsPlayer(const std::vector<std::string>& args) {
#ifndef _WIN32
        const fs::path setpriv = "/usr/bin/setpriv";
        if (::geteuid() == 0 && fs::exists(setpriv)) {
            const std::string caps = "-dac_override,-dac_read_search,-fowner";
            std::vector<std::string> all{"--inh-caps=" + caps, "--bounding-set=" + caps,
                                         program_.string()};
            all.insert(all.end(), args.begin(), args.end());
            const test_support::ProgramRun r = test_support::RunProgram(setpriv, all, dir_);
            EXPECT_TRUE(r.started) << r.failure;
            return Outcome{r.status, r.out, r.err};
        }
#endif
        return run(args);
    }

    fs::path at(const std::string& name) const {
        return dir_ / name;
    }

    // Every file in the folder with its bytes.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> s;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const auto kind = fs::symlink_status(e.path()).type();
            s[e.path().filename().string()] = kind == fs::file_type::regular ? readFile(e.path())
                                              : kind == fs::file_type::symlink
                                                  ? "link to " + fs::read_symlink(e.path()).string()
                                                  : "not a file";
        }
        return s;
    }

    // The names in the folder, without reading any file.
    std::set<std::string> entryNames() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.insert(e.path().filename().string());
        return names;
    }

    fs::path program_, dir_;
};

// A map-like file: small numbers and zeros around names, partial names and
// doubled first letters (so that failed attempts hide some names).
std::string mapLike(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    const std::string pieces[] = {"Player 1", "Player 2", "PPlayer 1", "PLAYER 1", "player 1",
                                  "Playe",    "CPUpla 3", "Pl",        "P",        "\xC9t\xE9"};
    std::string s;
    while (s.size() < size) {
        const unsigned r = rng() % 10;
        if (r < 6)
            for (int i = 0; i < 5; ++i)
                s += static_cast<char>("\0\1\2 e\xFF"[rng() % 6]);
        else
            s += pieces[rng() % 10];
    }
    s.resize(size);
    return s;
}

TEST_F(NamesProgram, FindPrintsTheOffsetsOfThePlainScan) {
    // Bigger than one read piece (256 KiB), so matches cross the pieces.
    const std::string bytes = mapLike(700000, 3);
    writeFile(at("map.scn"), bytes);
    struct Case {
        std::vector<std::string> args;
        std::string needle;
        bool ignoreCase;
    };
    const Case cases[] = {
        {{"find", "map.scn", "Player 1"}, "Player 1", false},
        {{"find", "map.scn", "Player 1", "--ignore-case"}, "Player 1", true},
        {{"find", "--ignore-case", "map.scn", "pLAYER 2"}, "pLAYER 2", true},
        {{"find", "map.scn", "P"}, "P", false},
        {{"find", "map.scn", "\xC3\xA9t\xC3\xA9", "-i"}, "\xE9t\xE9", true},
        {{"find", "map.scn", "\"e \""}, "e ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[2] + " " + c.args.back());
        const auto want = plainScan(bytes, c.needle, c.ignoreCase);
        ASSERT_FALSE(want.empty());
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, lines(want));
        EXPECT_EQ(o.err, "");
    }
    // The same matches as the byte rules where a failed attempt hides one.
    writeFile(at("small.bin"), "aab xab aaab");
    Outcome o = run({"find", "small.bin", "ab"});
    EXPECT_EQ(o.out, "5\n10\n");
    EXPECT_EQ(o.status, 0);
    // Nothing found.
    o = run({"find", "map.scn", "Kathrine"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    // A match that ends at the file's last byte.
    writeFile(at("end.bin"), "xxPlayer 8");
    o = run({"find", "end.bin", "Player 8"});
    EXPECT_EQ(o.out, "2\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(snapshot().count("map.scn.tmp"), 0u) << "find makes no temporary copy";
}

TEST_F(NamesProgram, FindErrors) {
    writeFile(at("one.bin"), "P");
    writeFile(at("map.bin"), "Player 1");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string errHas;
    };
    const Case cases[] = {
        {"missing file", {"find", "nothing.bin", "Player 1"}, "File not found !"},
        {"a file of one byte", {"find", "one.bin", "P"}, "File size is 1 byte !"},
        {"a folder", {"find", ".", "P"}, "not a file"},
        {"empty text", {"find", "map.bin", "  "}, "empty"},
        {"outside the code page", {"find", "map.bin", "\xE4\xB8\xAD"}, "Windows-1252"},
        {"too long", {"find", "map.bin", std::string(32768, 'x')}, "longer than 32767"},
        {"unknown option", {"find", "map.bin", "P", "--fast"}, "unknown option --fast"},
        {"missing text", {"find", "map.bin"}, "find needs FILE and TEXT"},
        {"unknown command", {"replace", "map.bin"}, "unknown command replace"},
        {"no command", {}, "no command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        // A Windows command line holds at most 32,767 characters in all, so
        // a search text longer than that cannot reach the program there.
        if (std::string_view(c.what) == "too long") continue;
#endif
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find(c.errHas), std::string::npos) << o.err;
    }
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("seedwright-names find FILE TEXT [--ignore-case]"), std::string::npos);
    EXPECT_NE(help.out.find("seedwright-names rename FILE OLD=NEW ... [-o OUT [--force]]"),
              std::string::npos);
    EXPECT_EQ(run({"rename", "--help"}).status, 0);
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("seedwright-names ")) << version.out;
    EXPECT_EQ(version.err, "");
}

TEST_F(NamesProgram, RenameWritesExactlyTheReplacedBytes) {
    const std::string bytes = mapLike(300000, 11);
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"Player 1", "Kathrine"}, {"Player 2", "Bob     "}, {"CPUpla 3", "Player 1"}};
    const std::string want = plainRename(bytes, pairs);
    ASSERT_NE(want, bytes);

    // In place.
    writeFile(at("map.scn"), bytes);
    Outcome o = run(
        {"rename", "map.scn", "Player 1=Kathrine", "Player 2=\"Bob     \"", "CPUpla 3=Player 1"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(readFile(at("map.scn")), want);
    std::ostringstream counts;
    counts << "Player 1 -> Kathrine: " << plainScan(bytes, "Player 1", false).size() << "\n";
    EXPECT_EQ(o.out.substr(0, counts.str().size()), counts.str());
    EXPECT_NE(o.out.find("saved map.scn"), std::string::npos);
    EXPECT_EQ(snapshot().size(), 1u) << "no temporary copy is left";

    // Into OUT: the source stays as it was.
    writeFile(at("map.scn"), bytes);
    o = run({"rename", "map.scn", "-o", "named.scn", "Player 1=Kathrine", "Player 2=\"Bob     \"",
             "CPUpla 3=Player 1"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(readFile(at("map.scn")), bytes);
    EXPECT_EQ(readFile(at("named.scn")), want);
    EXPECT_EQ(snapshot().size(), 2u) << "no temporary copy is left";

    // A longer new name is cut to the old one's length, as in the window.
    writeFile(at("short.bin"), "xxPlayer 1yy");
    o = run({"rename", "short.bin", "Player 1=Alexander"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(readFile(at("short.bin")), "xxAlexandeyy");
    EXPECT_NE(o.err.find("cut to 8 bytes"), std::string::npos);
}

TEST_F(NamesProgram, RefusedRenameWritesNothing) {
    const std::string bytes = "..Player 1..Player 2..";
    writeFile(at("map.scn"), bytes);
    writeFile(at("one.bin"), "P");
    const auto before = snapshot();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string errHas;
    };
    const Case cases[] = {
        {"shorter new name", {"rename", "map.scn", "Player 1=Kat"}, 2, "can not be less"},
        {"a refused pair after a good one",
         {"rename", "map.scn", "-o", "out.scn", "Player 1=Kathrine", "Player 2=Bo"},
         2,
         "can not be less"},
        {"outside the code page",
         {"rename", "map.scn", "Player 1=\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD"},
         2,
         "Windows-1252"},
        {"empty new name", {"rename", "map.scn", "Player 1="}, 2, "NEW is empty"},
        {"empty old name", {"rename", "map.scn", "=Kathrine"}, 2, "OLD is empty"},
        {"not a pair", {"rename", "map.scn", "Player 1"}, 2, "is not OLD=NEW"},
        {"no pair", {"rename", "map.scn"}, 2, "at least one OLD=NEW"},
        {"-o without a name",
         {"rename", "map.scn", "Player 1=Kathrine", "-o"},
         2,
         "needs a file name"},
        {"missing file", {"rename", "gone.scn", "Player 1=Kathrine"}, 2, "File not found !"},
        {"a file of one byte", {"rename", "one.bin", "P=Q"}, 2, "File size is 1 byte !"},
        {"no name occurs", {"rename", "map.scn", "-o", "out.scn", "Player 7=Kathrine"}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.errHas), std::string::npos) << o.err;
        EXPECT_EQ(snapshot(), before) << "a refused rename writes nothing";
    }
}

// ---- only the named files ----------------------------------------------------

const std::string kPlain = "..Player 1..";
const std::string kNamed = "..Kathrine..";

// A name is used exactly as given: the checks and the engine see the same
// file, so a leading or trailing space names another file.
TEST_F(NamesProgram, NamesAreUsedExactlyAsGiven) {
    writeFile(at("map.scn"), kPlain);
    auto before = snapshot();
    Outcome o = run({"rename", " map.scn", "Player 1=Kathrine"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find(" map.scn: File not found !"), std::string::npos) << o.err;
    EXPECT_EQ(snapshot(), before);

    writeFile(at(" map.scn"), kPlain);
    o = run({"rename", " map.scn", "Player 1=Kathrine"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(readFile(at(" map.scn")), kNamed);
    EXPECT_EQ(readFile(at("map.scn")), kPlain);
#ifndef _WIN32 // Windows itself drops trailing spaces from names
    writeFile(at("out.scn"), "a file of the user's");
    o = run({"rename", "map.scn", "Player 1=Kathrine", "-o", "out.scn "});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("saved out.scn \n"), std::string::npos) << o.out;
    EXPECT_EQ(readFile(at("out.scn ")), kNamed);
    EXPECT_EQ(readFile(at("out.scn")), "a file of the user's");
    EXPECT_EQ(readFile(at("map.scn")), kPlain);
#endif
}

// The temporary copy is a new file of the run's own ("map.scn.PID.tmp"):
// files named like a temporary copy are the user's, read-only or not, and
// stay as they are, also when nothing is written; nothing else is left.
TEST_F(NamesProgram, TemporaryCopiesAreTheRunsOwn) {
    writeFile(at("map.scn"), kPlain);
    writeFile(at("map.scn.tmp"), "the user's map.scn.tmp");
    writeFile(at("out.scn.tmp"), "the user's out.scn.tmp");
    fs::permissions(at("map.scn.tmp"), fs::perms::owner_read);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string map;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {"no name found", {"rename", "map.scn", "Player 7=Kathrine"}, 1, kPlain, std::nullopt},
        {"no name found, into OUT",
         {"rename", "map.scn", "Player 7=Kathrine", "-o", "out.scn"},
         1,
         kPlain,
         std::nullopt},
        {"into OUT",
         {"rename", "map.scn", "Player 1=Kathrine", "-o", "out.scn"},
         0,
         kPlain,
         kNamed},
        {"in place", {"rename", "map.scn", "Player 1=Kathrine"}, 0, kNamed, kNamed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(o.err.find(".tmp"), std::string::npos) << o.err;
        std::map<std::string, std::string> want{{"map.scn", c.map},
                                                {"map.scn.tmp", "the user's map.scn.tmp"},
                                                {"out.scn.tmp", "the user's out.scn.tmp"}};
        if (c.out) want["out.scn"] = *c.out;
        EXPECT_EQ(snapshot(), want);
    }
    // An output named like a temporary copy is a file like any other: the
    // next run leaves it alone.
    writeFile(at("g.bin"), kPlain);
    EXPECT_EQ(run({"rename", "g.bin", "Player 1=Kathrine", "-o", "g.bin.tmp"}).status, 0);
    EXPECT_EQ(run({"rename", "g.bin", "Player 1=Kathrine"}).status, 0);
    EXPECT_EQ(readFile(at("g.bin.tmp")), kNamed);
    EXPECT_EQ(readFile(at("g.bin")), kNamed);
    fs::permissions(at("map.scn.tmp"), fs::perms::owner_all);
}

// -o "leaves FILE as it was": an OUT that is FILE under any name is refused
// before anything is written.
TEST_F(NamesProgram, AnOutputThatIsTheInputIsRefused) {
    writeFile(at("map.scn"), kPlain);
    std::vector<std::string> names{"map.scn", "./map.scn", at("map.scn").string(),
                                   "../" + dir_.filename().string() + "/map.scn"};
    std::error_code ec;
    fs::create_hard_link(at("map.scn"), at("hard.scn"), ec);
    if (!ec) names.push_back("hard.scn");
    fs::create_symlink("map.scn", at("link.scn"), ec);
    if (!ec) names.push_back("link.scn");
#ifdef _WIN32
    names.push_back("MAP.SCN");
    names.push_back("map.scn.");
    wchar_t shortName[MAX_PATH] = {};
    const DWORD n = GetShortPathNameW(at("map.scn").c_str(), shortName, MAX_PATH);
    if (n > 0 && n < MAX_PATH && fs::path(shortName) != at("map.scn"))
        names.push_back(fs::path(shortName).string());
#endif
    const auto before = snapshot();
    for (const auto& out : names) {
        SCOPED_TRACE(out);
        const Outcome o = run({"rename", "map.scn", "Player 1=Kathrine", "-o", out, "--force"});
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find("OUT names FILE itself"), std::string::npos) << o.err;
        EXPECT_EQ(snapshot(), before);
    }
}

// What an output may be: a new file; an existing one with --force; a link,
// written through to its file (the link stays); never a folder, a FIFO, a
// device or a read-only file, whatever the switches.
TEST_F(NamesProgram, OutputKinds) {
    writeFile(at("map.scn"), kPlain);
    fs::create_directories(at("real"));
    fs::create_directories(at("folder.scn"));
    writeFile(at("old.scn"), "old bytes");
    writeFile(at("ro.scn"), "read-only bytes");
    fs::permissions(at("ro.scn"), fs::perms::owner_read | fs::perms::group_read);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string errHas;
    };
    std::vector<Case> cases{
        {"a folder", {"-o", "folder.scn", "--force"}, 2, "folder.scn: not written: it is a folder"},
        {"read-only", {"-o", "ro.scn"}, 2, "ro.scn: not written: it is read-only"},
        {"read-only, --force",
         {"-o", "ro.scn", "--force"},
         2,
         "ro.scn: not written: it is read-only"},
        {"existing, no --force",
         {"-o", "old.scn"},
         2,
         "old.scn: not written: it already exists (--force replaces it)"},
        {"--force without -o", {"--force"}, 2, "--force goes with -o OUT"},
    };
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(at("pipe.scn").c_str(), 0644), 0);
    cases.push_back({"a FIFO",
                     {"-o", "pipe.scn", "--force"},
                     2,
                     "pipe.scn: not written: it is not a regular file"});
    if (fs::exists("/dev/null"))
        cases.push_back({"a device",
                         {"-o", "/dev/null", "--force"},
                         2,
                         "/dev/null: not written: it is not a regular file"});
#endif
    const auto before = snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"rename", "map.scn", "Player 1=Kathrine"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = run(args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_NE(o.err.find(c.errHas), std::string::npos) << o.err;
        EXPECT_EQ(snapshot(), before);
    }
    // A read-only FILE is not renamed in place either.
    fs::permissions(at("map.scn"), fs::perms::owner_read);
    Outcome o = run({"rename", "map.scn", "Player 1=Kathrine"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("map.scn: not written: it is read-only"), std::string::npos) << o.err;
    EXPECT_EQ(snapshot(), before);
    fs::permissions(at("map.scn"), fs::perms::owner_all);

    // With --force an existing file is replaced.
    o = run({"rename", "map.scn", "Player 1=Kathrine", "-o", "old.scn", "--force"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(readFile(at("old.scn")), kNamed);

    // A link is written through: its file gets the bytes, the link stays.
    writeFile(at("real/target.scn"), "old target");
    std::error_code ec;
    fs::create_symlink("real/target.scn", at("link.scn"), ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    o = run({"rename", "map.scn", "Player 1=Kathrine", "-o", "link.scn", "--force"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::is_symlink(at("link.scn")));
    EXPECT_EQ(readFile(at("real/target.scn")), kNamed);
    EXPECT_EQ(readFile(at("map.scn")), kPlain);
    fs::permissions(at("ro.scn"), fs::perms::owner_all);
}

#ifndef _WIN32
// Read-only is what the system says for this user, not the owner's write
// bit: a file of another user in a folder everyone may write is not
// renamed over (that would make it the player's own file), and the
// message says why in words.
TEST_F(NamesProgram, AnotherUsersFileInASharedFolderIsReadOnly) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    fs::create_directories(at("shared"));
    fs::permissions(at("shared"), fs::perms::all);
    writeFile(at("map.scn"), kPlain);
    writeFile(at("shared/theirs.scn"), kPlain);
    ASSERT_EQ(::chown(at("shared/theirs.scn").c_str(), 65534, 65534), 0);
    fs::permissions(at("shared/theirs.scn"), fs::perms::owner_read | fs::perms::owner_write |
                                                 fs::perms::group_read | fs::perms::others_read);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"rename", "shared/theirs.scn", "Player 1=Kathrine"},
             {"rename", "map.scn", "Player 1=Kathrine", "-o", "shared/theirs.scn", "--force"}}) {
        const Outcome o = runAsPlayer(args);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find("shared/theirs.scn: not written: it is read-only"), std::string::npos)
            << o.err;
        struct stat info {};
        ASSERT_EQ(::stat(at("shared/theirs.scn").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 65534u) << "still the other user's file";
        EXPECT_EQ(readFile(at("shared/theirs.scn")), kPlain);
    }
    // A folder the player cannot write takes no temporary copy: the
    // message names the file and the reason.
    fs::create_directories(at("locked"));
    writeFile(at("locked/map.scn"), kPlain);
    fs::permissions(at("locked/map.scn"), fs::perms::all);
    fs::permissions(at("locked"), fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    const Outcome o = runAsPlayer({"rename", "locked/map.scn", "Player 1=Kathrine"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("locked/map.scn: Temporary file creation failed ! The copy could not be "
                         "made: access is denied."),
              std::string::npos)
        << o.err;
    EXPECT_EQ(o.err.find("Error No"), std::string::npos) << o.err;
    fs::permissions(at("locked"), fs::perms::all);
    EXPECT_EQ(readFile(at("locked/map.scn")), kPlain);
    EXPECT_EQ(std::distance(fs::directory_iterator(at("locked")), fs::directory_iterator()), 1)
        << "only map.scn";
}

// rename works on every size find works on: a sparse file of 3 GiB with a
// name past 2 GiB (the window keeps its own 2 GiB rule).
TEST_F(NamesProgram, RenameAFileAbove2GiB) {
    const std::uintmax_t size = std::uintmax_t{3} << 30;
    const std::uintmax_t at3 = size - 100;
    { std::ofstream make(at("big.bin"), std::ios::binary); }
    fs::resize_file(at("big.bin"), size);
    {
        std::fstream f(at("big.bin"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(at3));
        f.write("Player 1", 8);
    }
    Outcome o = run({"find", "big.bin", "Player 1"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, std::to_string(at3) + "\n");
    o = run({"rename", "big.bin", "Player 1=Kathrine", "-o", "big-out.bin"});
    EXPECT_EQ(o.status, 0) << o.err;
    ASSERT_EQ(fs::file_size(at("big-out.bin")), size);
    std::ifstream out(at("big-out.bin"), std::ios::binary);
    out.seekg(static_cast<std::streamoff>(at3 - 2));
    std::string tail(12, '\0');
    out.read(tail.data(), 12);
    EXPECT_EQ(tail, std::string("\0\0Kathrine\0\0", 12));
    EXPECT_EQ(entryNames(), (std::set<std::string>{"big.bin", "big-out.bin"}))
        << "no temporary copy is left";
}
#endif

// ---- how rename writes ------------------------------------------------------

// Names of 250 and 255 bytes (the longest there is): the temporary copy's
// name is cut to fit beside them, in place and beside OUT.
TEST_F(NamesProgram, FilesOfTheLongestNamesAreRenamed) {
    for (const std::size_t length : {250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".scn";
        const std::string out = std::string(length - 4, 'o') + ".scn";
        writeFile(at(name), kPlain);
        Outcome o = run({"rename", name, "Player 1=Kathrine"});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(readFile(at(name)), kNamed);
        o = run({"rename", name, "Kathrine=Player 1", "-o", out});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(readFile(at(out)), kPlain);
        EXPECT_EQ(entryNames(), (std::set<std::string>{name, out}));
        fs::remove(at(name));
        fs::remove(at(out));
    }
}

#ifndef _WIN32
namespace {

// A run started in the background in `folder`, its standard output and
// error into `tag`.out and `tag`.err there.
pid_t startProgram(const fs::path& program, const std::vector<std::string>& args,
                   const fs::path& folder, const std::string& tag) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    if (!std::freopen("/dev/null", "r", stdin) ||
        !std::freopen((tag + ".out").c_str(), "w", stdout) ||
        !std::freopen((tag + ".err").c_str(), "w", stderr))
        ::_exit(127);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

// The exit status of a started run, 128 + the signal that ended it.
int statusOf(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A map whose names stand apart (nothing around them starts a name), large
// enough that two runs on it overlap.
std::string mapWithNames(std::size_t pieces) {
    std::string s;
    for (std::size_t i = 0; i < pieces; ++i)
        s += i % 97 == 0 ? "Player 1 \x01 Player 2 \x01" : "\x01\x02 tile ";
    return s;
}

} // namespace

// Two renames of one file at once (each as a batch script starts them): the
// second waits for the first and works on its result, so both renames are
// in the file and both runs say so.
TEST_F(NamesProgram, TwoRunsOnOneFileKeepBothRenames) {
    const std::string map = mapWithNames(300000);
    const std::string both = plainRename(map, {{"Player 1", "AAAAAAAA"}, {"Player 2", "BBBBBBBB"}});
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE(trial);
        writeFile(at("map.scn"), map);
        const pid_t a =
            startProgram(program_, {"rename", "map.scn", "Player 1=AAAAAAAA"}, dir_, "a");
        const pid_t b =
            startProgram(program_, {"rename", "map.scn", "Player 2=BBBBBBBB"}, dir_, "b");
        EXPECT_EQ(statusOf(a), 0) << readFile(at("a.err"));
        EXPECT_EQ(statusOf(b), 0) << readFile(at("b.err"));
        EXPECT_TRUE(readFile(at("map.scn")) == both) << "a rename was lost";
        EXPECT_EQ(entryNames(),
                  (std::set<std::string>{"map.scn", "a.out", "a.err", "b.out", "b.err"}));
    }
}

// Ctrl+C, SIGTERM or SIGHUP while the run works: the temporary copy goes,
// the file is as it was, and the run ends with status 3 and says so.
TEST_F(NamesProgram, AnInterruptLeavesNoTemporaryCopy) {
    const std::string map = mapLike(24 << 20, 9);
    writeFile(at("map.scn"), map);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const pid_t run =
            startProgram(program_, {"rename", "map.scn", "Player 1=Kathrine"}, dir_, "r");
        // Caught while it works on its copy: stopped as soon as the copy is
        // there, interrupted, and let go on.
        bool copying = false;
        for (int i = 0; i < 5000 && !copying; ++i) {
            for (const auto& name : entryNames())
                copying = copying || name.ends_with(".tmp");
            if (!copying) ::usleep(200);
        }
        ::kill(run, SIGSTOP);
        ::kill(run, signal);
        ::kill(run, SIGCONT);
        EXPECT_TRUE(copying) << "the run was not caught at work";
        EXPECT_EQ(statusOf(run), 3);
        EXPECT_NE(readFile(at("r.err")).find("interrupted; nothing has been written"),
                  std::string::npos);
        EXPECT_EQ(entryNames(), (std::set<std::string>{"map.scn", "r.out", "r.err"}));
        EXPECT_TRUE(readFile(at("map.scn")) == map) << "the file is as it was";
    }
}

// A run past the file-size limit (ulimit -f) is not killed: the write fails
// with "the file is too large", status 2, and nothing is left.
TEST_F(NamesProgram, AWriteBeyondTheFileSizeLimitIsReportedInWords) {
    const std::string map = mapLike(300000, 4);
    writeFile(at("map.scn"), map);
    const test_support::ProgramRun r =
        test_support::RunProgram("/bin/sh",
                                 {"-c", "ulimit -f 64; exec \"$0\" \"$@\"", program_.string(),
                                  "rename", "map.scn", "Player 1=Kathrine"},
                                 dir_);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.signal, 0);
    EXPECT_NE(r.err.find("the file is too large"), std::string::npos) << r.err;
    EXPECT_EQ(entryNames(), std::set<std::string>{"map.scn"});
    EXPECT_TRUE(readFile(at("map.scn")) == map);
}

// A renamed file keeps its mode, and as root another user's file stays
// that user's.
TEST_F(NamesProgram, ARenamedFileKeepsItsPermissions) {
    for (const mode_t mode : {0600, 0664, 0640}) {
        SCOPED_TRACE(mode);
        writeFile(at("map.scn"), kPlain);
        ASSERT_EQ(::chmod(at("map.scn").c_str(), mode), 0);
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(at("map.scn").c_str(), 65534, 65534), 0);
        }
        const Outcome o = run({"rename", "map.scn", "Player 1=Kathrine"});
        EXPECT_EQ(o.status, 0) << o.err;
        struct stat info {};
        ASSERT_EQ(::stat(at("map.scn").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        if (root) {
            EXPECT_EQ(info.st_uid, 65534u);
            EXPECT_EQ(info.st_gid, 65534u);
        }
        EXPECT_EQ(readFile(at("map.scn")), kNamed);
    }
}

// -o OUT makes its temporary copy beside OUT: FILE may lie in a folder the
// player cannot write.
TEST_F(NamesProgram, TheCopyForOutLiesBesideOut) {
    fs::create_directories(at("ro"));
    fs::create_directories(at("out"));
    writeFile(at("ro/map.scn"), kPlain);
    fs::permissions(at("ro"), fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    const Outcome o =
        runAsPlayer({"rename", "ro/map.scn", "Player 1=Kathrine", "-o", "out/new.scn"});
    fs::permissions(at("ro"), fs::perms::owner_all);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(readFile(at("out/new.scn")), kNamed);
    EXPECT_EQ(readFile(at("ro/map.scn")), kPlain);
    EXPECT_EQ(std::distance(fs::directory_iterator(at("out")), fs::directory_iterator()), 1);
}
#endif

#ifdef _WIN32
// Paths longer than the classic 260 characters work without a prefix
// typed by the user.
TEST_F(NamesProgram, LongPaths) {
    const std::string deep =
        std::string(90, 'a') + "\\" + std::string(90, 'b') + "\\" + std::string(90, 'c');
    const fs::path folder = fs::path(L"\\\\?\\" + fs::absolute(dir_).wstring()) / deep;
    fs::create_directories(folder);
    writeFile(folder / "map.scn", kPlain);
    const std::string name = (dir_ / deep / "map.scn").string();
    ASSERT_GT(name.size(), 280u);
    Outcome o = run({"find", name, "Player 1"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "2\n");
    o = run({"rename", name, "Player 1=Kathrine", "-o", (dir_ / deep / "out.scn").string()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(readFile(folder / "out.scn"), kNamed);
    o = run({"rename", name, "Player 1=Kathrine"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(readFile(folder / "map.scn"), kNamed);
    // Removed entry by entry: MinGW's folder listing refuses \\?\ paths, so
    // remove_all cannot clear them, and the fixture's plain path is too long.
    for (const char* file : {"map.scn", "out.scn"})
        fs::remove(folder / file);
    for (fs::path level = folder; level.filename().string().size() == 90;
         level = level.parent_path())
        fs::remove(level);
}
#endif

} // namespace
