// The Name Editor engine on big files, each beside a plain memmem scan of the
// same bytes read the same way (1 MiB reads), measured in the same run:
//   Find     a string placed at the very end of a 1 GiB file
//   Replace  Replace All + Save on a 256 MiB file with 100,000 matches
// Two fillers: random bytes, and random text in which the string's first
// letter is common (the scan's slow case). The files are made in a temporary
// folder when the run starts and deleted when it ends. At the end the ratios
// engine / memmem are printed.
#include "nameeditor/engine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using seedwright::NameEngine;

namespace {

constexpr std::int64_t kFindSize = std::int64_t{1} << 30;
constexpr std::int64_t kReplaceSize = std::int64_t{256} << 20;
constexpr int kMatches = 100000;
const std::string kNeedle = "Player 8";
const std::string kOther = "Kathrine";

fs::path folder;

#ifdef _WIN32
// The C library there has no memmem; string_view::find does the same job.
const void* memmem(const void* haystack, std::size_t size, const void* needle, std::size_t length) {
    const std::string_view h(static_cast<const char*>(haystack), size);
    const auto at = h.find(std::string_view(static_cast<const char*>(needle), length));
    return at == std::string_view::npos ? nullptr : h.data() + at;
}
#endif

enum Filler { Random, Text };

// Writes `size` bytes of filler; `place` puts strings into each 1 MiB block.
template <class Place>
void makeFile(const fs::path& path, std::int64_t size, Filler filler, Place place) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::mt19937_64 rng(42);
    const std::string letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,\r\n";
    std::vector<char> block(1 << 20);
    for (std::int64_t at = 0; at < size; at += static_cast<std::int64_t>(block.size())) {
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), size - at));
        for (std::size_t i = 0; i < n; i += 8) {
            std::uint64_t r = rng();
            for (std::size_t k = 0; k < 8 && i + k < n; ++k, r >>= 8)
                block[i + k] = filler == Random ? static_cast<char>(r & 0xFF)
                                                : letters[(r & 0xFF) % letters.size()];
        }
        place(block.data(), at, static_cast<std::int64_t>(n));
        out.write(block.data(), static_cast<std::streamsize>(n));
    }
}

// The reference: read the file in 1 MiB pieces and memmem each (keeping
// needle - 1 bytes of overlap); returns the number of matches, first offset.
std::int64_t memmemScan(const fs::path& path, const std::string& needle, bool firstOnly,
                        std::int64_t& first) {
    std::ifstream in;
    in.rdbuf()->pubsetbuf(nullptr, 0);
    in.open(path, std::ios::binary);
    const std::size_t keep = needle.size() - 1;
    std::vector<char> buf((1 << 20) + keep);
    std::size_t carried = 0;
    std::int64_t base = 0, count = 0;
    first = -1;
    for (;;) {
        in.read(buf.data() + carried, 1 << 20);
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        const std::size_t have = carried + got;
        const char* p = buf.data();
        const char* end = buf.data() + have;
        while (const void* hit =
                   memmem(p, static_cast<std::size_t>(end - p), needle.data(), needle.size())) {
            const char* h = static_cast<const char*>(hit);
            if (first < 0) first = base + (h - buf.data());
            ++count;
            if (firstOnly) return count;
            p = h + needle.size();
        }
        const std::size_t tail = std::min(keep, have);
        std::memmove(buf.data(), end - tail, tail);
        base += static_cast<std::int64_t>(have - tail);
        carried = tail;
    }
    return count;
}

fs::path findFile(Filler f) {
    return folder / (f == Random ? "find-random.bin" : "find-text.bin");
}
fs::path replaceFile(Filler f) {
    return folder / (f == Random ? "replace-random.bin" : "replace-text.bin");
}

void makeFiles() {
    for (Filler f : {Random, Text}) {
        makeFile(findFile(f), kFindSize, f, [](char* block, std::int64_t at, std::int64_t n) {
            if (at + n == kFindSize)
                std::memcpy(block + n - kNeedle.size(), kNeedle.data(), kNeedle.size());
        });
        // 100,000 matches spread evenly over the file.
        const std::int64_t step = kReplaceSize / kMatches;
        // Each match is preceded by a space, so that no partial match in the
        // filler runs into it (the scan never restarts inside a failed
        // attempt). A match may straddle two blocks: each block gets its part.
        const std::string placed = " " + kNeedle;
        makeFile(replaceFile(f), kReplaceSize, f,
                 [step, placed](char* block, std::int64_t at, std::int64_t n) {
                     const auto len = static_cast<std::int64_t>(placed.size());
                     for (std::int64_t i = std::max<std::int64_t>(0, (at - len) / step);
                          i < kMatches && i * step < at + n; ++i)
                         for (std::int64_t j = 0; j < len; ++j) {
                             const std::int64_t k = i * step + 1 + j;
                             if (k >= at && k < at + n)
                                 block[k - at] = placed[static_cast<std::size_t>(j)];
                         }
                 });
    }
}

