// Big pictures for picture_memory.sh, and the texture browser's export of a
// folder of them:
//   quillmere_picture_bench texture PATH SIDE BITS   a whole texture, SIDE x SIDE
//   quillmere_picture_bench rle-tga PATH SIDE        a run-length packed 32-bit TGA image
//   quillmere_picture_bench bmp PATH SIDE            a 24-bit BMP image
//   quillmere_picture_bench folder DIR COUNT SIDE    COUNT 32-bit textures
//   quillmere_picture_bench export DIR OUT           the browser's Export as PNG of every
//       texture in DIR into OUT: the process's memory once the grid is
//       built (idle), its peak during the export and the difference
// Every picture is written a row at a time; their pixels are gradients with
// a little noise, so that they compress as photographs of terrain do.

#include "ui/texturebrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QListView>
#include <QThread>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// One row of blue, green, red (alpha) pixels.
void pictureRow(int side, int y, int bytes, std::uint32_t& seed, Bytes& row) {
    row.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(bytes));
    std::uint8_t* p = row.data();
    for (int x = 0; x < side; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = static_cast<int>(seed >> 29);
        *p++ = static_cast<std::uint8_t>(x * 255 / side + noise);
        *p++ = static_cast<std::uint8_t>(y * 255 / side);
        *p++ = static_cast<std::uint8_t>(((x / 64) ^ (y / 64)) * 16 + noise);
        if (bytes == 4) *p++ = static_cast<std::uint8_t>(x < side / 2 ? 255 : 128 + noise);
    }
}

void write(std::ofstream& out, const Bytes& b) {
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

int texture(const char* path, int side, int bits) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    Bytes head(33, 0);
    put16(head, 6, static_cast<unsigned>(side));
    put16(head, 10, static_cast<unsigned>(side));
    head[17] = 2;
    put16(head, 27, static_cast<unsigned>(side));
    put16(head, 29, static_cast<unsigned>(side));
    head[31] = static_cast<std::uint8_t>(bits);
    head[32] = bits == 32 ? 8 : 0;
    write(out, head);
    std::uint32_t seed = 1;
    Bytes row;
    for (int y = 0; y < side; ++y) {
        pictureRow(side, y, bits / 8, seed, row);
        write(out, row);
    }
    return out ? 0 : 1;
}

// Packets of up to 128 pixels: a run where neighbours repeat, raw otherwise.
int rleTga(const char* path, int side) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    Bytes head(18, 0);
    head[2] = 10;
    put16(head, 12, static_cast<unsigned>(side));
    put16(head, 14, static_cast<unsigned>(side));
    head[16] = 32;
    head[17] = 8;
    write(out, head);
    std::uint32_t seed = 1;
    Bytes row, packets;
    for (int y = 0; y < side; ++y) {
        pictureRow(side, y, 4, seed, row);
        // Every 16 pixels: 8 repeated as a run, 8 raw.
        packets.clear();
        for (int x = 0; x < side; x += 16) {
            packets.push_back(0x80 | 7);
            packets.insert(packets.end(), &row[4 * x], &row[4 * x] + 4);
            packets.push_back(7);
            packets.insert(packets.end(), &row[4 * (x + 8)], &row[4 * (x + 8)] + 32);
        }
        write(out, packets);
    }
    return out ? 0 : 1;
}

int bmp(const char* path, int side) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::uint32_t stride = (static_cast<std::uint32_t>(side) * 3 + 3) / 4 * 4;
    Bytes head(54, 0);
    head[0] = 'B', head[1] = 'M';
    put32(head, 2, 54 + stride * static_cast<std::uint32_t>(side));
    put32(head, 10, 54);
    put32(head, 14, 40);
    put32(head, 18, static_cast<std::uint32_t>(side));
    put32(head, 22, static_cast<std::uint32_t>(side));
    put16(head, 26, 1);
    put16(head, 28, 24);
    write(out, head);
    std::uint32_t seed = 1;
    Bytes row;
    for (int y = 0; y < side; ++y) {
        pictureRow(side, y, 3, seed, row);
        row.resize(stride, 0);
        write(out, row);
    }
    return out ? 0 : 1;
}

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string name = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0) return std::strtol(line.c_str() + name.size(), nullptr, 10);
    return -1;
}

bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 600000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

int exportFolder(const QString& folder, const QString& target) {
    quillmere::TextureBrowser browser;
    browser.resize(1024, 700);
    browser.show();
    browser.browse(folder);
    if (!waitFor([&] { return browser.picturesComplete(); })) return 1;
    QListView* grid = browser.grid();
    grid->selectAll();
    QApplication::processEvents();
    const long idle = statusKiB("VmRSS");
    // The peak from here on: writing 5 resets the process's high-water mark.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    QElapsedTimer clock;
    clock.start();
    browser.exportSelected(quillmere::TextureBrowser::Format::Png, target);
    if (!waitFor([&] { return !browser.exporting(); })) return 1;
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    const long peak = statusKiB("VmHWM");
    std::printf("%d textures exported in %.2f s; idle %.1f MiB, peak %.1f MiB, above idle %.1f "
                "MiB\n",
                browser.textureCount(), seconds, idle / 1024.0, peak / 1024.0,
                (peak - idle) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "texture" && argc == 5)
        return texture(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (mode == "rle-tga" && argc == 4) return rleTga(argv[2], std::atoi(argv[3]));
    if (mode == "bmp" && argc == 4) return bmp(argv[2], std::atoi(argv[3]));
    if (mode == "folder" && argc == 5) {
        for (int i = 0; i < std::atoi(argv[3]); ++i) {
            const std::string path = std::string(argv[2]) + "/t" + std::to_string(i) + ".sst";
            if (texture(path.c_str(), std::atoi(argv[4]), 32) != 0) return 1;
        }
        return 0;
    }
    if (mode == "export" && argc == 4) {
        QApplication app(argc, argv);
        return exportFolder(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    std::fprintf(stderr, "usage: see the top of picture_bench.cpp\n");
    return 2;
}
