// The search core on its own: which bytes it probes for, and its matches
// and stop positions against a plain byte-by-byte pass, for every vector
// level this processor has, over memory, over sources that hand out small
// pieces, and over real files.
#include "host/cp1252.h"
#include "nameeditor/searchcore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace seedwright::search;
namespace fs = std::filesystem;

namespace {

// The rules, one byte at a time: attempts from `from`; a failed attempt
// resumes after the byte that differed.
ScanResult referenceScan(const std::string& bytes, const std::string& needle, CaseMode mode,
                         std::int64_t from) {
    // Bytes pass through unsigned char before folding and comparing, so letters from 0x80 up, such
    // as 0xE9, are never seen as negative values.
    auto fold = [mode](char c) {
        const auto b = static_cast<unsigned char>(c);
        return mode == CaseMode::Sensitive ? b : seedwright::cp1252::upper(b);
    };
    // The needle is folded once here and file bytes are folded as they are read, so both sides of
    // the comparison have the same form.
    std::string pat;
    for (char c : needle)
        pat += static_cast<char>(fold(c));
    const auto size = static_cast<std::int64_t>(bytes.size());
    // Signed, like size: with a needle longer than the text, size - len goes below zero, and an
    // unsigned difference would wrap to a huge limit instead.
    const auto len = static_cast<std::int64_t>(pat.size());
    std::int64_t pos = from;
    for (;;) {
        // The limit is tested only between attempts, so an attempt that begins has len bytes in
        // front of it. The stop position is returned as it stands: text "abc", needle "b" and from
        // 7 give 7 > 2 and the result {-1, 7}. An empty needle still passes at pos == size and
        // matches there.
        if (pos > size - len) return {-1, pos};
        bool ok = true;
        for (std::int64_t k = 0; k < len; ++k) {
            const auto b = fold(bytes[static_cast<std::size_t>(pos)]);
            // The step comes before the comparison, so the differing byte is used up as well. With
            // "aab" and "ab", the attempt at 0 reads both a bytes and leaves pos at 2; 2 > 1 then
            // ends the scan, and the "ab" at offset 1 is never tried.
            ++pos;
            if (b != static_cast<unsigned char>(pat[static_cast<std::size_t>(k)])) {
                ok = false;
                break;
            }
        }
        // After a full match pos stands behind it. It goes back to the start, so match and next
        // are equal on success and the caller adds the length itself to go on.
        if (ok) {
            pos -= len;
            return {pos, pos};
        }
    }
}

// Collects matches that do not overlap by restarting the scan behind each one: "aaaa" with "aa"
// gives 0 and 2, not 1.
std::vector<std::int64_t> referenceFindAll(const std::string& bytes, const std::string& needle,
                                           CaseMode mode) {
    std::vector<std::int64_t> out;
    std::int64_t from = 0;
    for (;;) {
        const auto r = referenceScan(bytes, needle, mode, from);
        if (r.match < 0) return out;
        out.push_back(r.match);
        // An empty needle would match at the same offset again without end, so its single match at
        // 0 is the whole answer.
        if (needle.empty()) return out;
        from = r.match + static_cast<std::int64_t>(needle.size());
    }
}

// Hands the bytes out in pieces of a fixed size (like a file read through a
// window buffer), so that matches cross the edges between views.
class PieceSource final : public ByteSource {
  public:
    // Keeps a reference to the caller's string, which must outlive the source. The piece size is a
    // divisor in view(), so it must be at least 1.
    PieceSource(std::string& bytes, std::int64_t piece) : bytes_(bytes), piece_(piece) {}
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::span<const Byte> view(std::int64_t offset) override {
        if (offset < 0 || offset >= size()) return {};
        // A view runs from the offset to the next multiple of the piece size, not for a whole
        // piece. With pieces of 3, offset 4 gives (4 / 3 + 1) * 3 = 6, so bytes 4 and 5; the last
        // piece is cut at the end of the text.
        const std::int64_t end = std::min(size(), (offset / piece_ + 1) * piece_);
        ++views;
        // The view points straight into the string, so it shows later writes too.
        return {reinterpret_cast<const Byte*>(bytes_.data()) + offset,
                static_cast<std::size_t>(end - offset)};
    }
    bool write(std::int64_t offset, std::span<const Byte> b) override {
        // The whole range is checked before the first byte is copied, so a refused write leaves
        // the text as it was. A write may cross piece edges; only views are cut there.
        if (offset < 0 || offset + static_cast<std::int64_t>(b.size()) > size()) return false;
        std::copy(b.begin(), b.end(), bytes_.begin() + offset);
        return true;
    }
    int views = 0;

