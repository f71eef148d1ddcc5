// The decoder through its two callbacks: known answer, result
// codes, round trips through the test encoder, block sizes, cut-short
// streams, the end-marker rule, and call-for-call agreement with the plain
// reference decoder.
#include "explode.h"
#include "implode_encoder.h"
#include "reference_decoder.h"
#include "sample_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using explode_test::Bytes;
using explode_test::ChunkPlan;
using explode_test::DecodeRun;
using explode_test::RunExplode;
using explode_test::RunReference;
using implode_test::LiteralMode;
using implode_test::StreamEncoder;
using implode_test::Token;

// The tests that loop over kModes and kDictBits cover six combinations, both literal modes with
// each dictionary size.
constexpr LiteralMode kModes[] = {LiteralMode::kBinary, LiteralMode::kAscii};
// A value B gives a window of 64 << B bytes, so these are 1024, 2048 and 4096. Other values are
// refused with result 1.
constexpr unsigned kDictBits[] = {4, 5, 6};

std::string ModeName(LiteralMode m) {
    return m == LiteralMode::kAscii ? "ascii" : "binary";
}

Bytes Str(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Writes: `size / 4096` full blocks, then one last write of `size % 4096`.
std::vector<unsigned> ExpectedWrites(std::size_t size) {
    std::vector<unsigned> w(size / 4096, 4096u);
    // Pushed even when the remainder is 0, so the list is never empty: size 8193 gives [4096,
    // 4096, 1], and no output at all gives [0].
    w.push_back(static_cast<unsigned>(size % 4096));
    return w;
}

// Explode and the reference agree call for call, and the callbacks were used
// as the contract says.
void ExpectSameAsReference(const Bytes& stream, ChunkPlan plan) {
    // Both decoders get the same stream and the same read plan, otherwise their event lists could
    // not match. A failing ASSERT leaves only this helper, and the calling test goes on with its
    // next case.
    const DecodeRun got = RunExplode(stream, plan);
    const DecodeRun want = RunReference(stream, plan);
    ASSERT_EQ(got.result, want.result);
    ASSERT_EQ(got.output, want.output);
    ASSERT_EQ(got.events, want.events);
    // The callback flags are checked for Explode alone; the reference serves only for result,
    // output and events.
    EXPECT_FALSE(got.readAfterEnd);
    EXPECT_FALSE(got.badCapacity);
}

// ---- Known answer and result codes ---------------------------------------

TEST(Explode, KnownAnswer) {
    // The first two bytes are the header: mode 0, then dictionary bits 4. The packed symbols
    // follow.
    const Bytes stream{0x00, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f};
    const DecodeRun run = RunExplode(stream);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.output, Str("AIAIAIAIAIAIA"));
    EXPECT_EQ(run.writeSizes, std::vector<unsigned>{13});
    ExpectSameAsReference(stream, {});
}

// Plain numbers rather than LiteralMode, so that the table can hold header values the decoder must
// refuse.
struct HeaderCase {
    unsigned mode;
    unsigned dict;
    int result;
};

TEST(Explode, HeaderBytesGiveResultsOneAndTwo) {
    const HeaderCase cases[] = {
        {0, 3, 1}, {0, 7, 1}, {1, 0, 1},   {0, 255, 1}, {2, 3, 1}, // dictionary checked first
        {2, 7, 1}, {2, 4, 2}, {255, 6, 2}, {3, 5, 2},   {0, 4, 0}, {1, 5, 0}, {0, 6, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " dict " << c.dict);
        StreamEncoder e(c.mode, c.dict);
        // The literal is needed for the valid rows: header and end marker alone make only four
        // bytes, and those would end in result 3 instead of 0.
        e.Literal('x');
        e.EndMarker();
        const DecodeRun run = RunExplode(e.Finish());
        EXPECT_EQ(run.result, c.result);
        if (c.result == 0) {
            EXPECT_EQ(run.output, Str("x"));
        } else {
            EXPECT_TRUE(run.writeSizes.empty()) << "results 1 and 2 write nothing";
            // The header is judged on the first read, so a refused stream causes no second one.
            EXPECT_EQ(run.readCalls, 1u);
        }
    }
}

