// The decoder that splits one stream over several threads, and the one that
// decodes a stream held in memory, against the one-thread decoder: the same result and the same
// bytes for real streams, cut-short and damaged ones, random bytes, streams that end early, and
// streams whose pieces never fall into step, with pieces small enough that
// a small stream has many of them.
#include "explode.h"
#include "explode_parallel.h"
#include "implode_encoder.h"
#include "reference_decoder.h"
#include "sample_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using explode_test::Bytes;
using implode_test::LiteralMode;
using implode_test::StreamEncoder;
using implode_test::Token;

constexpr LiteralMode kModes[] = {LiteralMode::kBinary, LiteralMode::kAscii};

struct ParallelRun {
    int result = -1;
    Bytes output;
    bool readAfterEnd = false;
    bool zeroCapacity = false;
    std::size_t writes = 0;
    pellwick::ParallelExplodeCounts counts;
};

// Serves the stream `chunk` bytes a call at most.
struct Source {
    const Bytes* stream;
    std::size_t at = 0;
    std::size_t chunk;
    ParallelRun* run;
    bool ended = false;
};

unsigned Read(unsigned char* buffer, unsigned capacity, void* param) {
    Source& s = *static_cast<Source*>(param);
    if (s.ended) s.run->readAfterEnd = true;
    if (capacity == 0) s.run->zeroCapacity = true;
    const std::size_t n =
        std::min({static_cast<std::size_t>(capacity), s.chunk, s.stream->size() - s.at});
    std::copy_n(s.stream->begin() + static_cast<std::ptrdiff_t>(s.at), n, buffer);
    s.at += n;
    if (n == 0) s.ended = true;
    return static_cast<unsigned>(n);
}

void Write(const unsigned char* buffer, unsigned count, void* param) {
    ParallelRun& run = *static_cast<Source*>(param)->run;
    run.output.insert(run.output.end(), buffer, buffer + count);
    ++run.writes;
}

ParallelRun Parallel(const Bytes& stream, unsigned threads, std::size_t pieceBytes,
                     std::size_t chunk = 1u << 30) {
    ParallelRun run;
    Source source{&stream, 0, chunk, &run};
    pellwick::ParallelExplodeSettings settings;
    settings.threads = threads;
    settings.pieceBytes = pieceBytes;
    settings.counts = &run.counts;
    run.result = pellwick::ExplodeParallel(Read, Write, &source, settings);
    return run;
}

void WriteOnly(const unsigned char* buffer, unsigned count, void* param) {
    ParallelRun& run = *static_cast<ParallelRun*>(param);
    run.output.insert(run.output.end(), buffer, buffer + count);
    ++run.writes;
}

// The one-thread decoder's answer, the parallel one's with each piece size,
// and (for whole reads) the in-memory one's.
void ExpectSameAsExplode(const Bytes& stream, std::initializer_list<std::size_t> pieces,
                         unsigned threads = 3, std::size_t chunk = 1u << 30) {
    // Explode served the same way (its reads ask for 2048 bytes).
    const auto served = static_cast<unsigned>(std::min<std::size_t>(chunk, 2048));
    const explode_test::DecodeRun want = explode_test::RunExplode(stream, {served, served});
    if (served == 2048) {
        SCOPED_TRACE("in memory");
        ParallelRun got;
        pellwick::ExplodeOutputBuffer buffer;
        got.result = pellwick::ExplodeMemory(stream.data(), stream.size(), WriteOnly, &got, buffer);
        ASSERT_EQ(got.result, want.result);
        ASSERT_TRUE(got.output == want.output) << "the bytes differ";
        EXPECT_EQ(got.writes == 0, want.writeSizes.empty());
    }
    for (const std::size_t piece : pieces) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece << " bytes, " << threads
                                        << " threads, reads of " << chunk);
        const ParallelRun got = Parallel(stream, threads, piece, chunk);
        ASSERT_EQ(got.result, want.result);
        ASSERT_EQ(got.output.size(), want.output.size());
        ASSERT_TRUE(got.output == want.output) << "the bytes differ";
        EXPECT_FALSE(got.readAfterEnd);
        EXPECT_FALSE(got.zeroCapacity);
        // Results 1 to 3 write nothing; the others end with a last write.
        EXPECT_EQ(got.writes == 0, want.writeSizes.empty());
    }
}

Bytes MixedStream(std::size_t size, LiteralMode mode, unsigned dict, std::uint64_t seed) {
    return implode_test::Compress(implode_test::MakeMixed(size, seed), mode, dict);
}

TEST(ExplodeParallel, RealStreamsGiveExplodesBytesInEveryModeAndWindow) {
    for (const LiteralMode mode : kModes) {
        for (const unsigned dict : {4u, 5u, 6u}) {
            SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << " B=" << dict);
            const Bytes stream = MixedStream(400000, mode, dict, dict);
            ExpectSameAsExplode(stream, {1024, 1500, 4099, 65536, 0});
            const ParallelRun run = Parallel(stream, 4, 1500);
            // Most pieces were in step and taken as decoded.
            EXPECT_GT(run.counts.pieces, 50u);
            EXPECT_GT(run.counts.inStep, run.counts.pieces * 9 / 10);
        }
    }
}