  private:
    std::string& bytes_;
    std::int64_t piece_;
};

// Scalar is in the list on every processor. The comparisons rely on the enumerators rising from
// Scalar through Sse2 to Avx2, so that a better level includes the lower ones.
std::vector<VectorLevel> levels() {
    std::vector<VectorLevel> out{VectorLevel::Scalar};
    const VectorLevel best = bestVectorLevel();
    if (best >= VectorLevel::Sse2) out.push_back(VectorLevel::Sse2);
    if (best >= VectorLevel::Avx2) out.push_back(VectorLevel::Avx2);
    return out;
}

// Runs the body once per vector level and goes back to the best one.
template <class Body> void forEachLevel(Body body) {
    for (VectorLevel level : levels()) {
        SCOPED_TRACE(vectorLevelName(level));
        // Makes sure the level asked for is the one in use; otherwise the body could pass without
        // having tested it.
        ASSERT_EQ(useVectorLevel(level), level);
        // A fatal failure inside the body leaves only this call of the lambda, so the remaining
        // levels still run and report their own results.
        body();
    }
    useVectorLevel(bestVectorLevel());
}

// Makes random texts readable in failure messages: printable ASCII stays, any other byte becomes a
// hex escape, so 0x9A is shown as \x9A.
std::string show(const std::string& s) {
    std::string out;
    for (char c : s) {
        // The shift below needs the unsigned value, so that b >> 4 stays within 0 to 15 as an
        // index into the digits.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F)
            out += c;
        else
            out += "\\x" + std::string(1, "0123456789ABCDEF"[b >> 4]) + "0123456789ABCDEF"[b & 15];
    }
    return out;
}

} // namespace

