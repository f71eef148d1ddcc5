// The Name Editor's search core and engine on big inputs, each beside its
// yardstick measured in the same run:
//   Find (core)    1 GiB of English-like text in memory, the name at the
//                  very end, against memmem on the same bytes. Names: one
//                  that starts with a rare byte ("Player 7") and one that
//                  starts with the commonest letter ("eXTRA_END"), each
//                  case-sensitive and case-insensitive (memmem always
//                  compares case-sensitively).
//   Find (engine)  the same bytes as a file, through the engine's Find
//                  (its temporary copy read in 256 KiB windows), against
//                  memmem over the file read in 1 MiB pieces.
//   Replace        Replace All + Save on a 256 MiB file with 100,000
//                  matches, against `cp` of the same file, round by round.
// The ratios are printed at the end.
//
//   seedwright_nameeditor_bench --make-text FILE MIB NAME
// writes MIB MiB of the same text ending in NAME (for timing whole
// programs on it), and runs nothing else.
#include "nameeditor/engine.h"
#include "nameeditor/searchcore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace fs = std::filesystem;
using seedwright::NameEngine;
namespace search = seedwright::search;

namespace {

constexpr std::int64_t kFindSize = std::int64_t{1} << 30;
constexpr std::int64_t kReplaceSize = std::int64_t{256} << 20;
constexpr int kMatches = 100000;
const std::string kRare = "Player 7";
const std::string kCommon = "eXTRA_END";
const std::string kOther = "Kathrine";

fs::path folder;
std::vector<char> text; // kFindSize bytes: ... kCommon kRare at the very end

#ifdef _WIN32
// The C library there has no memmem; string_view::find does the same job.
const void* memmem(const void* haystack, std::size_t size, const void* needle, std::size_t length) {
    const std::string_view h(static_cast<const char*>(haystack), size);
    const auto at = h.find(std::string_view(static_cast<const char*>(needle), length));
    return at == std::string_view::npos ? nullptr : h.data() + at;
}
#endif

// English-like text: common words by rough frequency, sentences that start
// with a capital, commas, CR LF now and then. No digits and no underscore,
// so neither name occurs in it by chance. 16 MiB of it are made and
// repeated.
void fillText(char* out, std::int64_t size) {
    static const char* const words[] = {
        "the",   "of",    "and",   "to",     "a",      "in",     "is",    "it",     "you",
        "that",  "he",    "was",   "for",    "on",     "are",    "with",  "as",     "his",
        "they",  "be",    "at",    "one",    "have",   "this",   "from",  "or",     "had",
        "by",    "not",   "word",  "but",    "what",   "some",   "we",    "can",    "out",
        "other", "were",  "all",   "there",  "when",   "up",     "use",   "your",   "how",
        "said",  "an",    "each",  "she",    "which",  "do",     "their", "time",   "if",
        "will",  "way",   "about", "many",   "then",   "them",   "write", "would",  "like",
        "so",    "these", "her",   "long",   "make",   "thing",  "see",   "him",    "two",
        "has",   "look",  "more",  "day",    "could",  "go",     "come",  "did",    "number",
        "sound", "no",    "most",  "people", "my",     "over",   "know",  "water",  "than",
        "call",  "first", "who",   "may",    "down",   "side",   "been",  "now",    "find",
        "tower", "map",   "game",  "castle", "knight", "river",  "north", "summer", "extra",
        "end",   "sword", "seed",  "banner", "empire", "forest", "gold",  "stone",  "exit"};
    constexpr int kWords = sizeof(words) / sizeof(words[0]);
    // Zipf-like weights: word i is drawn about 1/(i+2) as often.
    std::vector<int> table;
    for (int i = 0; i < kWords; ++i)
        for (int k = 0, n = 2000 / (i + 2); k < n; ++k)
            table.push_back(i);
    std::mt19937_64 rng(20261214);
    const std::int64_t unique = std::min<std::int64_t>(size, std::int64_t{16} << 20);
    std::int64_t at = 0;
    bool sentenceStart = true;
    while (at < unique) {
        const std::uint64_t r = rng();
        std::string w = words[table[r % table.size()]];
        if (sentenceStart) w[0] = static_cast<char>(w[0] - 32);
        sentenceStart = false;
        const unsigned end = (r >> 32) % 32;
        if (end < 2)
            w += ". ", sentenceStart = true;
        else if (end == 2)
            w += ".\r\n", sentenceStart = true;
        else if (end == 3)
            w += ", ";
        else
            w += ' ';
        const std::int64_t n =
            std::min<std::int64_t>(static_cast<std::int64_t>(w.size()), unique - at);
        std::memcpy(out + at, w.data(), static_cast<std::size_t>(n));
        at += n;
    }
    for (; at < size; at += unique)
        std::memcpy(out + at, out, static_cast<std::size_t>(std::min(unique, size - at)));
}

void makeText() {
    text.resize(static_cast<std::size_t>(kFindSize));
    fillText(text.data(), kFindSize);
    const std::string tail = kCommon + kRare;
    std::memcpy(text.data() + kFindSize - tail.size(), tail.data(), tail.size());
}

std::int64_t expectedAt(const std::string& name) {
    return name == kRare ? kFindSize - static_cast<std::int64_t>(kRare.size())
                         : kFindSize - static_cast<std::int64_t>(kRare.size() + kCommon.size());
}

const std::string& nameOf(std::int64_t arg) {
    return arg % 2 == 0 ? kRare : kCommon;
}

// ---- Find, in memory --------------------------------------------------------

// Arg: 0 rare, 1 common, 2 rare ignoring case, 3 common ignoring case.
void BM_FindCore(benchmark::State& state) {
    const std::string& name = nameOf(state.range(0));
    const auto mode =
        state.range(0) < 2 ? search::CaseMode::Sensitive : search::CaseMode::IgnoreCase;
    const search::Needle needle(name, mode);
    search::MemorySource source(std::string_view(text.data(), text.size()));
    for (auto _ : state) {
        search::Searcher searcher(source);
        const auto r = searcher.scan(needle, 0);
        if (r.match != expectedAt(name)) state.SkipWithError("wrong offset");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * kFindSize);
}

// Arg: 0 rare, 1 common.
void BM_FindMemmem(benchmark::State& state) {
    const std::string& name = nameOf(state.range(0));
    for (auto _ : state) {
        const void* hit = memmem(text.data(), text.size(), name.data(), name.size());
        if (!hit || static_cast<const char*>(hit) - text.data() != expectedAt(name))
            state.SkipWithError("wrong offset");
        benchmark::DoNotOptimize(hit);
    }
    state.SetBytesProcessed(state.iterations() * kFindSize);
}

// ---- Find, through the engine and a file ------------------------------------------

fs::path textFile() {
    return folder / "find-text.bin";
}

// Arg: 0 rare, 1 common, 2 rare ignoring case, 3 common ignoring case.
void BM_FindEngine(benchmark::State& state) {
    const std::string& name = nameOf(state.range(0));
    NameEngine engine;
    const bool caseSensitive = state.range(0) < 2;
    const std::string path = textFile().string();
    (void)engine.find(path, name, caseSensitive); // opens (makes the temporary copy) once
    for (auto _ : state) {
        const seedwright::FindResult found = engine.find(path, name, caseSensitive);
        if (found.search.match != expectedAt(name)) state.SkipWithError("wrong offset");
    }
    state.SetBytesProcessed(state.iterations() * kFindSize);
    (void)engine.close();
}

// memmem over the file read in 1 MiB pieces (keeping name - 1 bytes of overlap).
std::int64_t memmemFile(const fs::path& path, const std::string& name) {
    std::ifstream in;
    in.rdbuf()->pubsetbuf(nullptr, 0);
    in.open(path, std::ios::binary);
    const std::size_t keep = name.size() - 1;
    std::vector<char> buf((1 << 20) + keep);
    std::size_t carried = 0;
    std::int64_t base = 0;
    for (;;) {
        in.read(buf.data() + carried, 1 << 20);
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) return -1;
        const std::size_t have = carried + got;
        if (const void* hit = memmem(buf.data(), have, name.data(), name.size()))
            return base + (static_cast<const char*>(hit) - buf.data());
        const std::size_t tail = std::min(keep, have);
        std::memmove(buf.data(), buf.data() + have - tail, tail);
        base += static_cast<std::int64_t>(have - tail);
        carried = tail;
    }
}