TEST(ExplodeParallel, ThreadCountsAndReadSizesChangeNothing) {
    const Bytes stream = MixedStream(200000, LiteralMode::kAscii, 6, 5);
    for (const unsigned threads : {1u, 2u, 7u, 16u})
        ExpectSameAsExplode(stream, {1024, 3000}, threads);
    for (const std::size_t chunk : {1u, 3u, 5u, 1000u, 2048u})
        ExpectSameAsExplode(stream, {1024, 2500}, 3, chunk);
}

TEST(ExplodeParallel, HeaderFaultsGiveTheSameResultsAndWriteNothing) {
    Bytes stream = MixedStream(50000, LiteralMode::kBinary, 6, 9);
    for (const auto& [mode, dict] : std::vector<std::pair<unsigned char, unsigned char>>{
             {0, 3}, {0, 7}, {2, 7}, {2, 4}, {255, 6}, {1, 0}}) {
        Bytes s = stream;
        s[0] = mode;
        s[1] = dict;
        ExpectSameAsExplode(s, {1024, 0});
    }
    for (std::size_t size = 0; size <= 6; ++size) {
        const Bytes s(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
        ExpectSameAsExplode(s, {1024});
    }
    // A first read of 4 bytes or fewer, also when more would follow.
    ExpectSameAsExplode(stream, {1024}, 3, 4);
}

// Cut anywhere: a piece, the tail, or the boundary between them breaks off.
TEST(ExplodeParallel, CutShortStreamsKeepWhatExplodeKeeps) {
    const Bytes stream = MixedStream(60000, LiteralMode::kBinary, 5, 13);
    implode_test::Random r(3);
    std::vector<std::size_t> cuts;
    for (std::size_t c = 5; c < 3000; c += 1 + r.Below(13))
        cuts.push_back(c);
    for (int i = 0; i < 60; ++i)
        cuts.push_back(3000 + r.Below(static_cast<unsigned>(stream.size() - 3000)));
    for (const std::size_t cut : cuts) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut);
        const Bytes s(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
        ExpectSameAsExplode(s, {1024, 1100});
    }
}

// The end marker well before the end of the input: the bytes after it are
// never decoded, whatever the pieces after it hold.
TEST(ExplodeParallel, AnEndMarkerInTheMiddleEndsTheStream) {
    for (const LiteralMode mode : kModes) {
        const Bytes data = implode_test::MakeMixed(80000, 17);
        StreamEncoder e(mode, 6);
        for (const Token& t : implode_test::FindTokens(data, 6))
            e.Add(t);
        e.EndMarker();
        Bytes stream = e.Finish();
        const std::size_t ended = stream.size();
        const Bytes more = MixedStream(90000, mode, 6, 19);
        stream.insert(stream.end(), more.begin() + 2, more.end());
        ExpectSameAsExplode(stream, {1024, 2000, 5000});
        const ParallelRun run = Parallel(stream, 3, 1024);
        EXPECT_EQ(run.result, 0);
        EXPECT_TRUE(run.output == data);
        // It stopped there: no tail, and not every piece after it decoded.
        EXPECT_EQ(run.counts.tailBytes, 0u);
        EXPECT_LT(run.counts.pieces * 1024, stream.size() - 8192);
        EXPECT_LT(ended, stream.size() - 8192);
    }
}

// Repetitions from before the first byte copy the zero-filled history, in
// a stream long enough to be decoded in pieces and in memory.
TEST(ExplodeParallel, TheHistoryBeforeTheStartIsZeros) {
    std::vector<Token> tokens{Token::Repeat(518, 4096), Token::Repeat(300, 3000),
                              Token::Literal('x'), Token::Repeat(40, 4096)};
    for (int i = 0; i < 5000; ++i)
        tokens.push_back(Token::Literal(static_cast<unsigned char>('a' + i % 26)));
    const Bytes stream = implode_test::EncodeTokens(LiteralMode::kBinary, 6, tokens);
    ASSERT_GT(stream.size(), 4096u);
    ExpectSameAsExplode(stream, {1024});
    const explode_test::DecodeRun run = explode_test::RunExplode(stream);
    EXPECT_EQ(run.output[0], 0);
    EXPECT_EQ(run.output[818], 'x');
}

TEST(ExplodeParallel, RandomBytesGiveExplodesAnswer) {
    implode_test::Random r(23);
    for (int round = 0; round < 40; ++round) {
        Bytes s = implode_test::MakeNoise(2000 + r.Below(30000), 500 + round);
        s[0] = static_cast<unsigned char>(r.Below(2));
        s[1] = static_cast<unsigned char>(4 + r.Below(3));
        SCOPED_TRACE(testing::Message() << "round " << round);
        ExpectSameAsExplode(s, {1024, 1337});
    }
}