// Checks which two offsets of a needle are chosen as probes and which file bytes each lets
// through. In "Player 7" these are P at 0 and 7 at the end; the common letters between them would
// stop the scan far more often.
TEST(SearchCoreNeedle, ProbesTheRarestBytes) {
    struct Case {
        const char* what;
        std::string needle;
        CaseMode mode;
        std::size_t first, second;  // probe offsets, in order
        std::string bytes0, bytes1; // the file bytes each probe accepts
    };
    const auto S = CaseMode::Sensitive;
    const auto I = CaseMode::IgnoreCase;
    // Expected offsets rise from first to second, whichever byte is rarer. Where case is ignored,
    // the accepted bytes are listed upper case first, as in "Aa". Strings with zero bytes are
    // built with an explicit length, since a plain literal would end at the first zero.
    const Case cases[] = {
        {"one byte: both probes on it", "x", S, 0, 0, "x", "x"},
        {"two bytes: one probe each", "ab", S, 0, 1, "a", "b"},
        {"all bytes equal: both ends", "aaaaaa", S, 0, 5, "a", "a"},
        {"all bytes equal, ignoring case", "aaa", I, 0, 2, "Aa", "Aa"},
        {"rare byte at the end", "the_", S, 1, 3, "h", "_"},
        {"rare first byte", "Player 7", S, 0, 7, "P", "7"},
        {"common first byte", "eXTRA_END", S, 1, 5, "X", "_"},
        {"common first byte, ignoring case", "extra_end", I, 1, 5, "Xx", "_"},
        {"a space never wins over letters", "e e", S, 0, 2, "e", "e"},
        {"zero bytes are common in maps", std::string("\0\0Q\0", 4), S, 0, 2, std::string(1, '\0'),
         "Q"},
        {"Windows-1252 letters: e acute", "\xE9t\xE9", I, 0, 2, "\xC9\xE9", "\xC9\xE9"},
        {"Windows-1252 letters: s caron, y diaeresis", "\x9A\xFF", I, 0, 1, "\x8A\x9A", "\x9F\xFF"},
        {"a byte that has no other case", "\xDF\xF7", I, 0, 1, "\xDF", "\xF7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Needle n(c.needle, c.mode);
        const auto& p = n.probes();
        EXPECT_EQ(p[0].offset, c.first);
        EXPECT_EQ(p[1].offset, c.second);
        // A probe whose two bytes are equal counts as accepting one byte, so an underscore is
        // expected as "_" even when case is ignored.
        auto accepted = [](const Needle::Probe& probe) {
            std::string s(1, static_cast<char>(probe.first));
            if (probe.second != probe.first) s += static_cast<char>(probe.second);
            return s;
        };
        EXPECT_EQ(accepted(p[0]), c.bytes0);
        EXPECT_EQ(accepted(p[1]), c.bytes1);
    }
    // The needle itself is kept upper-cased when case is ignored.
    EXPECT_EQ(Needle("Pl\xE9yer", CaseMode::IgnoreCase).bytes(), "PL\xC9YER");
    // With case counting, the needle must keep its bytes exactly as given.
    EXPECT_EQ(Needle("Pl\xE9yer", CaseMode::Sensitive).bytes(), "Pl\xE9yer");
}

// Each row gives the start offset, the match or -1, and the position where the scan stops. The
// stop position matters as much as the match, because it shows how many bytes the failed attempts
// used up.
TEST(SearchCoreScan, FollowsTheByteRules) {
    struct Case {
        const char* what;
        std::string bytes, needle;
        CaseMode mode;
        std::int64_t from, match, next;
    };
    const auto S = CaseMode::Sensitive;
    const auto I = CaseMode::IgnoreCase;
    // Forty a bytes are more than one 32-byte block. From 0, attempts for "ab" use them up in
    // pairs and the b at 40 is met by a new attempt, so nothing matches; from 1 the pairs shift by
    // one and the attempt at 39 matches.
    const std::string run(40, 'a');
    // The two 20-byte tails carry the text beyond a 16-byte block. In the even run, attempts at 0
    // and 2 use up all four a bytes and the b fails alone; in the odd run the attempt at 4 still
    // has its a and matches.
    const Case cases[] = {
        {"match ending at the last byte", "xab", "ab", S, 0, 1, 1},
        {"a failed attempt consumes both a bytes", "aab", "ab", S, 0, -1, 2},
        {"resumes after the differing byte", "aaab", "aab", S, 0, -1, 3},
        {"an even run before the match", "aaaab" + std::string(20, 'z'), "ab", S, 0, -1, 24},
        {"an odd run before the match", "aaaaab" + std::string(20, 'z'), "ab", S, 0, 4, 4},
        {"a long run decides far back", run + "b" + run, "ab", S, 0, -1, 81},
        {"a long run, one later start", run + "b" + run, "ab", S, 1, 39, 39},
        {"string longer than the rest", "abcab", "abc", S, 3, -1, 3},
        {"from past the end", "abc", "b", S, 7, -1, 7},
        {"empty string matches where the scan starts", "abc", "", S, 2, 2, 2},
        {"empty string at the very end", "abc", "", S, 3, 3, 3},
        {"one byte", "xyzy", "y", S, 2, 3, 3},
        {"ignoring case", "xPLAYER 1", "player 1", I, 0, 1, 1},
        {"case counts", "PLAYER 1", "player 1", S, 0, -1, 1},
        {"Windows-1252 folding", "x\xC9t\x8A", "\xE9t\x9A", I, 0, 1, 1},
        {"a match inside a failed attempt is skipped", "PPlayer 1Player 1", "Player 1", S, 0, 9, 9},
        {"the last attempt runs past the last start", "zzzzabca", "abcd", S, 0, -1, 8},
    };
    forEachLevel([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            MemorySource source(c.bytes);
            Searcher searcher(source);
            const auto r = searcher.scan(Needle(c.needle, c.mode), c.from);
            EXPECT_EQ(r.match, c.match);
            EXPECT_EQ(r.next, c.next);
            // The reference is held against the same table, so a wrong row shows up as a
            // disagreement here and is not mistaken for an error in the searcher.
            const auto want = referenceScan(c.bytes, c.needle, c.mode, c.from);
            EXPECT_EQ(r.match, want.match) << "the table disagrees with the reference";
            EXPECT_EQ(r.next, want.next) << "the table disagrees with the reference";
        }
    });
}

