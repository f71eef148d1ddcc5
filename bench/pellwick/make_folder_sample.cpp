// Writes a folder tree of "PK01" files for the folder benchmark
// (folder_bench.sh):
//   build/bench/pellwick_make_folder_sample OUTDIR FILES TOTAL_MIB
// File sizes spread log-uniformly from 2 KiB to 1 MiB and are scaled so that
// the decoded files add up to TOTAL_MIB; the files are spread over
// subfolders of 100. Each file is the beginning of one of four mixed
// text-and-binary stretches, so the decoder works as on real data.
#include "implode_encoder.h"
#include "sample_data.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUTDIR FILES TOTAL_MIB\n", argv[0]);
        return 1;
    }
    namespace fs = std::filesystem;
    const fs::path root = argv[1];
    const std::size_t files = std::strtoul(argv[2], nullptr, 10);
    const double total = std::strtod(argv[3], nullptr) * 1048576.0;
    constexpr std::size_t kStretch = std::size_t{1} << 20;

    struct Base {
        std::vector<implode_test::Token> tokens;
        std::vector<std::size_t> endOf; // bytes covered after each token
    };
    std::vector<Base> bases(4);
    for (std::size_t b = 0; b < bases.size(); ++b) {
        const auto data = implode_test::MakeMixed(kStretch, 100 + b);
        bases[b].tokens = implode_test::FindTokens(data, 6);
        std::size_t at = 0;
        for (const auto& t : bases[b].tokens) {
            at += t.repeat ? t.length : 1;
            bases[b].endOf.push_back(at);
        }
    }

    implode_test::Random random(7);
    std::vector<double> weights(files);
    double sum = 0;
    for (double& w : weights) {
        const double u = static_cast<double>(random.Below(1u << 30)) / (1u << 30);
        w = 2048.0 * std::pow(512.0, u); // 2 KiB .. 1 MiB
        sum += w;
    }
    std::size_t written = 0;
    for (std::size_t i = 0; i < files; ++i) {
        const std::size_t want =
            std::min<std::size_t>(kStretch, static_cast<std::size_t>(weights[i] * total / sum));
        const Base& base = bases[i % bases.size()];
        std::vector<implode_test::Token> tokens;
        std::size_t size = 0;
        for (std::size_t t = 0; t < base.tokens.size() && base.endOf[t] <= want; ++t) {
            tokens.push_back(base.tokens[t]);
            size = base.endOf[t];
        }
        const auto stream =
            implode_test::EncodeTokens(implode_test::LiteralMode::kBinary, 6, tokens);
        const auto file = implode_test::MakeContainer(stream, static_cast<std::uint32_t>(size));
        char folder[32];
        char name[48];
        std::snprintf(folder, sizeof folder, "d%zu", i / 100);
        std::snprintf(name, sizeof name, "f%zu%s", i, i % 3 == 0 ? ".sst" : ".dat");
        const fs::path path = root / folder / name;
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
            return 1;
        }
        written += size;
    }
    std::printf("%zu files, %.1f MiB decoded\n", files, static_cast<double>(written) / 1048576.0);
    return 0;
}