// Streams made to meet the edges of a thread's cells: a repetition from the
// very last unknown output, a repetition from exactly 4096 back just as the
// window turns known, and pieces of fewer than 4096 outputs (the history
// before a piece then spans several pieces).
TEST(ExplodeParallel, TheEdgesOfUnknownBytesAreKept) {
    implode_test::Random r(37);
    auto literals = [&r](std::vector<Token>& tokens, int count) {
        for (int i = 0; i < count; ++i)
            tokens.push_back(Token::Literal(static_cast<unsigned char>(1 + r.Below(255))));
    };
    std::vector<Token> lastUnknown, windowTurns, sparse;
    for (int block = 0; block < 40; ++block) {
        literals(lastUnknown, 4200);
        lastUnknown.push_back(Token::Repeat(10, 4000));
        lastUnknown.push_back(Token::Repeat(6, 1));

        literals(windowTurns, 300);
        windowTurns.push_back(Token::Repeat(10, 4096));
        literals(windowTurns, 4095);
        windowTurns.push_back(Token::Repeat(20, 4096));
    }
    literals(sparse, 5000);
    while (sparse.size() < 200000) {
        literals(sparse, 10 + static_cast<int>(r.Below(40)));
        sparse.push_back(Token::Repeat(3 + r.Below(6), 1 + r.Below(4096)));
    }
    // Pieces long enough that a thread meets the window turning known.
    for (const auto* tokens : {&lastUnknown, &windowTurns, &sparse}) {
        const Bytes stream = implode_test::EncodeTokens(LiteralMode::kBinary, 6, *tokens);
        ExpectSameAsExplode(stream, {1024, 1500, 5000, 6100, 7777});
    }
}

// Literals of one byte value, 0x00 in binary mode: a parse from any bit
// reads 9-bit literals and stays out of step with the true parse unless it
// starts in step, so most pieces are decoded again from the true parse.
TEST(ExplodeParallel, PiecesThatNeverFallIntoStepAreDecodedAgain) {
    std::vector<Token> tokens;
    implode_test::Random r(29);
    for (int i = 0; i < 60000; ++i)
        tokens.push_back(Token::Literal(0));
    // Something to tell the places apart: a few other literals between.
    for (int i = 0; i < 200; ++i)
        tokens[1 + r.Below(59000)] = Token::Literal(static_cast<unsigned char>(1 + r.Below(255)));
    const Bytes stream = implode_test::EncodeTokens(LiteralMode::kBinary, 4, tokens);
    ExpectSameAsExplode(stream, {1024, 2048, 3333});
    const ParallelRun run = Parallel(stream, 3, 1024);
    EXPECT_GT(run.counts.outOfStep, run.counts.pieces / 2);
}

// Runs of fresh literals, then long repetitions: a thread is soon past its
// cells and then decodes far more than the room it starts with (it grows),
// and with big pieces more than it may decode at all (the calling thread
// decodes the rest).
TEST(ExplodeParallel, StreamsThatGrowManyfoldAreWhole) {
    for (const LiteralMode mode : kModes) {
        std::vector<Token> tokens;
        implode_test::Random r(31);
        Bytes data;
        for (int block = 0; block < 12; ++block) {
            for (int i = 0; i < 4500; ++i) {
                const auto b = static_cast<unsigned char>(r.Below(256));
                tokens.push_back(Token::Literal(b));
                data.push_back(b);
            }
            for (int i = 0; i < 3000; ++i) {
                const unsigned distance = block % 2 == 0 ? 1 : 1 + r.Below(4096);
                tokens.push_back(Token::Repeat(518, distance));
                for (unsigned k = 0; k < 518; ++k)
                    data.push_back(data[data.size() - distance]);
            }
        }
        // And a long stretch of nothing but repetitions: each 8 KiB piece
        // there comes to 1.4 MB, more than a thread may decode of it.
        for (int i = 0; i < 16000; ++i) {
            tokens.push_back(Token::Repeat(518, 1));
            for (unsigned k = 0; k < 518; ++k)
                data.push_back(data.back());
        }
        const Bytes stream = implode_test::EncodeTokens(mode, 6, tokens);
        ExpectSameAsExplode(stream, {1024, 4096, 8192, 0});
        const ParallelRun run = Parallel(stream, 3, 8192);
        EXPECT_TRUE(run.output == data);
        EXPECT_GT(run.counts.continued, 0u);
    }
}

// Repetitions that keep copying bytes from before a piece for longer than a
// thread decodes cells: the rest is decoded by the calling thread.
TEST(ExplodeParallel, CellsThatNeverDieOutAreHandedBack) {
    std::vector<Token> tokens;
    for (int i = 0; i < 4096; ++i)
        tokens.push_back(Token::Literal(static_cast<unsigned char>(i * 37)));
    // Each repetition copies the 4096 bytes before it again: every output
    // goes back to the first 4096 literals.
    for (int i = 0; i < 24000; ++i)
        tokens.push_back(Token::Repeat(512, 4096));
    const Bytes stream = implode_test::EncodeTokens(LiteralMode::kBinary, 6, tokens);
    ExpectSameAsExplode(stream, {1024, 4096});
    const ParallelRun run = Parallel(stream, 2, 4096);
    EXPECT_GT(run.counts.continued, 0u);
}

} // namespace