// Matches placed so that their probes and folded letters sit on every lane
// of the 16-, 32- and 64-byte blocks and across them.
TEST(SearchCoreScan, FoldedLettersAtVectorEdges) {
    const std::string needle = "\xE9ric_\x9A\xFF"; // e acute, s caron, y diaeresis
    const std::string upper = "\xC9RIC_\x8A\x9F";
    forEachLevel([&] {
        // The filler letter e is not in the needle in either case, so no attempt before the placed
        // text can succeed or use up its first byte. The 140 starts go past two 64-byte blocks.
        for (std::size_t at = 0; at < 140; ++at) {
            // Variant 0 is the needle itself, 1 is all upper case, and 2 takes every second byte
            // from the needle, which leaves R, C and the S caron in upper case.
            for (int variant = 0; variant < 3; ++variant) {
                std::string bytes(200, 'e');
                std::string placed = variant == 0 ? needle : upper;
                if (variant == 2)
                    for (std::size_t k = 0; k < placed.size(); k += 2)
                        placed[k] = needle[k]; // mixed case
                bytes.replace(at, placed.size(), placed);
                SCOPED_TRACE("at " + std::to_string(at) + " variant " + std::to_string(variant));
                MemorySource source(bytes);
                Searcher searcher(source);
                const auto folded = searcher.scan(Needle(needle, CaseMode::IgnoreCase), 0);
                EXPECT_EQ(folded.match, static_cast<std::int64_t>(at));
                const auto exact = searcher.scan(Needle(needle, CaseMode::Sensitive), 0);
                // Only variant 0 is equal byte for byte. The mixed one already fails at its second
                // byte, R against r.
                EXPECT_EQ(exact.match, variant == 0 ? static_cast<std::int64_t>(at) : -1);
                const auto want = referenceScan(bytes, needle, CaseMode::Sensitive, 0);
                EXPECT_EQ(exact.next, want.next);
            }
        }
    });
}

// Random files over small alphabets (so that partial matches and runs are
// everywhere), every start offset, both modes, against the reference.
TEST(SearchCoreScan, AgreesWithTheByteByBytePass) {
    // The fixed seed makes a failure repeatable. The generator lives outside the level loop and
    // runs on, so each level gets texts of its own.
    std::mt19937 rng(1214);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    // The doubled a in "aab" makes that letter twice as likely and so gives longer runs. pick(5)
    // below must agree with the number of entries.
    const std::string alphabets[] = {"ab", "aab", "abAB", "xyz_", "a\xE9\xC9\x9A\x8A "};
    forEachLevel([&] {
        for (int round = 0; round < 1500; ++round) {
            const std::string& alpha = alphabets[static_cast<std::size_t>(pick(5))];
            auto text = [&](int n) {
                std::string s;
                for (int i = 0; i < n; ++i)
                    s += alpha[static_cast<std::size_t>(pick(static_cast<int>(alpha.size())))];
                return s;
            };
            // Lengths go from 0 to 179, so empty texts and texts shorter than the needle occur as
            // well.
            const std::string bytes = text(pick(180));
            const std::string needle = text(1 + pick(6));
            const CaseMode mode = pick(2) ? CaseMode::Sensitive : CaseMode::IgnoreCase;
            const Needle n(needle, mode);
            MemorySource source(bytes);
            Searcher searcher(source);
            // Runs up to one past the size, to cover a start at the very end and one behind it.
            for (std::int64_t from = 0; from <= static_cast<std::int64_t>(bytes.size()) + 1;
                 ++from) {
                const auto got = searcher.scan(n, from);
                const auto want = referenceScan(bytes, needle, mode, from);
                ASSERT_EQ(got.match, want.match)
                    << show(bytes) << " / " << show(needle) << " from " << from;
                ASSERT_EQ(got.next, want.next)
                    << show(bytes) << " / " << show(needle) << " from " << from;
            }
            // findAll gets the same needle and source, which also checks how it carries on from
            // one match to the next.
            ASSERT_EQ(findAll(source, n), referenceFindAll(bytes, needle, mode));
        }
    });
}