TEST(Explode, FirstReadOfFourBytesOrFewerGivesResultThree) {
    // Streams of 0 to 4 bytes in all.
    for (unsigned n = 0; n <= 4; ++n) {
        // From two bytes on, this fill is a header with mode 4, which would be result 2. Expecting
        // 3 therefore also fixes the order: the length of the first read is checked before the
        // header.
        const Bytes stream(n, 0x04);
        const DecodeRun run = RunExplode(stream);
        EXPECT_EQ(run.result, 3) << n;
        EXPECT_TRUE(run.writeSizes.empty());
        EXPECT_EQ(run.readCalls, 1u);
    }
    // A valid stream whose first read delivers only 4 (or fewer) bytes.
    const Bytes stream = implode_test::EncodeTokens(
        LiteralMode::kBinary, 4, {Token::Literal('a'), Token::Literal('b'), Token::Literal('c')});
    for (unsigned first = 0; first <= 4; ++first) {
        // The plan gives the size of the first read, then that of the later ones. Later reads
        // could deliver the rest of the stream, but the decoder does not ask for them: a short
        // first read is final.
        const DecodeRun run = RunExplode(stream, {first, 2048});
        EXPECT_EQ(run.result, 3) << first;
        EXPECT_TRUE(run.writeSizes.empty());
    }
    // Five bytes are enough to start.
    const DecodeRun run = RunExplode(stream, {5, 1});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.output, Str("abc"));
}

TEST(Explode, InputEndingBeforeTheEndMarkerGivesResultFour) {
    for (LiteralMode mode : kModes) {
        // The last argument, false, leaves out the end marker, so the decoder runs out of input
        // while it still expects a symbol.
        const Bytes stream = implode_test::EncodeTokens(
            mode, 6, {Token::Literal('a'), Token::Literal('b'), Token::Repeat(20, 2)}, false);
        const DecodeRun run = RunExplode(stream);
        EXPECT_EQ(run.result, 4);
        // Without an end marker, the symbols whose bits end less than 8 bits
        // before the end of the input cannot be decoded (the decoder keeps 8
        // bits of lookahead); with the padding byte below they all are.
        Bytes padded = stream;
        padded.push_back(0x00);
        const DecodeRun run2 = RunExplode(padded);
        EXPECT_EQ(run2.result, 4);
        std::string expected = "ab";
        // Each pass appends the byte two places back, as Repeat(20, 2) does, so "ab" grows to 22
        // characters of alternating a and b.
        for (int i = 0; i < 20; ++i)
            expected += expected[expected.size() - 2];
        EXPECT_EQ(run2.output, Str(expected));
        // What the unpadded stream puts out is not spelled out in this test; it only has to equal
        // the reference's output.
        ExpectSameAsReference(stream, {});
        ExpectSameAsReference(padded, {});
    }
}

TEST(Explode, ResultTextsNameEveryCode) {
    for (int r = 0; r <= 4; ++r)
        EXPECT_STRNE(pellwick::ExplodeResultText(r), "unknown result");
    EXPECT_STREQ(pellwick::ExplodeResultText(99), "unknown result");
}

// ---- Round trips -----------------------------------------------------------

struct DataCase {
    const char* name;
    Bytes data;
};

// The sizes sit on and around the 4096-byte write block (0, 1, 4096, 8192, 8193), and the larger
// sets exceed the biggest window many times over, so the decoder must keep reusing its history.
std::vector<DataCase> RoundTripData() {
    using namespace implode_test;
    return {
        {"empty", {}},
        {"one byte", {0x42}},
        {"4096 text", MakeText(4096, 1)},
        {"8192 binary", MakeBinary(8192, 2)},
        {"8193 mixed", MakeMixed(8193, 3)},
        {"noise", MakeNoise(20000, 4)},
        {"zeros", Bytes(70000, 0)},
        {"all bytes",
         [] {
             Bytes b;
             // Row r counts in steps of r + 1 modulo 256. Row 0 alone holds all 256 values; row 1
             // holds the even ones twice. Together the 40 rows make 10240 bytes.
             for (int r = 0; r < 40; ++r)
                 for (int v = 0; v < 256; ++v)
                     b.push_back(static_cast<unsigned char>(v * (r + 1)));
             return b;
         }()},
        {"mixed 3 MiB", MakeMixed(3 << 20, 5)},
    };
}