void BM_Find_Engine(benchmark::State& state) {
    const auto filler = static_cast<Filler>(state.range(0));
    NameEngine engine;
    engine.Text1 = findFile(filler).string();
    engine.Text2 = kNeedle;
    engine.cmdFind1(); // opens (makes the temporary copy) once
    for (auto _ : state) {
        engine.cmdFind1();
        if (engine.LastFound != kFindSize - static_cast<std::int64_t>(kNeedle.size()))
            state.SkipWithError("wrong offset");
    }
    state.SetBytesProcessed(state.iterations() * kFindSize);
    engine.CloseFile();
}

void BM_Find_Memmem(benchmark::State& state) {
    const fs::path path = findFile(static_cast<Filler>(state.range(0)));
    for (auto _ : state) {
        std::int64_t first = 0;
        memmemScan(path, kNeedle, true, first);
        if (first != kFindSize - static_cast<std::int64_t>(kNeedle.size()))
            state.SkipWithError("wrong offset");
    }
    state.SetBytesProcessed(state.iterations() * kFindSize);
}

void BM_ReplaceAllSave_Engine(benchmark::State& state) {
    const auto filler = static_cast<Filler>(state.range(0));
    NameEngine engine;
    const std::string path = replaceFile(filler).string();
    bool forward = true;
    for (auto _ : state) {
        // Alternate the direction so every round has 100,000 matches to replace.
        engine.Text1 = path;
        const std::string& from = forward ? kNeedle : kOther;
        const std::string& to = forward ? kOther : kNeedle;
        engine.Text2.assign(from.data(), from.size());
        engine.txtReplace.assign(to.data(), to.size());
        engine.txtXX =
            std::string(1, '0'); // (a move: GCC 12 warns wrongly on assigning a literal here)
        engine.cmdFind1();
        engine.ReplaceAll1();
        engine.Save1();
        forward = !forward;
        if (engine.txtXX != "2") state.SkipWithError("replace all did not run");
    }
    engine.CloseFile();
    std::int64_t first = 0;
    const auto left = memmemScan(path, forward ? kNeedle : kOther, false, first);
    if (left != kMatches) state.SkipWithError("wrong number of replacements");
    state.SetBytesProcessed(state.iterations() * kReplaceSize);
}

void BM_ReplaceAllSave_Memmem(benchmark::State& state) {
    const fs::path path = replaceFile(static_cast<Filler>(state.range(0)));
    for (auto _ : state) {
        std::int64_t first = 0;
        // One pass over the bytes, counting every match (the engine's rounds
        // leave the file with its original string again).
        if (memmemScan(path, kNeedle, false, first) != kMatches)
            state.SkipWithError("wrong number of matches");
    }
    state.SetBytesProcessed(state.iterations() * kReplaceSize);
}

// Remembers each benchmark's time per iteration to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration)
                seconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(BM_Find_Engine)
    ->Arg(Random)
    ->Arg(Text)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_Find_Memmem)
    ->Arg(Random)
    ->Arg(Text)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
// An even number of rounds: the file ends as it began.
BENCHMARK(BM_ReplaceAllSave_Engine)
    ->Arg(Random)
    ->Arg(Text)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->UseRealTime();
BENCHMARK(BM_ReplaceAllSave_Memmem)
    ->Arg(Random)
    ->Arg(Text)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::random_device rd;
    folder = fs::temp_directory_path() / ("nameeditor-bench-" + std::to_string(rd()));
    fs::create_directories(folder);
    std::printf("making test files in %s ...\n", folder.string().c_str());
    makeFiles();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::error_code ec;
    fs::remove_all(folder, ec);
    std::printf("\nengine / memmem (wall time):\n");
    for (const char* filler : {"0", "1"}) {
        const char* name = filler[0] == '0' ? "random bytes" : "random text";
        auto ratio = [&](const std::string& op) {
            const auto e = reporter.seconds.find("BM_" + op + "_Engine/" + filler + "/iterations:" +
                                                 (op == "Find" ? "5" : "4") + "/real_time");
            const auto m = reporter.seconds.find("BM_" + op + "_Memmem/" + filler + "/iterations:" +
                                                 (op == "Find" ? "5" : "4") + "/real_time");
            if (e == reporter.seconds.end() || m == reporter.seconds.end() || m->second <= 0)
                return -1.0;
            return e->second / m->second;
        };
        std::printf("  %-13s Find %.2fx   Replace All + Save %.2fx\n", name, ratio("Find"),
                    ratio("ReplaceAllSave"));
    }
    benchmark::Shutdown();
    return 0;
}
