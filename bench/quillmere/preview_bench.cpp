// Preview bitmap of a 4096 x 4096 32-bit texture, against the tool a user
// would reach for to turn the same image from TGA into BMP: ImageMagick's
// convert, run as a separate process in the same run.
//
//   build/bin/quillmere_preview_bench --benchmark_min_time=2
//
// All cases report wall-clock time so that the external process counts.

#include "texture/texture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using quillmere::Byte;
using quillmere::Bytes;
using quillmere::texture::View;

namespace {

constexpr int kSide = 4096;

// A texture whose pixels vary in every channel, alpha included.
const Bytes& sampleTexture() {
    static const Bytes texture = [] {
        Bytes t(33 + std::size_t(kSide) * kSide * 4, 0);
        t[6] = t[27] = kSide & 0xFF;
        t[7] = t[28] = kSide >> 8;
        t[10] = t[29] = kSide & 0xFF;
        t[11] = t[30] = kSide >> 8;
        t[15 + 2] = 2;
        t[31] = 32;
        t[32] = 8;
        Byte* p = t.data() + 33;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x, p += 4) {
                p[0] = Byte(x);
                p[1] = Byte(y);
                p[2] = Byte(x ^ y);
                p[3] = Byte((x + y) % 3 == 0 ? 255 : x * 7);
            }
        return t;
    }();
    return texture;
}

fs::path scratch(const char* name) {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "quillmere-bench";
        fs::create_directories(d);
        return d;
    }();
    return dir / name;
}

QString qs(const fs::path& p) {
    return QString::fromStdString(p.string());
}

QString imageMagick() {
    // The versioned names first: a plain "convert" may be a wrapper script.
    for (const char* name : {"convert-im6.q16", "magick", "convert"}) {
        const QString path = QStandardPaths::findExecutable(QLatin1String(name));
        if (!path.isEmpty()) return path;
    }
    return {};
}

void PreviewInMemory(benchmark::State& state) {
    const Bytes& texture = sampleTexture();
    const auto view = static_cast<View>(state.range(0));
    for (auto _ : state) {
        auto preview = quillmere::texture::buildPreview(texture, view);
        benchmark::DoNotOptimize(preview.bitmap.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(texture.size()));
}

// The same with the bitmap's memory kept from one preview to the next, as
// the studio window does when the view options rebuild the picture.
void PreviewInMemoryReused(benchmark::State& state) {
    const Bytes& texture = sampleTexture();
    const auto view = static_cast<View>(state.range(0));
    Bytes bitmap;
    for (auto _ : state) {
        quillmere::texture::buildPreviewInto(texture.data(), texture.size(), view, bitmap);
        benchmark::DoNotOptimize(bitmap.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(texture.size()));
}

// What `quillmere --preview-bmp` does: texture file in, bitmap file out,
// the same job as convert's below.
void PreviewFileToFile(benchmark::State& state) {
    const fs::path in = scratch("bench.sst"), out = scratch("bench-preview.bmp");
    quillmere::files::writeAll(in, sampleTexture());
    for (auto _ : state) {
        if (!quillmere::texture::writePreviewFile(in, out, View::Picture))
            state.SkipWithError("write failed");
    }
}

// What the studio window does: the texture file read block by block and
// the bitmap built in memory (then handed to the picture view). Arg 0: a
// fresh buffer each time (the first preview); arg 1: the buffer kept (the
// view options rebuilding the picture).
void PreviewFileToMemory(benchmark::State& state) {
    const fs::path in = scratch("bench.sst");
    quillmere::files::writeAll(in, sampleTexture());
    Bytes kept;
    for (auto _ : state) {
        Bytes fresh;
        Bytes& buffer = state.range(0) ? kept : fresh;
        if (!quillmere::texture::previewFileInto(in, View::Picture, buffer))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buffer.data());
    }
}

void ImageMagickTgaToBmp(benchmark::State& state) {
    const QString convert = imageMagick();
    if (convert.isEmpty()) {
        state.SkipWithError("ImageMagick is not installed");
        return;
    }
    const fs::path texture = scratch("bench.sst"), tga = scratch("bench.tga"),
                   bmp = scratch("bench-magick.bmp");
    quillmere::files::writeAll(texture, sampleTexture());
    quillmere::texture::exportTga(texture, tga);
    state.SetLabel(convert.toStdString());
    for (auto _ : state) {
        if (QProcess::execute(convert, {qs(tga), qs(bmp)}) != 0) {
            state.SkipWithError("convert failed");
            return;
        }
    }
}

} // namespace

BENCHMARK(PreviewInMemory)
    ->Arg(int(View::Picture))
    ->Arg(int(View::MaskedPicture))
    ->Arg(int(View::AlphaMask))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(PreviewInMemoryReused)
    ->Arg(int(View::Picture))
    ->Arg(int(View::MaskedPicture))
    ->Arg(int(View::AlphaMask))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(PreviewFileToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PreviewFileToMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImageMagickTgaToBmp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