TEST(Explode, RoundTripsInBothModesAndAllWindows) {
    const auto cases = RoundTripData();
    for (const DataCase& c : cases) {
        for (LiteralMode mode : kModes) {
            for (unsigned dict : kDictBits) {
                SCOPED_TRACE(testing::Message()
                             << c.name << " " << ModeName(mode) << " B=" << dict);
                const Bytes stream = implode_test::Compress(c.data, mode, dict);
                const DecodeRun run = RunExplode(stream);
                ASSERT_EQ(run.result, 0);
                // Sizes are compared before contents, so a wrong length shows up as two numbers.
                ASSERT_EQ(run.output.size(), c.data.size());
                ASSERT_TRUE(run.output == c.data);
                EXPECT_EQ(run.writeSizes, ExpectedWrites(c.data.size()));
                EXPECT_FALSE(run.readAfterEnd);
                EXPECT_FALSE(run.badCapacity);
            }
        }
    }
}

TEST(Explode, OutputSizesGiveFullBlocksAndOneShorterLastWrite) {
    // 0 -> [0]; 1 -> [1]; 4096 -> [4096, 0]; 8192 -> [4096, 4096, 0] ...
    for (std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 8191u, 8192u, 8193u, 12288u}) {
        const Bytes data = implode_test::MakeText(size, size);
        for (LiteralMode mode : kModes) {
            const DecodeRun run = RunExplode(implode_test::Compress(data, mode, 6));
            EXPECT_EQ(run.result, 0);
            EXPECT_EQ(run.output, data);
            EXPECT_EQ(run.writeSizes, ExpectedWrites(size)) << size;
        }
    }
}

TEST(Explode, EveryLengthAndDistanceUpToTheWindow) {
    for (LiteralMode mode : kModes) {
        for (unsigned dict : kDictBits) {
            SCOPED_TRACE(testing::Message() << ModeName(mode) << " B=" << dict);
            const unsigned window = 64u << dict;
            // A full window of literals comes first, so no later distance, not even the largest,
            // reaches back before the first output byte.
            const Bytes prefix = implode_test::MakeNoise(window, dict);
            std::vector<Token> tokens;
            Bytes expected;
            for (unsigned char b : prefix) {
                tokens.push_back(Token::Literal(b));
                expected.push_back(b);
            }
            unsigned step = 0;
            for (unsigned length = 2; length <= 518; ++length) {
                // Distances sweep the whole range, with both ends included.
                const unsigned limit = length == 2 ? 256 : window;
                // The limit is a power of two and 97 is odd, so the steps spread over the range
                // without early repeats. With a window of 1024, length 13 has step 11: 1067 % 1024
                // = 43, distance 44.
                unsigned distance = 1 + (step * 97) % limit;
                if (length % 5 == 0) distance = limit;
                // This comes after the rule for multiples of 5 and wins where both apply: length
                // 35 gets distance 1, not the limit.
                if (length % 7 == 0) distance = 1;
                ++step;
                tokens.push_back(Token::Repeat(length, distance));
                // expected grows with each byte, so the source moves along with it. Where the
                // distance is smaller than the length, the copy reads bytes it has just written,
                // which the decoder must do too.
                for (unsigned i = 0; i < length; ++i)
                    expected.push_back(expected[expected.size() - distance]);
            }
            // The loop above used length 2 only once, with distance 1; this one takes it through
            // all its distances.
            for (unsigned distance = 1; distance <= 256; ++distance) {
                tokens.push_back(Token::Repeat(2, distance));
                for (unsigned i = 0; i < 2; ++i)
                    expected.push_back(expected[expected.size() - distance]);
            }
            // Distances 1 to 64 are taken one by one, then every 61st: 125, 186 and so on, up to
            // 979 for a window of 1024. The lengths run from 3 to 11.
            for (unsigned distance = 1; distance <= window; distance += (distance < 64 ? 1 : 61)) {
                tokens.push_back(Token::Repeat(3 + distance % 9, distance));
                for (unsigned i = 0; i < 3 + distance % 9; ++i)
                    expected.push_back(expected[expected.size() - distance]);
            }
            const Bytes stream = implode_test::EncodeTokens(mode, dict, tokens);
            const DecodeRun run = RunExplode(stream);
            EXPECT_EQ(run.result, 0);
            EXPECT_TRUE(run.output == expected);
            ExpectSameAsReference(stream, {});
            // The smallest first read that is accepted, then single bytes, so symbols are often
            // split between two reads.
            ExpectSameAsReference(stream, {5, 1});
        }
    }
}

