// Decoding speed of Explode against zlib's inflate on the same data.
//
// The data: ~64 MiB of mixed text and binary (tests/pellwick/support),
// compressed by the test encoder in binary mode and in ASCII mode (window
// 4 KiB) and by zlib at level 6. Each benchmark decodes the whole of it into
// one output buffer per iteration; the summary prints decoded MB/s for each
// and the ratio Explode / inflate (the target is a ratio of at least 1.0).
//
//   build/bench/pellwick_bench                    (whole run, ~1 minute)
//   build/bench/pellwick_bench --benchmark_filter=Ascii
// PELLWICK_BENCH_MIB=16 chooses another data size.
#include "explode.h"
#include "explode_parallel.h"
#include "implode_encoder.h"
#include "sample_data.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Corpus {
    Bytes data;
    Bytes binary; // implode, binary mode, B = 6
    Bytes ascii;  // implode, ASCII mode, B = 6
    Bytes zlib;   // zlib format, level 6
};

const Corpus& TheCorpus() {
    static const Corpus corpus = [] {
        std::size_t mib = 64;
        if (const char* env = std::getenv("PELLWICK_BENCH_MIB"))
            mib = std::strtoul(env, nullptr, 10);
        Corpus c;
        c.data = implode_test::MakeMixed(mib << 20, 2024);
        const auto tokens = implode_test::FindTokens(c.data, 6);
        c.binary = implode_test::EncodeTokens(implode_test::LiteralMode::kBinary, 6, tokens);
        c.ascii = implode_test::EncodeTokens(implode_test::LiteralMode::kAscii, 6, tokens);
        uLongf zsize = compressBound(static_cast<uLong>(c.data.size()));
        c.zlib.resize(zsize);
        if (compress2(c.zlib.data(), &zsize, c.data.data(), static_cast<uLong>(c.data.size()), 6) !=
            Z_OK) {
            throw std::runtime_error("zlib compress2 failed");
        }
        c.zlib.resize(zsize);
        std::printf("data %zu bytes; implode binary %zu, implode ASCII %zu, zlib-6 %zu bytes\n",
                    c.data.size(), c.binary.size(), c.ascii.size(), c.zlib.size());
        return c;
    }();
    return corpus;
}

// Explode's callbacks: read from memory in 2048-byte blocks, write into one
// output buffer (as a caller that keeps the result in memory would).
struct Memory {
    const Bytes* in = nullptr;
    std::size_t inPos = 0;
    unsigned char* out = nullptr;
    std::size_t outPos = 0;
    std::size_t outCap = 0;
};

unsigned ReadMemory(unsigned char* buffer, unsigned capacity, void* param) {
    Memory& m = *static_cast<Memory*>(param);
    std::size_t n = m.in->size() - m.inPos;
    if (n > capacity) n = capacity;
    std::memcpy(buffer, m.in->data() + m.inPos, n);
    m.inPos += n;
    return static_cast<unsigned>(n);
}

void WriteMemory(const unsigned char* buffer, unsigned count, void* param) {
    Memory& m = *static_cast<Memory*>(param);
    if (count > m.outCap - m.outPos) throw std::runtime_error("output larger than expected");
    std::memcpy(m.out + m.outPos, buffer, count);
    m.outPos += count;
}

void DecodeImplode(benchmark::State& state, const Bytes& stream) {
    const Corpus& c = TheCorpus();
    Bytes out(c.data.size());
    for (auto _ : state) {
        Memory m{&stream, 0, out.data(), 0, out.size()};
        const int result = pellwick::Explode(ReadMemory, WriteMemory, &m);
        if (result != 0 || m.outPos != c.data.size()) state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (out != c.data) state.SkipWithError("wrong output");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.data.size()));
}

