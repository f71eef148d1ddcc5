// The texture browser's pictures against ImageMagick (thumbnail_bench.sh):
//   quillmere_thumbnail_bench make FOLDER COUNT [MAXSIDE]   textures of 256 x 256
//       to 1024 x 1024 (or MAXSIDE), 24 and 32 bits, in FOLDER/sst, each also
//       as a TGA image in FOLDER/tga
//   quillmere_thumbnail_bench show FOLDER/sst     seconds from opening the
//       browser on the folder until every picture is in the grid and drawn
//   quillmere_thumbnail_bench watch FOLDER/sst    how the window answers while
//       a big folder comes in (browser_responsiveness.sh)
#include "ui/texturebrowser.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sys/resource.h>
#endif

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

int make(const QString& folder, int count, int maxSide) {
    QDir().mkpath(folder + "/sst");
    QDir().mkpath(folder + "/tga");
    const int sides[] = {256, 384, 512, 768, 1024};
    for (int i = 0; i < count; ++i) {
        const QByteArray t = texture(std::min(sides[i % 5], maxSide), i % 2 ? 32 : 24, i);
        const QString name = QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0'));
        QFile sst(folder + "/sst/" + name + ".sst");
        QFile tga(folder + "/tga/" + name + ".tga");
        if (!sst.open(QIODevice::WriteOnly) || !tga.open(QIODevice::WriteOnly)) return 1;
        sst.write(t);
        tga.write(t.mid(15)); // the TGA image inside the texture
    }
    return 0;
}

// The rows in view have their pictures (built, compressed or broken).
bool viewDone(QListView* grid) {
    auto* model = grid->model();
    const QRect view = grid->viewport()->rect();
    bool any = false;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r, 0);
        if (!view.intersects(grid->visualRect(index))) {
            if (any) break; // rows are laid out in order: the view has ended
            continue;
        }
        any = true;
        if (index.data(Qt::UserRole + 1).toInt() == 0) return false;
    }
    return any;
}

long peakMiB() {
#ifdef __linux__
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
#else
    return 0;
#endif
}

// Opens the browser on a big folder and reports, while the pictures come
// in: when the first rows and the first screen of pictures were shown, how
// long the pictures took after a scroll to 60 %, when all were done, and how
// long the window thread took to answer: another thread posts it an event
// every 2 ms, as the system does with a key or a mouse move, and times the
// wait until the window thread has handled it.
int watch(const QString& folder) {
    quillmere::TextureBrowser browser;
    browser.resize(1024, 700);
    browser.show();
    QApplication::processEvents();
    QListView* grid = browser.grid();

    QEventLoop loop; // not the application's: its end would close the browser
    QElapsedTimer clock;
    double firstRows = -1, firstScreen = -1, listed = -1, scrolled = -1, afterScroll = -1;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        if (firstRows < 0 && browser.textureCount() > 0) firstRows = now;
        if (listed < 0 && !browser.listing()) listed = now;
        if (firstRows >= 0 && firstScreen < 0 && viewDone(grid)) firstScreen = now;
        if (firstScreen >= 0 && listed >= 0 && scrolled < 0) {
            QScrollBar* bar = grid->verticalScrollBar();
            bar->setValue(bar->maximum() * 6 / 10);
            scrolled = now;
        } else if (scrolled >= 0 && afterScroll < 0 && viewDone(grid)) {
            afterScroll = now - scrolled;
        }
        if (browser.picturesComplete() && afterScroll >= 0) loop.quit();
    });

    // The prober: one event at a time, the next 2 ms after the last answer.
    std::atomic<bool> probing{true};
    std::vector<double> waits;
    std::thread prober([&] {
        QElapsedTimer posted;
        while (probing) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::atomic<bool> answered{false};
            posted.start();
            QMetaObject::invokeMethod(
                &tick, [&answered] { answered = true; }, Qt::QueuedConnection);
            while (!answered && probing)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (answered) waits.push_back(static_cast<double>(posted.nsecsElapsed()) / 1e6);
        }
    });

    clock.start();
    tick.start();
    browser.browse(folder);
    loop.exec();
    const double all = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    probing = false;
    QApplication::processEvents(); // answers the last probe
    prober.join();
    std::sort(waits.begin(), waits.end());
    const double worst = waits.empty() ? 0 : waits.back();
    const double p99 = waits.empty() ? 0 : waits[waits.size() * 99 / 100];
    std::printf("textures: %d\n", browser.textureCount());
    std::printf("first rows in the grid: %.3f s\n", firstRows);
    std::printf("first screen of pictures: %.3f s\n", firstScreen);
    std::printf("folder listed: %.3f s\n", listed);
    std::printf("pictures in view after a scroll to 60 %%: %.3f s\n", afterScroll);
    std::printf("all pictures: %.3f s\n", all);
    std::printf("window thread, answer to a posted event: longest %.1f ms, 99th percentile "
                "%.1f ms (%zu events)\n",
                worst, p99, waits.size());
    std::printf("peak memory: %ld MiB\n", peakMiB());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "make") == 0)
        return make(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]),
                    argc >= 5 ? std::atoi(argv[4]) : 1024);
    const bool show = argc >= 3 && std::strcmp(argv[1], "show") == 0;
    const bool watching = argc >= 3 && std::strcmp(argv[1], "watch") == 0;
    if (!show && !watching) {
        std::fprintf(stderr, "usage: %s make FOLDER COUNT [MAXSIDE] | show FOLDER | watch FOLDER\n",
                     argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    if (watching) return watch(QString::fromLocal8Bit(argv[2]));
    quillmere::TextureBrowser browser;
    browser.show();
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    browser.browse(QString::fromLocal8Bit(argv[2]));
    while (!browser.picturesComplete())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    browser.grid()->viewport()->repaint();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("%d textures shown in %.3f s\n", browser.textureCount(), seconds);
    return 0;
}