TEST(Explode, LengthTwoTakesTwoLowDistanceBitsWhateverTheWindow) {
    for (unsigned dict : kDictBits) {
        std::vector<Token> tokens;
        // The cast wraps at 256, so output[i] is i % 256 and a copied byte shows where it came
        // from.
        for (int i = 0; i < 300; ++i)
            tokens.push_back(Token::Literal(static_cast<unsigned char>(i)));
        tokens.push_back(Token::Repeat(2, 256)); // (63 << 2 | 3) + 1
        tokens.push_back(Token::Repeat(2, 5));
        const DecodeRun run =
            RunExplode(implode_test::EncodeTokens(LiteralMode::kBinary, dict, tokens));
        ASSERT_EQ(run.result, 0);
        ASSERT_EQ(run.output.size(), 304u);
        // Position 300 at distance 256 reads position 44, which holds 44. The next repetition
        // starts at 302, so distance 5 reads 297.
        EXPECT_EQ(run.output[300], static_cast<unsigned char>(300 - 256));
        EXPECT_EQ(run.output[301], static_cast<unsigned char>(301 - 256));
        EXPECT_EQ(run.output[302], run.output[297]);
        EXPECT_EQ(run.output[303], run.output[298]);
    }
}

TEST(Explode, RepetitionAtDistanceOneRepeatsThePrecedingByte) {
    // One literal and ten copies make eleven characters. Only the first copy reads the literal;
    // each later one reads the copy before it.
    const DecodeRun run = RunExplode(implode_test::EncodeTokens(
        LiteralMode::kBinary, 4, {Token::Literal('q'), Token::Repeat(10, 1)}));
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.output, Str("qqqqqqqqqqq"));
}

TEST(Explode, BackReferencesBeforeTheFirstByteCopyZeros) {
    for (LiteralMode mode : kModes) {
        // The first token runs with no output yet, so its ten bytes all lie before the start.
        // Repeat(6, 4) then starts at position 12 and gives 0, 0, A, B, 0, 0.
        const DecodeRun run = RunExplode(implode_test::EncodeTokens(
            mode, 6,
            {Token::Repeat(10, 4096), Token::Literal('A'), Token::Literal('B'), Token::Repeat(6, 4),
             Token::Repeat(518, 3000)}));
        EXPECT_EQ(run.result, 0);
        Bytes expected(10, 0);
        expected.push_back('A');
        expected.push_back('B');
        for (int i = 0; i < 6; ++i)
            expected.push_back(expected[expected.size() - 4]);
        // The output is 18 bytes long here and ends at 536, so distance 3000 still points before
        // the start and all 518 bytes are zeros.
        for (int i = 0; i < 518; ++i) {
            const std::size_t at = expected.size();
            expected.push_back(at >= 3000 ? expected[at - 3000] : 0);
        }
        EXPECT_EQ(run.output, expected);
    }
}

// ---- Cut-short streams and the end marker -----------------------------------

// Tokens and where each one's bits end, for exact expectations on cut streams.
struct Marked {
    // The bit positions below count from the end of the two header bytes, while the stream itself
    // includes them.
    Bytes stream;
    std::vector<std::size_t> tokenEnd; // bit position after each token
    // Each entry is the whole output so far, not just the token's own bytes, and shares its index
    // with tokenEnd.
    std::vector<Bytes> outputAfter;    // output after each token
    std::size_t endMarkerStart = 0;
};

Marked EncodeMarked(LiteralMode mode, unsigned dict, const std::vector<Token>& tokens) {
    Marked m;
    StreamEncoder e(mode, dict);
    Bytes out;
    for (const Token& t : tokens) {
        e.Add(t);
        if (t.repeat) {
            for (unsigned i = 0; i < t.length; ++i) {
                // Models the rule that bytes before the start of the output read as zero, since a
                // token may have a distance larger than what is out so far.
                const std::size_t at = out.size();
                out.push_back(at >= t.distance ? out[at - t.distance] : 0);
            }
        } else {
            out.push_back(t.byte);
        }
        m.tokenEnd.push_back(e.BitCount());
        m.outputAfter.push_back(out);
    }
    // Must be taken before EndMarker() adds its bits.
    m.endMarkerStart = e.BitCount();
    e.EndMarker();
    m.stream = e.Finish();
    return m;
}