void BM_FindMemmemFile(benchmark::State& state) {
    const std::string& name = nameOf(state.range(0));
    for (auto _ : state)
        if (memmemFile(textFile(), name) != expectedAt(name)) state.SkipWithError("wrong offset");
    state.SetBytesProcessed(state.iterations() * kFindSize);
}

// ---- Replace All + Save ------------------------------------------------------------

fs::path replaceFile() {
    return folder / "replace-text.bin";
}

void makeReplaceFile() {
    // The first 256 MiB of the text, kRare written over it 100,000 times,
    // each after a space so that no partial match in the text runs into it.
    std::vector<char> bytes(text.begin(), text.begin() + kReplaceSize);
    const std::int64_t step = kReplaceSize / kMatches;
    const std::string placed = " " + kRare;
    for (std::int64_t i = 0; i < kMatches; ++i)
        std::memcpy(bytes.data() + i * step, placed.data(), placed.size());
    std::ofstream out(replaceFile(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs `cp from to`; false when it fails.
bool runCp(const std::string& from, const std::string& to) {
#ifdef _WIN32
    (void)from;
    (void)to;
    return false;
#else
    std::vector<std::string> args{"cp", from, to};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    return posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) == 0 &&
           waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty()      ? 0
           : v.size() % 2 ? v[v.size() / 2]
                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double replaceRatio = -1; // median of the paired ratios, for the summary

// One round is Find + Replace All + Save on the open file (100,000 matches),
// then `cp` of the same file; the rounds alternate so that both see the same
// machine, and the ratio is taken pair by pair. The reported time is the
// engine's.
void BM_ReplaceAllSaveVsCp(benchmark::State& state) {
    NameEngine engine;
    const std::string path = replaceFile().string();
    const std::string copy = (folder / "copy.bin").string();
    bool forward = true;
    std::vector<double> engineSeconds, cpSeconds, ratios;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        // Alternate the direction so every round has 100,000 matches to replace.
        const std::string& from = forward ? kRare : kOther;
        const std::string& to = forward ? kOther : kRare;
        const auto t0 = Clock::now();
        const seedwright::FindResult found = engine.find(path, from, true);
        const seedwright::ReplaceResult replaced = engine.replaceAll(path, from, to, true);
        const seedwright::SaveResult saved = engine.save(path);
        const auto t1 = Clock::now();
        if (!runCp(path, copy)) state.SkipWithError("cp failed");
        const auto t2 = Clock::now();
        forward = !forward;
        // The first match found, written over with the rest, the new text
        // found again, and the file saved.
        if (!found.search.found() || replaced.refusal != seedwright::Refusal::None ||
            !replaced.verify.found() || !saved.saved())
            state.SkipWithError("replace all did not run");
        engineSeconds.push_back(std::chrono::duration<double>(t1 - t0).count());
        cpSeconds.push_back(std::chrono::duration<double>(t2 - t1).count());
        ratios.push_back(engineSeconds.back() / cpSeconds.back());
        state.SetIterationTime(engineSeconds.back());
    }
    (void)engine.close();
    search::FileSource check;
    const std::size_t left =
        check.open(path) ? search::findAll(check, search::Needle(forward ? kRare : kOther,
                                                                 search::CaseMode::Sensitive))
                               .size()
                         : 0;
    if (left != static_cast<std::size_t>(kMatches)) {
        static std::string message;
        message = "wrong number of replacements: " + std::to_string(left);
        state.SkipWithError(message.c_str());
    }
    state.counters["engine_ms"] = median(engineSeconds) * 1000;
    state.counters["cp_ms"] = median(cpSeconds) * 1000;
    state.counters["ratio"] = replaceRatio = median(ratios);
    state.SetBytesProcessed(state.iterations() * kReplaceSize);
}

// Remembers each benchmark's time per iteration to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration) {
                std::string name = run.benchmark_name();
                name = name.substr(0, name.find("/iterations"));
                seconds[name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        ConsoleReporter::ReportRuns(runs);
    }
    void ratio(const char* what, const std::string& a, const std::string& b) const {
        const auto x = seconds.find(a);
        const auto y = seconds.find(b);
        if (x == seconds.end() || y == seconds.end() || y->second <= 0) return;
        std::printf("  %-48s %.2f\n", what, x->second / y->second);
    }
};

int makeTextFile(const char* path, const char* mib, const char* name) {
    const std::int64_t size = std::atoll(mib) * (std::int64_t{1} << 20);
    const std::string tail = name;
    if (size <= static_cast<std::int64_t>(tail.size())) return 2;
    std::vector<char> bytes(static_cast<std::size_t>(size));
    fillText(bytes.data(), size);
    std::memcpy(bytes.data() + size - tail.size(), tail.data(), tail.size());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
}

} // namespace

