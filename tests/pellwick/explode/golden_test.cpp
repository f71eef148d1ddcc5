// Golden outputs: named streams of the fuzz corpus (fuzz/pellwick/corpus) in
// both literal modes, decoded by each of the three decoders, must give the
// result code, the size and the SHA-256 recorded here. The figures are those
// of the data each stream was made from (the sample data of sample_data.h
// for the text, binary and mixed streams; the repetitions worked out by
// hand), not of any decoder's output, so a fault the decoder shares with the
// test encoder and the reference still shows.
#include "explode.h"
#include "explode_parallel.h"
#include "reference_decoder.h"
#include "sha256.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using explode_test::Bytes;

// Taken whole before any test runs: on Windows a path without a drive is
// read on the drive of the current folder.
const std::filesystem::path kCorpus = std::filesystem::absolute(PELLWICK_CORPUS_DIR);

struct Golden {
    const char* stream; // file name in the corpus
    int result;
    std::size_t size;
    const char* sha256;
};

// "ascii" streams code their literals (the text mode), "binary" ones store
// them as plain bytes; b4 to b6 is the window (1, 2, 4 KiB).
constexpr Golden kGolden[] = {
    {"ascii-text-b4", 0, 1500, "a4794d48fbe0b63548ce4a4a79e93c2762b9a51de5b954f36dcc1e82c4fe33df"},
    {"ascii-text-b5", 0, 1500, "3d3a8cd13d50b4af3c45d310fae05a25f2ed76a012f50ee23e1a12fcaf5cdbd4"},
    {"ascii-text-b6", 0, 1500, "ace65df5f2bd4f3031f21f46052d0da533dfd6a55cbdb8852dcc60f6494d20c8"},
    {"ascii-binary-b4", 0, 1500,
     "27fa2eb9ac3cf27bc23e33614671573e259c559c97b330db79cd253c3ebc8d85"},
    {"ascii-binary-b6", 0, 1500,
     "3087b70d25734daf9f2c1e796c6095f1ad8d759756d12eaf5f6dec22d337ff50"},
    {"ascii-mixed-large", 0, 12000,
     "6d5e4ede45bdc176e9c6249ae0b810d2338a6e82c16ea87ba72e75fe179a21aa"},
    {"ascii-repeats", 0, 1343, "481d58de48e8485cef375639e7d45654ed9bd16a3c131a0de418a796ac67822d"},
    // Cut short: the first 456 bytes of the text it was made from, then result 4.
    {"ascii-cut-short", 4, 456, "ac2998da97c1d5f5236a9968e2670913a37d0b1321f9cb1f6621523ff8a5545d"},
    {"binary-text-b4", 0, 1500, "a4794d48fbe0b63548ce4a4a79e93c2762b9a51de5b954f36dcc1e82c4fe33df"},
    {"binary-binary-b4", 0, 1500,
     "27fa2eb9ac3cf27bc23e33614671573e259c559c97b330db79cd253c3ebc8d85"},
    {"binary-binary-b5", 0, 1500,
     "7751b6ac3d4f0bcb5d1141ff837613fa32acebf1da9b697aa9b98fb95878101a"},
    {"binary-mixed-large", 0, 12000,
     "6d5e4ede45bdc176e9c6249ae0b810d2338a6e82c16ea87ba72e75fe179a21aa"},
    {"binary-repeats", 0, 1343, "481d58de48e8485cef375639e7d45654ed9bd16a3c131a0de418a796ac67822d"},
    {"binary-cut-short", 4, 440,
     "6596ccc14d79f7939bff1082e22f05e48e3cd7bace367feb1c09cad76aa05da0"},
    {"known-answer", 0, 13, "9679b2c98e1283222d0782b25a1c198dc64ba9ebd1addd6dc6f643a45947cda3"},
};

Bytes ReadStream(const char* name) {
    std::ifstream in(kCorpus / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Output {
    int result = -1;
    Bytes bytes;
};

void Collect(const unsigned char* buffer, unsigned count, void* param) {
    auto& out = static_cast<Output*>(param)->bytes;
    out.insert(out.end(), buffer, buffer + count);
}

struct Feed {
    const Bytes* stream;
    std::size_t at = 0;
    Output* output;
};

unsigned FeedRead(unsigned char* buffer, unsigned capacity, void* param) {
    Feed& f = *static_cast<Feed*>(param);
    const std::size_t n = std::min<std::size_t>(capacity, f.stream->size() - f.at);
    std::copy_n(f.stream->begin() + static_cast<std::ptrdiff_t>(f.at), n, buffer);
    f.at += n;
    return static_cast<unsigned>(n);
}

void FeedWrite(const unsigned char* buffer, unsigned count, void* param) {
    Collect(buffer, count, static_cast<Feed*>(param)->output);
}

void ExpectGolden(const Golden& g, const char* decoder, const Output& got) {
    SCOPED_TRACE(testing::Message() << g.stream << ", " << decoder);
    EXPECT_EQ(got.result, g.result);
    EXPECT_EQ(got.bytes.size(), g.size);
    EXPECT_EQ(implode_test::Sha256Hex(got.bytes.data(), got.bytes.size()), g.sha256);
}

TEST(ExplodeGolden, NamedCorpusStreamsDecodeToTheirRecordedBytesInEveryDecoder) {
    for (const Golden& g : kGolden) {
        const Bytes stream = ReadStream(g.stream);
        ASSERT_FALSE(stream.empty()) << "cannot read " << (kCorpus / g.stream).string();

        const explode_test::DecodeRun one = explode_test::RunExplode(stream);
        ExpectGolden(g, "Explode", {one.result, one.output});

        Output memory;
        pellwick::ExplodeOutputBuffer buffer;
        memory.result =
            pellwick::ExplodeMemory(stream.data(), stream.size(), Collect, &memory, buffer);
        ExpectGolden(g, "ExplodeMemory", memory);

        // Pieces small enough that even these streams are split.
        Output pieces;
        Feed feed{&stream, 0, &pieces};
        pellwick::ParallelExplodeSettings settings;
        settings.threads = 3;
        settings.pieceBytes = 64;
        pellwick::ParallelExplodeCounts counts;
        settings.counts = &counts;
        pieces.result = pellwick::ExplodeParallel(FeedRead, FeedWrite, &feed, settings);
        ExpectGolden(g, "ExplodeParallel", pieces);
        if (stream.size() > 1024) {
            EXPECT_GT(counts.pieces, 1u) << g.stream << " was not split";
        }
    }
}

// The reference decoder, which has its own copy of the codes, agrees too.
TEST(ExplodeGolden, TheReferenceDecoderGivesTheRecordedBytes) {
    for (const Golden& g : kGolden) {
        const explode_test::DecodeRun ref = explode_test::RunReference(ReadStream(g.stream));
        ExpectGolden(g, "reference", {ref.result, ref.output});
    }
}

// The fingerprint itself, on the standard's own examples: empty, one
// block, a message whose padding needs a second block, and many blocks.
TEST(Sha256, GivesThePublishedDigests) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        const auto* data = reinterpret_cast<const unsigned char*>(c.message.data());
        EXPECT_EQ(implode_test::Sha256Hex(data, c.message.size()), c.digest)
            << "message of " << c.message.size() << " bytes";
    }
}

} // namespace