TEST(Explode, CutShortStreamsKeepEverySymbolDecodedBeforeTheBreak) {
    implode_test::Random r(7);
    for (LiteralMode mode : kModes) {
        std::vector<Token> tokens;
        for (int i = 0; i < 400; ++i) {
            if (i > 3 && r.Below(3) == 0) {
                // Lengths are mostly 2 to 13, and in about one case of four anything from 2 to
                // 518. Distances stay within 256 for length 2 and within the 1024-byte window of
                // dictionary size 4 otherwise.
                const unsigned length = 2 + r.Below(r.Below(4) == 0 ? 517 : 12);
                tokens.push_back(Token::Repeat(length, 1 + r.Below(length == 2 ? 256 : 1024)));
            } else {
                tokens.push_back(Token::Literal(
                    static_cast<unsigned char>(r.Below(4) ? 'a' + r.Below(26) : r.Below(256))));
            }
        }
        const Marked m = EncodeMarked(mode, 4, tokens);
        // Starts at 5 because shorter streams end in result 3 before any symbol is decoded.
        for (std::size_t cut = 5; cut <= m.stream.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << ModeName(mode) << " cut at " << cut);
            const Bytes stream(m.stream.begin(),
                               m.stream.begin() + static_cast<std::ptrdiff_t>(cut));
            // The header bytes hold no symbols. A cut at 5 leaves 24 bits: in binary mode, with 9
            // bits a literal, the first ends at 9 and counts (9 + 8 = 17), the second ends at 18
            // and does not (26).
            const std::size_t available = 8 * (cut - 2);
            // A symbol is decoded when 8 bits of input remain after it; the end
            // marker when all its 16 bits are there.
            Bytes expected;
            for (std::size_t i = 0; i < tokens.size(); ++i) {
                // The token ends rise, so the last match is the longest output that can be
                // decoded.
                if (m.tokenEnd[i] + 8 <= available) expected = m.outputAfter[i];
            }
            const bool complete =
                m.endMarkerStart + 16 <= available && m.tokenEnd.back() + 8 <= available;
            const DecodeRun run = RunExplode(stream);
            ASSERT_EQ(run.result, complete ? 0 : 4);
            ASSERT_EQ(run.output, expected);
            // Result 4 still hands over what was decoded, in the same block pattern as a success,
            // final shorter write included.
            ASSERT_EQ(run.writeSizes, ExpectedWrites(expected.size()));
            ExpectSameAsReference(stream, {});
            ExpectSameAsReference(stream, {5, 3});
        }
    }
}

TEST(Explode, EndMarkerIsAcceptedWhenItsExtraBitsLieInTheFinalByte) {
    for (LiteralMode mode : kModes) {
        // A binary literal takes 9 bits, so each further one moves the marker's start by one bit
        // within its byte, and 15 literals cover all eight positions.
        for (unsigned literals = 1; literals < 16; ++literals) {
            StreamEncoder e(mode, 5);
            std::string text;
            for (unsigned i = 0; i < literals; ++i) {
                e.Literal('e');
                text += 'e';
            }
            const std::size_t start = e.BitCount();
            e.EndMarker();
            const Bytes stream = e.Finish();
            SCOPED_TRACE(testing::Message() << ModeName(mode) << " end marker at bit " << start);
            // The last byte of the stream holds the end marker's last bits.
            ASSERT_EQ(stream.size(), 2 + (start + 16 + 7) / 8);
            const DecodeRun run = RunExplode(stream);
            EXPECT_EQ(run.result, 0);
            EXPECT_EQ(run.output, Str(text));
            // Without that last byte the marker is incomplete: result 4, and the
            // literals are still all there when 8 bits follow the last one.
            const Bytes cut(stream.begin(), stream.end() - 1);
            // At four bytes or fewer the result would be 3, not 4.
            if (cut.size() > 4) {
                const DecodeRun broken = RunExplode(cut);
                EXPECT_EQ(broken.result, 4);
                ExpectSameAsReference(cut, {});
            }
            ExpectSameAsReference(stream, {});
        }
    }
}

