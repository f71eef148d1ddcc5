// Writes a "PK01" container of mixed text and binary data, for measuring the
// program on a large output (see peak_memory.sh):
//   build/bench/pellwick_make_sample OUT.pk MIB [binary|ascii]
// The data repeats a 16 MiB stretch, so the container is made quickly; the
// decoder works the same on every byte.
#include "implode_encoder.h"
#include "sample_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT.pk MIB [binary|ascii]\n", argv[0]);
        return 1;
    }
    const std::size_t mib = std::strtoul(argv[2], nullptr, 10);
    const bool ascii = argc > 3 && std::strcmp(argv[3], "ascii") == 0;
    const std::size_t stretch = std::size_t{16} << 20;
    const auto base = implode_test::MakeMixed(stretch, 77);
    const auto baseTokens = implode_test::FindTokens(base, 6);
    std::vector<implode_test::Token> tokens;
    std::size_t size = 0;
    while (size + stretch <= (mib << 20)) {
        tokens.insert(tokens.end(), baseTokens.begin(), baseTokens.end());
        size += stretch;
    }
    for (std::size_t i = 0; size < (mib << 20); ++i, ++size) {
        tokens.push_back(implode_test::Token::Literal(base[i]));
    }
    const auto stream = implode_test::EncodeTokens(
        ascii ? implode_test::LiteralMode::kAscii : implode_test::LiteralMode::kBinary, 6, tokens);
    const auto file = implode_test::MakeContainer(stream, static_cast<std::uint32_t>(size));
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %zu bytes of output in %zu bytes\n", argv[1], size, file.size());
    return 0;
}