// Sources that hand out pieces: matches and failed attempts across the
// edges between pieces, with pieces smaller and larger than a match.
TEST(SearchCoreScan, MatchesAcrossPieceEdges) {
    std::mt19937 rng(77);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    forEachLevel([&] {
        // Fewer rounds than over memory, because each text has 9000 to 38999 bytes.
        for (int round = 0; round < 40; ++round) {
            std::string bytes;
            const int size = 9000 + pick(30000);
            for (int i = 0; i < size; ++i)
                bytes += "aab"[pick(3)];
            std::string needle;
            // The length is drawn once in the loop header; drawn in the condition, it would change
            // on every pass.
            for (int i = 0, n = 1 + pick(40); i < n; ++i)
                needle += "ab"[pick(2)];
            // Some real matches near the piece edges.
            const std::int64_t piece = 1 + pick(9000);
            // A needle has at most 40 bytes and starts at or before the edge, so stopping 50 bytes
            // short of the end keeps it inside the text and the size unchanged. Starts lie up to
            // 39 bytes before the edge, and the clamp to 0 is needed when a piece is shorter than
            // that.
            for (std::int64_t edge = piece; edge < size - 50; edge += piece)
                if (pick(2))
                    bytes.replace(
                        static_cast<std::size_t>(std::max<std::int64_t>(0, edge - pick(40))),
                        needle.size(), needle);
            const Needle n(needle, CaseMode::Sensitive);
            PieceSource source(bytes, piece);
            SCOPED_TRACE("piece " + std::to_string(piece) + " needle " + needle);
            ASSERT_EQ(findAll(source, n), referenceFindAll(bytes, needle, CaseMode::Sensitive));
            // One searcher serves all 30 starts, which jump forwards and backwards, so a result
            // must not depend on where the scan before it ended.
            Searcher searcher(source);
            for (int k = 0; k < 30; ++k) {
                const std::int64_t from = pick(size);
                const auto got = searcher.scan(n, from);
                const auto want = referenceScan(bytes, needle, CaseMode::Sensitive, from);
                ASSERT_EQ(got.match, want.match) << "from " << from;
                ASSERT_EQ(got.next, want.next) << "from " << from;
            }
        }
    });
}