TEST(Explode, EmptyOutputNeedsAByteAfterTheEndMarker) {
    for (LiteralMode mode : kModes) {
        StreamEncoder e(mode, 6);
        e.EndMarker();
        const Bytes bare = e.Finish();
        ASSERT_EQ(bare.size(), 4u); // two header bytes and the 16-bit end marker
        // The stream is complete, yet its four bytes fall under the first-read minimum, so it is
        // refused like any other short input.
        const DecodeRun refused = RunExplode(bare);
        EXPECT_EQ(refused.result, 3);
        EXPECT_TRUE(refused.writeSizes.empty());
        const DecodeRun run = RunExplode(implode_test::PadToFive(bare));
        EXPECT_EQ(run.result, 0);
        EXPECT_TRUE(run.output.empty());
        // One write of size 0, not an empty list: the write callback is called even when there is
        // no output.
        EXPECT_EQ(run.writeSizes, std::vector<unsigned>{0});
    }
}

TEST(Explode, ReadNeverCalledAgainAfterItReturnedZero) {
    for (std::size_t size : {5u, 100u, 2047u, 2048u, 2049u, 6000u}) {
        const Bytes stream = implode_test::MakeNoise(size, size);
        for (unsigned chunk : {1u, 7u, 2048u}) {
            Bytes s = stream;
            // A valid header replaces the first two noise bytes, so decoding goes on into the
            // noise. The result is not checked, as it depends on what the noise happens to spell.
            s[0] = 0;
            s[1] = 6;
            const DecodeRun run = RunExplode(s, {2048, chunk});
            EXPECT_FALSE(run.readAfterEnd);
            EXPECT_FALSE(run.badCapacity);
        }
    }
}

// ---- Agreement with the reference on odd streams and odd reads ---------------

TEST(Explode, AgreesWithTheReferenceOnRandomBytesAndAnyReadSizes) {
    implode_test::Random r(11);
    const ChunkPlan plans[] = {{2048, 2048}, {5, 1}, {7, 3}, {2048, 1}, {100, 2047}, {9, 13}};
    for (int round = 0; round < 300; ++round) {
        // At least 5 bytes, so the first-read check passes. The last 50 rounds may reach 9004
        // bytes, which takes several reads even at 2048 each.
        const std::size_t size = 5 + r.Below(round < 250 ? 600 : 9000);
        Bytes s = implode_test::MakeNoise(size, 1000 + round);
        // Mode 0 or 1 and dictionary 4 to 6, so no round ends at the header check.
        s[0] = static_cast<unsigned char>(r.Below(2));
        s[1] = static_cast<unsigned char>(4 + r.Below(3));
        for (const ChunkPlan& plan : plans) {
            SCOPED_TRACE(testing::Message()
                         << "round " << round << " plan " << plan.first << "/" << plan.chunk);
            ExpectSameAsReference(s, plan);
        }
    }
}

TEST(Explode, AgreesWithTheReferenceOnRealStreamsWithAnyReadSizes) {
    const Bytes data = implode_test::MakeMixed(150000, 21);
    const ChunkPlan plans[] = {{2048, 2048}, {5, 1}, {2048, 5}, {31, 1999}, {2048, 8}, {2048, 9}};
    for (LiteralMode mode : kModes) {
        for (unsigned dict : kDictBits) {
            const Bytes stream = implode_test::Compress(data, mode, dict);
            for (const ChunkPlan& plan : plans) {
                SCOPED_TRACE(testing::Message() << ModeName(mode) << " B=" << dict << " plan "
                                                << plan.first << "/" << plan.chunk);
                ExpectSameAsReference(stream, plan);
                // Agreement alone would not show an error that both decoders share, so the output
                // is also compared with the data that was compressed. This needs a run of its own,
                // because the helper does not return its result.
                const DecodeRun run = RunExplode(stream, plan);
                EXPECT_EQ(run.result, 0);
                EXPECT_TRUE(run.output == data);
            }
        }
    }
}

} // namespace
