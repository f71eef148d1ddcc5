// seedwright-names through the real program ($BIN_DIR/seedwright-names), run
// in a temporary folder: the offsets it prints against a plain byte-by-byte
// scan, the bytes rename writes, that a refused pair writes nothing, and
// the exit statuses.
#include "program_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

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

    fs::path at(const std::string& name) const { return dir_ / name; }

    // Every file in the folder with its bytes.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> s;
        for (const auto& e : fs::directory_iterator(dir_))
            s[e.path().filename().string()] = readFile(e.path());
        return s;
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
    EXPECT_NE(help.out.find("seedwright-names rename FILE OLD=NEW ... [-o OUT]"),
              std::string::npos);
    EXPECT_EQ(run({"rename", "--help"}).status, 0);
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

} // namespace
