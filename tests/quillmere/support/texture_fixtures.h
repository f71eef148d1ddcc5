#pragma once
// Small textures and TGA images built byte by byte for the tests.

#include "texture/texture.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>

namespace quillmere::testsupport {

using quillmere::Byte;
using quillmere::Bytes;

inline void put16(Bytes& b, std::size_t at, int v) {
    b[at] = static_cast<Byte>(v & 0xFF);
    b[at + 1] = static_cast<Byte>((v >> 8) & 0xFF);
}

// A texture with the given header fields followed by `pixels`; the prefix
// bytes are 0xA0 + offset so that tests can see where they went.
inline Bytes makeTexture(int width, int height, int bits, const Bytes& pixels,
                         Byte descriptor = 8) {
    Bytes t(33 + pixels.size(), 0);
    for (std::size_t i = 0; i < 15; ++i)
        t[i] = static_cast<Byte>(0xA0 + i);
    put16(t, 6, width);
    put16(t, 10, height);
    t[15 + 2] = 2; // uncompressed true-colour
    put16(t, 27, width);
    put16(t, 29, height);
    t[31] = static_cast<Byte>(bits);
    t[32] = descriptor;
    std::copy(pixels.begin(), pixels.end(), t.begin() + 33);
    return t;
}

// Pixels of `count` four-byte pixels numbered 0, 1, 2 ...: blue = n,
// green = n + 1, red = n + 2, alpha = `alpha(n)`.
template <class Alpha> Bytes numberedPixels32(int count, Alpha alpha) {
    Bytes p;
    for (int n = 0; n < count; ++n) {
        p.push_back(static_cast<Byte>(n));
        p.push_back(static_cast<Byte>(n + 1));
        p.push_back(static_cast<Byte>(n + 2));
        p.push_back(static_cast<Byte>(alpha(n)));
    }
    return p;
}

// Appends bytes given as numbers.
inline void append(Bytes& b, std::initializer_list<int> values) {
    for (int v : values)
        b.push_back(static_cast<Byte>(v));
}

// "prefix" + number + "suffix", for numbered file names.
inline std::string numbered(const char* prefix, int n, const char* suffix) {
    std::string s = prefix;
    s += std::to_string(n);
    s += suffix;
    return s;
}

inline Bytes makeTga(int width, int height, int bits, Byte descriptor, const Bytes& pixels) {
    Bytes t(18 + pixels.size(), 0);
    t[2] = 2;
    put16(t, 12, width);
    put16(t, 14, height);
    t[16] = static_cast<Byte>(bits);
    t[17] = descriptor;
    std::copy(pixels.begin(), pixels.end(), t.begin() + 18);
    return t;
}

inline void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A whole texture of `width` x `height` pixels written a megabyte at a time
// (for textures too large to build in memory): the header of makeTexture,
// (its descriptor 8 for 32 bits, 0 otherwise), then pixel bytes numbered
// 1, 8, 15, ... (7n + 1, modulo 256).
inline void writeLargeTexture(const std::filesystem::path& path, int width, int height, int bits) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const Bytes head = makeTexture(width, height, bits, {}, bits == 32 ? 8 : 0);
    out.write(reinterpret_cast<const char*>(head.data()),
              static_cast<std::streamsize>(head.size()));
    std::uint64_t left = std::uint64_t(width) * std::uint64_t(height) * (bits == 32 ? 4u : 3u);
    Bytes block(std::size_t(1) << 20);
    std::uint64_t n = 0;
    while (left > 0) {
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        for (std::size_t i = 0; i < size; ++i, ++n)
            block[i] = static_cast<Byte>(n * 7 + 1);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(size));
        left -= size;
    }
}

// True when the file `file` holds exactly the bytes of `source` from
// `offset` to its end; compared a megabyte at a time.
inline bool holdsTailOf(const std::filesystem::path& file, const std::filesystem::path& source,
                        std::uint64_t offset) {
    std::ifstream a(file, std::ios::binary), b(source, std::ios::binary);
    if (!a || !b) return false;
    b.seekg(static_cast<std::streamoff>(offset));
    Bytes x(std::size_t(1) << 20), y(x.size());
    for (;;) {
        a.read(reinterpret_cast<char*>(x.data()), static_cast<std::streamsize>(x.size()));
        b.read(reinterpret_cast<char*>(y.data()), static_cast<std::streamsize>(y.size()));
        if (a.gcount() != b.gcount()) return false;
        if (!std::equal(x.begin(), x.begin() + a.gcount(), y.begin())) return false;
        if (a.gcount() == 0) return true;
    }
}

inline Bytes readBytes(const std::filesystem::path& path) {
    Bytes bytes;
    if (!files::readAll(path, bytes)) bytes.clear();
    return bytes;
}

inline std::uint32_t le32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::uint16_t le16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline unsigned runNumber() {
    static const unsigned number = std::random_device{}();
    return number;
}

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
  public:
    TempFolder() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("quillmere-test-" + std::to_string(runNumber()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

} // namespace quillmere::testsupport
