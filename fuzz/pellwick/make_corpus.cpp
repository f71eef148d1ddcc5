// Writes the seed corpus of the Explode fuzz target (fuzz/pellwick/corpus)
// with the test-only encoder. Run by hand when the seeds should change:
//   build/fuzz/pellwick_make_fuzz_corpus fuzz/pellwick/corpus
#include "implode_encoder.h"
#include "sample_data.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using implode_test::Bytes;
using implode_test::LiteralMode;
using implode_test::Token;

namespace {

// Binary mode keeps bytes such as 0x0a from being translated on Windows, which would alter the
// stream. A seed of the same name is replaced whole.
void Save(const std::filesystem::path& dir, const std::string& name, const Bytes& b) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 1;
    }
    const std::filesystem::path dir(argv[1]);
    // An existing folder is fine, and files in it under other names stay, so a renamed seed leaves
    // its old file behind. This overload throws if the folder cannot be created.
    std::filesystem::create_directories(dir);

    // The base for the next three seeds: each changes one header byte or cuts the length, so a
    // different outcome comes from that change alone.
    Save(dir, "known-answer", {0x00, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f});
    Save(dir, "bad-dictionary", {0x00, 0x07, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f});
    Save(dir, "bad-mode", {0x02, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f});
    // The first four bytes of known-answer. The fuzz target's small run reads 5 bytes first, so it
    // too gets this whole input in one read.
    Save(dir, "four-bytes", {0x00, 0x04, 0x82, 0x24});
    Save(dir, "empty-output", implode_test::Compress({}, LiteralMode::kAscii, 6));

    // Mode and dictionary number go into the names, as in "ascii-text-b4", so no pass overwrites
    // another's seeds.
    for (LiteralMode mode : {LiteralMode::kBinary, LiteralMode::kAscii}) {
        const std::string m = mode == LiteralMode::kAscii ? "ascii" : "binary";
        for (unsigned dict : {4u, 5u, 6u}) {
            const std::string d = std::to_string(dict);
            Save(dir, m + "-text-b" + d,
                 implode_test::Compress(implode_test::MakeText(1500, dict), mode, dict));
            Save(dir, m + "-binary-b" + d,
                 implode_test::Compress(implode_test::MakeBinary(1500, dict), mode, dict));
        }
        // Crosses several 2048-byte read blocks and 4096-byte write blocks.
        Save(dir, m + "-mixed-large",
             implode_test::Compress(implode_test::MakeMixed(12000, 2), mode, 6));
        // Long repetitions, distance 1, the whole window, back before the start.
        Save(dir, m + "-repeats",
             implode_test::EncodeTokens(mode, 6,
                                        {Token::Repeat(518, 4096), Token::Literal('a'),
                                         Token::Repeat(518, 1), Token::Repeat(2, 256),
                                         Token::Repeat(300, 517), Token::Literal('b'),
                                         Token::Repeat(3, 2)}));
        // Cut short: no end marker.
        Bytes cut = implode_test::Compress(implode_test::MakeText(800, 9), mode, 5);
        // Multiplying first keeps the integer division from losing the fraction: 301 bytes become
        // 602 / 3 = 200.
        cut.resize(cut.size() * 2 / 3);
        Save(dir, m + "-cut-short", cut);
    }
    std::printf("corpus written to %s\n", dir.string().c_str());
    return 0;
}