// Checks the bytes left behind, the number of writes and where the closing scan stops. The text
// and the replacement table are compared after the loop has run to its end.
TEST(SearchCoreReplace, ReplaceAllWritesWhatTheRulesFind) {
    struct Case {
        const char* what;
        std::string bytes, needle, replacement;
        CaseMode mode;
        std::string after;
        std::int64_t replaced, next;
    };
    const auto S = CaseMode::Sensitive;
    const auto I = CaseMode::IgnoreCase;
    // In the first row "ab" stands at 1, 5 and 8, and the scan from 10 finds nothing. In the
    // third, the finished "baba" holds "ab" at 1, which a scan restarted from the front would
    // replace again. In the last, the attempt at 3 uses up both a bytes, so the later "ab" stays.
    const Case cases[] = {
        {"every later match", "xaby ab ab", "ab", "CD", S, "xCDy CD CD", 3, 10},
        {"a replacement that holds the string ends", "aaaa", "aa", "aa", S, "aaaa", 2, 4},
        {"new text is never rescanned", "abab", "ab", "ba", S, "baba", 2, 4},
        {"ignoring case, written as given", "Player 1 PLAYER 1", "player 1", "Kathrine", I,
         "Kathrine Kathrine", 2, 17},
        {"the last match in the last bytes", "zzzab", "ab", "XY", S, "zzzXY", 1, 5},
        {"failed attempts are not rewritten", "ab aab", "ab", "XY", S, "XY aab", 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replacing works on a copy, as the source writes into the string it is given and the
        // table is const.
        std::string bytes = c.bytes;
        // Pieces of 3 put some matches across an edge: the "ab" at 5 in the first row lies in two
        // views.
        PieceSource source(bytes, 3);
        Searcher searcher(source);
        const Needle n(c.needle, c.mode);
        // replaceAll does not look for the first match itself; it starts writing at the offset
        // handed in, so a match must be found beforehand.
        const auto first = searcher.scan(n, 0);
        ASSERT_TRUE(first.found());
        std::vector<std::int64_t> seen;
        // The callback runs for the later matches only, which is why three replacements are
        // expected to give two entries.
        const auto r = replaceAll(searcher, n, c.replacement, first.match,
                                  [&](std::int64_t at) { seen.push_back(at); });
        EXPECT_EQ(bytes, c.after);
        EXPECT_EQ(r.replaced, c.replaced);
        EXPECT_EQ(static_cast<std::int64_t>(seen.size()), c.replaced - 1);
        EXPECT_FALSE(r.end.found());
        EXPECT_EQ(r.end.next, c.next);
        EXPECT_FALSE(r.writeFailed);
    }
    // A source that takes no writes stops the loop and changes nothing.
    const std::string fixed = "abab";
    // The string_view picks the source that cannot be written to; the span of bytes further down
    // picks the one that can.
    MemorySource readOnly(std::string_view{fixed});
    Searcher searcher(readOnly);
    const auto r = replaceAll(searcher, Needle("ab", CaseMode::Sensitive), "xy", 0);
    EXPECT_TRUE(r.writeFailed);
    EXPECT_EQ(r.replaced, 0);
    EXPECT_EQ(fixed, "abab");
    // A replacement of another length is not written.
    std::string bytes = "abab";
    // This source does accept writes, so the differing length is the only thing that can hold the
    // replacement back.
    MemorySource writable(std::span<Byte>(reinterpret_cast<Byte*>(bytes.data()), bytes.size()));
    Searcher other(writable);
    EXPECT_EQ(replaceAll(other, Needle("ab", CaseMode::Sensitive), "xyz", 0).replaced, 0);
    EXPECT_EQ(bytes, "abab");
}

// Box texts come in as UTF-8 and come out as Windows-1252 bytes, with padding, quotes, lengths and
// characters outside the code page settled on the way.
TEST(SearchCoreText, BoxRules) {
    struct SearchCase {
        std::string box;
        CaseMode mode;
        std::string bytes;
        SearchProblem problem;
    };
    // Outer spaces go and spaces inside quotes stay. A bare pair of quotes has nothing between
    // them and is kept as text. The limit of 32767 applies after the quotes are removed: the last
    // row is 32769 characters long in the box and still passes.
    const SearchCase searches[] = {
        {"  Player 1  ", CaseMode::Sensitive, "Player 1", SearchProblem::None},
        {"\" ab \"", CaseMode::Sensitive, " ab ", SearchProblem::None},
        {"\"\"", CaseMode::Sensitive, "\"\"", SearchProblem::None},
        {"pl\xC3\xA9yer", CaseMode::IgnoreCase, "PL\xC9YER", SearchProblem::None},
        {"\xE2\x82\xAC", CaseMode::Sensitive, "\x80", SearchProblem::None},
        {"\xE4\xB8\xAD", CaseMode::Sensitive, "", SearchProblem::NotInCodePage},
        {std::string(32767, 'a'), CaseMode::Sensitive, std::string(32767, 'a'),
         SearchProblem::None},
        {std::string(32768, 'a'), CaseMode::Sensitive, "", SearchProblem::TooLong},
        {"\"" + std::string(32767, 'a') + "\"", CaseMode::Sensitive, std::string(32767, 'a'),
         SearchProblem::None},
    };
    for (const auto& c : searches) {
        const auto p = prepareSearch(c.box, c.mode);
        // The message shows only the first 20 bytes, since some boxes hold over 32000.
        EXPECT_EQ(p.bytes, c.bytes) << c.box.substr(0, 20);
        EXPECT_EQ(p.problem, c.problem) << c.box.substr(0, 20);
    }

    struct ReplaceCase {
        std::string box;
        std::size_t searchLength;
        std::string bytes;
        ReplacementStatus status;
        bool truncated;
    };
    using RS = ReplacementStatus;
    // "Alexander" has nine bytes and is cut to eight, while "Kat" is refused rather than padded.
    // "abc" against length 0 is cut to nothing, so it is Empty and truncated at once. Lengths
    // count after conversion: the row with two e acute letters is five bytes of UTF-8 but fits a
    // search length of 3.
    const ReplaceCase replacements[] = {
        {"Kathrine", 8, "Kathrine", RS::Ready, false},
        {"  kathrine  ", 8, "kathrine", RS::Ready, false},
        {"Alexander", 8, "Alexande", RS::Ready, true},
        {"Kat", 8, "", RS::TooShort, false},
        {"\"  Kat   \"", 8, "  Kat   ", RS::Ready, false},
        {"   ", 8, "", RS::Empty, false},
        {"abc", 0, "", RS::Empty, true},
        {"\xE4\xB8\xAD\xE6\x96\x87", 2, "", RS::NotInCodePage, false},
        {"\xC3\xA9t\xC3\xA9", 3, "\xE9t\xE9", RS::Ready, false},
    };
    for (const auto& c : replacements) {
        const auto p = prepareReplacement(c.box, c.searchLength);
        EXPECT_EQ(p.bytes, c.bytes) << c.box;
        EXPECT_EQ(p.status, c.status) << c.box;
        EXPECT_EQ(p.truncated, c.truncated) << c.box;
    }
}

// A real file bigger than one read piece: the same matches as in memory.
TEST(SearchCoreFile, FileSourceFindsWhatMemoryFinds) {
    std::random_device rd;
    // The random number in the name keeps runs at the same time out of each other's directory; the
    // file content still comes from a fixed seed.
    const fs::path dir = fs::temp_directory_path() / ("searchcore-" + std::to_string(rd()));
    fs::create_directories(dir);
    const fs::path path = dir / "big.bin";
    std::mt19937 rng(5);
    // Two full pieces and a partial one, so both inner edges and a short last read are covered.
    std::string bytes(FileSource::kPiece * 2 + 12345, '\0');
    // The filler lacks a, y, r and 8, so no full needle arises by chance. It does have P and l,
    // and a P just before a placed needle would use up that needle's first byte. The count of 8
    // below therefore depends on this seed and filler.
    for (auto& c : bytes)
        c = "\0\1e Pl"[rng() % 6];
    const std::string needle = "Player 8";
    // At an inner edge, -25 ends well before it, -7 leaves only the 8 in the next piece, and 1
    // follows directly behind that match. At offset 0 the two negative distances are skipped,
    // which gives 1 + 3 + 3 placed needles.
    for (std::int64_t edge :
         {std::int64_t{0}, std::int64_t{FileSource::kPiece}, std::int64_t{FileSource::kPiece * 2}})
        for (std::int64_t d : {-25, -7, 1})
            if (edge + d >= 0 && edge + d + 8 <= static_cast<std::int64_t>(bytes.size()))
                bytes.replace(static_cast<std::size_t>(edge + d), needle.size(), needle);
    // The eighth needle ends on the last byte of the file, where a scan that stopped one start too
    // early would miss it.
    bytes.replace(bytes.size() - needle.size(), needle.size(), needle);
    {
        // The stream lives only in this block, so its data is flushed and the file closed before a
        // FileSource opens it.
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    forEachLevel([&] {
        for (CaseMode mode : {CaseMode::Sensitive, CaseMode::IgnoreCase}) {
            // A new source for each level and mode, so nothing read in an earlier pass can carry
            // over.
            FileSource file;
            ASSERT_TRUE(file.open(path.string()));
            EXPECT_EQ(file.size(), static_cast<std::int64_t>(bytes.size()));
            const Needle n(needle, mode);
            const auto found = findAll(file, n);
            EXPECT_EQ(found, referenceFindAll(bytes, needle, mode));
            EXPECT_EQ(found.size(), 8u); // near offset 0, three at each piece edge, the last
            EXPECT_EQ(found.back(), static_cast<std::int64_t>(bytes.size() - needle.size()));
        }
    });
    // The directory exists and the file does not; open must report that through its return value.
    FileSource missing;
    EXPECT_FALSE(missing.open((dir / "nothing.bin").string()));
    // Also reached after a failed assertion above, since that leaves only the lambda or
    // forEachLevel and not the test.
    fs::remove_all(dir);
}
