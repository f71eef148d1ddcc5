/*
 * Makes sample files from a seed, together with the bytes a program should derive from them, so a
 * test can compare real output with a value reached without that program. The image makers write
 * little-endian fields into zero-filled strings. A texture's file, its TGA image and its preview
 * bitmap come from one set of pixels, so the three agree. The two checkers read header fields back
 * at fixed offsets, after a size test.
 */
#include "fixtures.h"

#include "implode_encoder.h"
#include "sample_data.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace contract {
namespace {

// Low byte first: 300 becomes 2C 01. The string must already reach past `at` + 1, as nothing here
// grows it.
void Put16(std::string& s, std::size_t at, unsigned v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int b = 0; b < 4; ++b)
        s[at + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
}

// The casts matter where char is signed: a byte of 0xC8 would otherwise widen to a negative
// number.
unsigned Get16(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}

std::uint32_t Get32Big(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int b = 0; b < 4; ++b)
        v = v << 8 | static_cast<unsigned char>(s[at + b]);
    return v;
}

// Four bytes per pixel (blue, green, red, alpha), mostly opaque.
std::string Pixels32(int width, int height, std::uint64_t seed) {
    implode_test::Random r(seed);
    std::string p(static_cast<std::size_t>(width) * height * 4, '\0');
    for (std::size_t i = 0; i < p.size(); i += 4) {
        const std::uint64_t v = r.Next();
        p[i] = static_cast<char>(v);
        p[i + 1] = static_cast<char>(v >> 8);
        p[i + 2] = static_cast<char>(v >> 16);
        // Two bits of the random value decide: when both are zero, about one pixel in four, alpha
        // is random too, else it is 255.
        p[i + 3] = static_cast<char>((v >> 24) % 4 == 0 ? v >> 32 : 0xFF);
    }
    return p;
}

// The 18-byte header of an uncompressed true-colour TGA image.
std::string TgaHeader(int width, int height) {
    std::string h(18, '\0');
    h[2] = 2;
    Put16(h, 12, static_cast<unsigned>(width));
    Put16(h, 14, static_cast<unsigned>(height));
    // 32 bits per pixel, then 8 alpha bits with the origin bits left zero, which means the bottom
    // row is stored first.
    h[16] = 32;
    h[17] = 8;
    return h;
}

} // namespace

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error shows in the test below.
    out.close();
    if (!out) throw std::runtime_error("cannot write the fixture " + path.string());
}

std::string SampleBytes(std::size_t size, std::uint64_t seed) {
    const std::vector<unsigned char> v = implode_test::MakeMixed(size, seed);
    return {v.begin(), v.end()};
}

std::string Compressed(const std::string& plain) {
    const std::vector<unsigned char> data(plain.begin(), plain.end());
    const implode_test::Bytes stream =
        implode_test::Compress(data, implode_test::LiteralMode::kBinary, 6);
    const implode_test::Bytes container =
        implode_test::MakeContainer(stream, static_cast<std::uint32_t>(plain.size()));
    return {container.begin(), container.end()};
}

Texture MakeTexture(int width, int height, std::uint64_t seed) {
    Texture t;
    t.width = width;
    t.height = height;
    const std::string pixels = Pixels32(width, height, seed);
    t.tga = TgaHeader(width, height) + pixels;
    // The filler runs from A0 to AE; the size fields then replace bytes 6 to 13, so bytes 0 to 5
    // and 14 keep it.
    std::string prefix(15, '\0');
    for (std::size_t i = 0; i < 15; ++i)
        prefix[i] = static_cast<char>(0xA0 + i);
    Put16(prefix, 6, static_cast<unsigned>(width));
    Put16(prefix, 8, 0);
    Put16(prefix, 10, static_cast<unsigned>(height));
    Put16(prefix, 12, 0);
    t.sst = prefix + t.tga;

    // Preview: 14 + 40 header bytes, then each stored row as blue, green,
    // red, filled with zeros to a multiple of four, in the stored order.
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    // Rounds up to a multiple of four: width 5 gives 15 bytes and a stride of 16, width 4 stays at
    // 12.
    const std::size_t stride = (row + 3) / 4 * 4;
    std::string bmp(54 + stride * height, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(bmp, 2, static_cast<std::uint32_t>(bmp.size()));
    Put32(bmp, 10, 54);
    Put32(bmp, 14, 40);
    Put32(bmp, 18, static_cast<std::uint32_t>(width));
    Put32(bmp, 22, static_cast<std::uint32_t>(height));
    Put16(bmp, 26, 1);
    Put16(bmp, 28, 24);
    Put32(bmp, 38, 2834);
    Put32(bmp, 42, 2834);
    // TGA and bitmap both store the bottom row first, so rows are copied without flipping; alpha
    // is dropped.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                bmp[54 + y * stride + x * 3 + c] =
                    pixels[(static_cast<std::size_t>(y) * width + x) * 4 + c];
    t.preview = bmp;
    return t;
}

std::string MakeTga(int width, int height, std::uint64_t seed) {
    return TgaHeader(width, height) + Pixels32(width, height, seed);
}

bool IsTextureOf(const std::string& sst, const std::string& tga) {
    // The size test comes first so that the fixed offsets below lie inside both strings.
    if (tga.size() < 18 || sst.size() != tga.size() + 15) return false;
    return Get16(sst, 6) == Get16(tga, 12) && Get16(sst, 8) == 0 &&
           Get16(sst, 10) == Get16(tga, 14) && Get16(sst, 12) == 0 &&
           sst.compare(27, std::string::npos, tga, 12, std::string::npos) == 0;
}

bool IsPngOfSize(const std::string& png, int width, int height) {
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    // The signature and the IHDR chunk take 8 + 25 = 33 bytes, so something must follow them.
    return png.size() > 33 && png.compare(0, 8, signature) == 0 &&
           png.compare(12, 4, "IHDR") == 0 &&
           Get32Big(png, 16) == static_cast<std::uint32_t>(width) &&
           Get32Big(png, 20) == static_cast<std::uint32_t>(height);
}

std::string MapBytes(std::size_t size, std::uint64_t seed) {
    implode_test::Random r(seed);
    std::string s;
    // The last name added can overshoot `size` by up to seven bytes; the final resize cuts it off.
    s.reserve(size + 16);
    while (s.size() < size) {
        const unsigned pick = r.Below(64);
        if (pick == 0)
            s += "Player 1";
        else if (pick == 1)
            s += "Player 2";
        else
            s += static_cast<char>(r.Below(2) == 0 ? 'a' + r.Below(26) : r.Below(32));
    }
    s.resize(size);
    return s;
}

std::string Renamed(std::string bytes, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text; otherwise "Player 1" to "Player 10" would match
    // itself forever. `from` must not be empty.
    for (std::size_t at = bytes.find(from); at != std::string::npos;
         at = bytes.find(from, at + to.size()))
        bytes.replace(at, from.size(), to);
    return bytes;
}

std::string ScriptText(std::size_t size, std::uint64_t seed) {
    implode_test::Random r(seed);
    std::string s;
    // `size` is a lower bound: whole lines are added until it is reached, and zero gives an empty
    // text.
    while (s.size() < size) {
        if (!s.empty()) s += "\r\n";
        s += "unit_" + std::to_string(r.Below(400)) +
             ".order(patrol, x=" + std::to_string(r.Below(256)) +
             ", y=" + std::to_string(r.Below(256)) + ")";
    }
    return s;
}

} // namespace contract