BENCHMARK(BM_FindCore)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_FindMemmem)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_FindEngine)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_FindMemmemFile)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
// An even number of rounds: the file ends as it began.
BENCHMARK(BM_ReplaceAllSaveVsCp)->Unit(benchmark::kMillisecond)->Iterations(8)->UseManualTime();

int main(int argc, char** argv) {
    if (argc == 5 && std::string_view(argv[1]) == "--make-text")
        return makeTextFile(argv[2], argv[3], argv[4]);
    benchmark::Initialize(&argc, argv);
    std::random_device rd;
    folder = fs::temp_directory_path() / ("nameeditor-bench-" + std::to_string(rd()));
    fs::create_directories(folder);
    std::printf("vector scan: %s\nmaking the text and the files in %s ...\n",
                search::vectorLevelName(search::vectorLevel()), folder.string().c_str());
    makeText();
    {
        std::ofstream out(textFile(), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    makeReplaceFile();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::error_code ec;
    fs::remove_all(folder, ec);
    std::printf("\nratios (wall time, this run):\n");
    reporter.ratio("Find 1 GiB, rare first byte / memmem", "BM_FindCore/0", "BM_FindMemmem/0");
    reporter.ratio("Find 1 GiB, common first byte / memmem", "BM_FindCore/1", "BM_FindMemmem/1");
    reporter.ratio("Find 1 GiB, rare, ignoring case / memmem", "BM_FindCore/2", "BM_FindMemmem/0");
    reporter.ratio("Find 1 GiB, common, ignoring case / memmem", "BM_FindCore/3",
                   "BM_FindMemmem/1");
    reporter.ratio("engine Find on the file, rare / memmem reads", "BM_FindEngine/0",
                   "BM_FindMemmemFile/0");
    reporter.ratio("engine Find on the file, common / memmem reads", "BM_FindEngine/1",
                   "BM_FindMemmemFile/1");
    reporter.ratio("engine Find on the file, rare, ignoring case / memmem", "BM_FindEngine/2",
                   "BM_FindMemmemFile/0");
    reporter.ratio("engine Find on the file, common, ignoring case / memmem", "BM_FindEngine/3",
                   "BM_FindMemmemFile/1");
    if (replaceRatio >= 0)
        std::printf("  %-48s %.2f (median of paired rounds)\n",
                    "Replace All + Save 256 MiB, 100,000 matches / cp", replaceRatio);
    benchmark::Shutdown();
    return 0;
}
