// The texture browser's pictures against ImageMagick (thumbnail_bench.sh):
//   quillmere_thumbnail_bench make FOLDER COUNT   textures of 256 x 256 to
//       1024 x 1024 (24 and 32 bits) in FOLDER/sst, each also as a TGA image
//       in FOLDER/tga
//   quillmere_thumbnail_bench show FOLDER/sst     seconds from opening the
//       browser on the folder until every picture is in the grid and drawn
#include "ui/texturebrowser.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QByteArray texture(int side, int bits, int seed) {
    const int bytes = bits / 8;
    QByteArray t(33 + side * side * bytes, '\0');
    auto put16 = [&](int at, int v) {
        t[at] = static_cast<char>(v & 0xFF);
        t[at + 1] = static_cast<char>(v >> 8);
    };
    put16(6, side);
    put16(10, side);
    t[17] = 2;
    put16(27, side);
    put16(29, side);
    t[31] = static_cast<char>(bits);
    t[32] = static_cast<char>(bits == 32 ? 8 : 0);
    char* p = t.data() + 33;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            *p++ = static_cast<char>(x + seed);
            *p++ = static_cast<char>(y * 3);
            *p++ = static_cast<char>((x ^ y) + seed * 7);
            if (bytes == 4) *p++ = static_cast<char>(x < side / 2 ? 255 : 128);
        }
    return t;
}

int make(const QString& folder, int count) {
    QDir().mkpath(folder + "/sst");
    QDir().mkpath(folder + "/tga");
    const int sides[] = {256, 384, 512, 768, 1024};
    for (int i = 0; i < count; ++i) {
        const QByteArray t = texture(sides[i % 5], i % 2 ? 32 : 24, i);
        const QString name = QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0'));
        QFile sst(folder + "/sst/" + name + ".sst");
        QFile tga(folder + "/tga/" + name + ".tga");
        if (!sst.open(QIODevice::WriteOnly) || !tga.open(QIODevice::WriteOnly)) return 1;
        sst.write(t);
        tga.write(t.mid(15)); // the TGA image inside the texture
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "make") == 0)
        return make(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    if (argc < 3 || std::strcmp(argv[1], "show") != 0) {
        std::fprintf(stderr, "usage: %s make FOLDER COUNT | show FOLDER\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    quillmere::TextureBrowser browser;
    browser.show();
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    browser.browse(QString::fromLocal8Bit(argv[2]));
    while (browser.picturesDone() < browser.textureCount())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    browser.grid()->viewport()->repaint();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("%d textures shown in %.3f s\n", browser.textureCount(), seconds);
    return 0;
}