// ExplodeParallel on the calling thread and the machine's processors (at
// most the decoder's limit of threads), timed by the clock: what a caller of
// the piecewise decoder sees.
void DecodeInPieces(benchmark::State& state, const Bytes& stream) {
    const Corpus& c = TheCorpus();
    Bytes out(c.data.size());
    pellwick::ParallelExplodeSettings settings;
    settings.threads = std::max(1u, std::thread::hardware_concurrency());
    settings.sizeHint = stream.size();
    for (auto _ : state) {
        Memory m{&stream, 0, out.data(), 0, out.size()};
        const int result = pellwick::ExplodeParallel(ReadMemory, WriteMemory, &m, settings);
        if (result != 0 || m.outPos != c.data.size()) state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (out != c.data) state.SkipWithError("wrong output");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.data.size()));
}

void BM_ExplodeBinary(benchmark::State& state) {
    DecodeImplode(state, TheCorpus().binary);
}
void BM_ExplodeAscii(benchmark::State& state) {
    DecodeImplode(state, TheCorpus().ascii);
}

void BM_PiecesBinary(benchmark::State& state) {
    DecodeInPieces(state, TheCorpus().binary);
}
void BM_PiecesAscii(benchmark::State& state) {
    DecodeInPieces(state, TheCorpus().ascii);
}

void BM_ZlibInflate(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    Bytes out(c.data.size());
    for (auto _ : state) {
        z_stream z{};
        if (inflateInit(&z) != Z_OK) state.SkipWithError("inflateInit failed");
        z.next_in = const_cast<Bytef*>(c.zlib.data());
        z.avail_in = static_cast<uInt>(c.zlib.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&z, Z_FINISH);
        if (rc != Z_STREAM_END || z.total_out != c.data.size())
            state.SkipWithError("inflate failed");
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (out != c.data) state.SkipWithError("wrong output");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.data.size()));
}

BENCHMARK(BM_ExplodeBinary)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ExplodeAscii)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PiecesBinary)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_PiecesAscii)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Console output as usual, and each benchmark's decoded bytes per second kept
// for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end() && !r.error_occurred) {
                rates[r.run_name.function_name] = static_cast<double>(it->second);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TheCorpus(); // prepare the data before timing starts
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto rate = [&](const char* name) {
        const auto it = reporter.rates.find(name);
        return it == reporter.rates.end() ? 0.0 : it->second / 1e6;
    };
    const double binary = rate("BM_ExplodeBinary");
    const double ascii = rate("BM_ExplodeAscii");
    const double zlib = rate("BM_ZlibInflate");
    std::printf("\nDecoded MB/s (1 MB = 10^6 bytes of output):\n");
    if (binary > 0) std::printf("  Explode, binary mode  %8.1f\n", binary);
    if (ascii > 0) std::printf("  Explode, ASCII mode   %8.1f\n", ascii);
    if (zlib > 0) std::printf("  zlib inflate, level 6 %8.1f\n", zlib);
    if (zlib > 0 && binary > 0) std::printf("  ratio binary / inflate %6.2f\n", binary / zlib);
    if (zlib > 0 && ascii > 0) std::printf("  ratio ASCII / inflate  %6.2f\n", ascii / zlib);
    const double piecesBinary = rate("BM_PiecesBinary");
    const double piecesAscii = rate("BM_PiecesAscii");
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    if (piecesBinary > 0)
        std::printf("  in pieces on %u processors, binary mode %8.1f\n", processors, piecesBinary);
    if (piecesAscii > 0)
        std::printf("  in pieces on %u processors, ASCII mode  %8.1f\n", processors, piecesAscii);
    // The lines bench/run-all reads (bench/lib.sh, "result").
    if (binary > 0)
        std::printf("result|Explode in-process, binary mode|%.1f|>=|1000|MB/s\n", binary);
    if (ascii > 0) std::printf("result|Explode in-process, ASCII mode|%.1f|>=|800|MB/s\n", ascii);
    if (piecesBinary > 0)
        std::printf("result|ExplodeParallel in-process, binary mode, %u processors|%.1f|||MB/s\n",
                    processors, piecesBinary);
    if (piecesAscii > 0)
        std::printf("result|ExplodeParallel in-process, ASCII mode, %u processors|%.1f|||MB/s\n",
                    processors, piecesAscii);
    benchmark::Shutdown();
    return 0;
}
