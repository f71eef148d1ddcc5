// The text panels' save on large files: a line inserted near the top and a
// character typed at the end of the last line, the untouched lines between
// kept byte for byte. Arg: the number of lines (about 50 bytes each, LF and
// CR LF alternating); arg 1 selects lines drawn from a handful of texts (no
// line is unique, the matcher walks), arg 0 lines that differ.

#include "text/document.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using quillmere::text::TextDocument;

std::string fileOf(int lines, bool repeated) {
    static const char* const few[] = {"    attack nearest enemy unit in range", "", "end", "}"};
    std::string bytes;
    for (int i = 0; i < lines; ++i) {
        bytes += repeated ? std::string(few[i % 4])
                          : "    unit " + std::to_string(i) + " waits for the signal to attack";
        bytes += i % 2 ? "\r\n" : "\n";
    }
    return bytes + "last";
}

void SaveWithEditsFarApart(benchmark::State& state) {
    const std::string bytes = fileOf(static_cast<int>(state.range(0)), state.range(1) != 0);
    const TextDocument document = TextDocument::fromBytes(bytes);
    std::vector<std::string> lines = document.texts();
    lines.insert(lines.begin() + 2, "inserted");
    lines.back() += "X";
    for (auto _ : state) {
        const auto saved = document.save(lines);
        if (!saved.bytes || saved.bytes->size() != bytes.size() + 10) state.SkipWithError("wrong");
        benchmark::DoNotOptimize(saved.bytes->data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}

} // namespace

BENCHMARK(SaveWithEditsFarApart)
    ->Args({3000, 0})
    ->Args({3000, 1})
    ->Args({400000, 0})
    ->Args({400000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
