// Building a texture from a 4096 x 4096 RGBA image, against the tool a user
// would otherwise reach for to get an uncompressed TGA out of it: ImageMagick's
// convert, run as a separate process in the same run, on the same file.
//
//   build/bench/quillmere_import_bench [ROUNDS]
//
// Two images: a PNG and a run-length packed TGA, both written by ImageMagick
// from the same picture (smooth gradients, shapes, a little noise, alpha
// fading out towards the corners, as textures tend to be). Each round times
// the import (file to working texture, written) and convert (file to an
// uncompressed TGA, written); the medians of all rounds and their ratios are
// printed, in wall-clock time (the external process counts whole) and in
// processor time (user and system), which a busy machine disturbs less.

#include "texture/image/imageimport.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quillmere;
using namespace quillmere::texture;

namespace {

constexpr int kSide = 4096;

std::vector<std::uint8_t> picture() {
    std::vector<std::uint8_t> rgba(std::size_t(kSide) * kSide * 4);
    std::uint32_t seed = 12345;
    std::uint8_t* p = rgba.data();
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x, p += 4) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 29); // 0..7
            const bool shape = ((x / 256) + (y / 256)) % 3 == 0 && (x % 256) > 40 && (y % 256) > 40;
            const int r = (x / 16) + (shape ? 60 : 0) + noise;
            const int g = (y / 16) + noise;
            const int b = ((x + y) / 32) + (shape ? 0 : 40);
            const int dx = std::min(x, kSide - 1 - x), dy = std::min(y, kSide - 1 - y);
            const int a = std::min(255, std::min(dx, dy) / 2);
            p[0] = static_cast<std::uint8_t>(r);
            p[1] = static_cast<std::uint8_t>(g);
            p[2] = static_cast<std::uint8_t>(b);
            p[3] = static_cast<std::uint8_t>(a);
        }
    return rgba;
}

double millisecondsOf(const auto& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Processor time (user and system) used so far by this process, or by the
// child processes it has waited for, in milliseconds.
double cpuMilliseconds(int who) {
    rusage use{};
    getrusage(who, &use);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(use.ru_utime) + ms(use.ru_stime);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int run(const std::string& command) {
    return std::system(command.c_str());
}

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path dir = fs::temp_directory_path() / "quillmere-import-bench";
    fs::create_directories(dir);
    const fs::path raw = dir / "picture.rgba", png = dir / "picture.png",
                   rle = dir / "picture-rle.tga", out = dir / "convert-out.tga",
                   working = dir / "tmptga.sst";
    {
        const auto rgba = picture();
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(rgba.data()),
                   static_cast<std::streamsize>(rgba.size()));
    }
    const std::string size = std::to_string(kSide) + "x" + std::to_string(kSide);
    if (run("convert -size " + size + " -depth 8 rgba:" + quoted(raw) + " " + quoted(png)) != 0 ||
        run("convert -size " + size + " -depth 8 rgba:" + quoted(raw) + " -compress RLE " +
            quoted(rle)) != 0) {
        std::fprintf(stderr, "ImageMagick's convert is needed to make the images\n");
        return 1;
    }

    struct Input {
        const char* what;
        fs::path file;
        std::vector<double> import, convert, importCpu, convertCpu;
    };
    Input inputs[] = {{"PNG, RGBA", png, {}, {}, {}, {}},
                      {"TGA, run-length packed, 32-bit", rle, {}, {}, {}, {}}};
    for (int r = 0; r < rounds; ++r)
        for (Input& in : inputs) {
            double cpu = cpuMilliseconds(RUSAGE_SELF);
            in.import.push_back(millisecondsOf([&] {
                image::Imported imported;
                if (!image::importImage(in.file, working, imported)) std::abort();
            }));
            in.importCpu.push_back(cpuMilliseconds(RUSAGE_SELF) - cpu);
            fs::remove(out);
            cpu = cpuMilliseconds(RUSAGE_CHILDREN);
            in.convert.push_back(millisecondsOf([&] {
                if (run("convert " + quoted(in.file) + " -compress none " + quoted(out)) != 0)
                    std::abort();
            }));
            in.convertCpu.push_back(cpuMilliseconds(RUSAGE_CHILDREN) - cpu);
        }

    std::printf("%d x %d pixels, %d rounds, medians; wall clock, then processor time (user and "
                "system)\n",
                kSide, kSide, rounds);
    for (const Input& in : inputs) {
        const double a = median(in.import), b = median(in.convert);
        const double c = median(in.importCpu), d = median(in.convertCpu);
        std::printf("%-32s %6.1f MB  wall: import %7.1f ms, convert %7.1f ms, ratio %5.2f  "
                    "cpu: import %7.1f ms, convert %7.1f ms, ratio %5.2f\n",
                    in.what, static_cast<double>(fs::file_size(in.file)) / 1e6, a, b, b / a, c, d,
                    d / c);
    }
    fs::remove_all(dir);
    return 0;
}
