// Writes the sample textures of the studio, and a few files to try the other
// panels with, into the folder named on the command line:
//   banner32.sst   128 x 128, 32 bits per pixel, alpha fading out towards the corners
//   stone24.sst     96 x 64,  24 bits per pixel (no alpha channel)
//   narrow5.sst      5 x 8,   32 bits per pixel (rows of 15 picture bytes + 1 filler)
//   emblem.tga      64 x 64,  32-bit TGA image to build a texture from
//   archer.tai, battle.log    plain text for the Unit AIs and Log Files panels
//   packed.tai      a file still in the compressed container ("PK01"), refused on open

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::size_t at, int v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// An 18-byte TGA header of an uncompressed true-colour image, rows stored
// bottom row first.
Bytes tgaHeader(int width, int height, int bits) {
    Bytes h(18, 0);
    h[2] = 2;
    put16(h, 12, width);
    put16(h, 14, height);
    h[16] = static_cast<std::uint8_t>(bits);
    h[17] = bits == 32 ? 8 : 0; // alpha bits; origin bottom-left
    return h;
}

// The pixels of a picture, bottom row first; `pixel` gives blue, green, red,
// alpha for x and y counted from the top-left corner.
template <class F> Bytes pixels(int width, int height, int bits, F pixel) {
    Bytes out;
    for (int row = height - 1; row >= 0; --row)
        for (int x = 0; x < width; ++x) {
            const auto p = pixel(x, row);
            out.insert(out.end(), p.begin(), p.begin() + bits / 8);
        }
    return out;
}

Bytes texture(int width, int height, int bits, const Bytes& body) {
    Bytes t(15, 0);
    put16(t, 6, width);
    put16(t, 10, height);
    const Bytes h = tgaHeader(width, height, bits);
    t.insert(t.end(), h.begin(), h.end());
    t.insert(t.end(), body.begin(), body.end());
    return t;
}

std::array<std::uint8_t, 4> bgra(double b, double g, double r, double a) {
    auto c = [](double v) {
        return static_cast<std::uint8_t>(std::lround(std::fmin(255, std::fmax(0, v))));
    };
    return {c(b), c(g), c(r), c(a)};
}

bool write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool write(const std::filesystem::path& path, const std::string& text) {
    return write(path, Bytes(text.begin(), text.end()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_textures FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    // A shield: warm gradient, a light cross, opaque in the middle and
    // fading to transparent towards the corners.
    const Bytes banner = pixels(128, 128, 32, [](int x, int y) {
        const double dx = x - 63.5, dy = y - 63.5;
        const double d = std::sqrt(dx * dx + dy * dy) / 63.5;
        const bool cross = std::abs(dx) < 8 || std::abs(dy) < 8;
        const double alpha = d < 0.75 ? 255 : 255 * (1.25 - d) / 0.5;
        if (cross) return bgra(200, 230, 240, alpha);
        return bgra(40 + y / 2.0, 60 + x, 150 + y, alpha);
    });
    // Stones: a grey pattern with mortar lines, no alpha channel.
    const Bytes stone = pixels(96, 64, 24, [](int x, int y) {
        const bool mortar = y % 16 == 0 || (x + (y / 16 % 2) * 12) % 24 == 0;
        const double shade = 110 + 30 * std::sin(x * 0.7) * std::cos(y * 0.5);
        return mortar ? bgra(60, 60, 60, 255) : bgra(shade, shade + 8, shade + 16, 255);
    });
    // Five pixels wide: colour stripes, alpha stepping down by row.
    const Bytes narrow = pixels(
        5, 8, 32, [](int x, int y) { return bgra(x * 60, 255 - x * 50, y * 30, 255 - y * 32); });
    // A round emblem for the conversion.
    const Bytes emblem = pixels(64, 64, 32, [](int x, int y) {
        const double dx = x - 31.5, dy = y - 31.5;
        const bool inside = dx * dx + dy * dy < 30 * 30;
        return inside ? bgra(30, 140 + y, 220, 255) : bgra(0, 0, 0, 0);
    });

    Bytes emblemTga = tgaHeader(64, 64, 32);
    emblemTga.insert(emblemTga.end(), emblem.begin(), emblem.end());
    Bytes packed = {'P', 'K', '0', '1', 0x10, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x06, 0x4A, 0x1F};

    bool ok = write(folder / "banner32.sst", texture(128, 128, 32, banner)) &&
              write(folder / "stone24.sst", texture(96, 64, 24, stone)) &&
              write(folder / "narrow5.sst", texture(5, 8, 32, narrow)) &&
              write(folder / "emblem.tga", emblemTga) &&
              write(folder / "archer.tai",
                    std::string("; Archer unit AI\r\n"
                                "behaviour  ranged\r\n"
                                "keep_distance  6\r\n"
                                "retreat_below_health  25\r\n"
                                "target_priority  cavalry, infantry, buildings\r\n")) &&
              write(folder / "battle.log", std::string("Battle log\r\n"
                                                       "Turn 1: Player 1 builds a barracks\r\n"
                                                       "Turn 2: CPUpla 3 scouts the river ford\r\n"
                                                       "Turn 3: Player 1 trains 4 archers\r\n")) &&
              write(folder / "packed.tai", packed);
    if (!ok) {
        std::fprintf(stderr, "make_sample_textures: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
