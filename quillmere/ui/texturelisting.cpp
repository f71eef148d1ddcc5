#include "ui/texturelisting.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>

namespace quillmere {

namespace {

bool isTexture(const QFileInfo& info) {
    return info.suffix().compare(QLatin1String("sst"), Qt::CaseInsensitive) == 0;
}

QFileInfoList entriesOf(const QString& dir) {
    return QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                   QDir::Name | QDir::IgnoreCase);
}

} // namespace

bool listTextures(const QString& folder, const std::function<bool()>& stopped,
                  const std::function<void(std::vector<ListedTexture>&)>& take) {
    using Clock = std::chrono::steady_clock;
    const QDir root(folder);
    std::vector<ListedTexture> batch;
    auto handedOver = Clock::now();
    const auto handOver = [&] {
        take(batch);
        batch.clear();
        handedOver = Clock::now();
    };

    struct Level {
        QFileInfoList entries;
        qsizetype next = 0;
    };
    std::vector<Level> levels;
    levels.push_back({entriesOf(folder)});
    while (!levels.empty()) {
        if (stopped()) return false;
        Level& level = levels.back();
        if (level.next >= level.entries.size()) {
            levels.pop_back();
            continue;
        }
        const QFileInfo info = level.entries[level.next++];
        if (info.isDir()) {
            if (!info.isSymLink()) levels.push_back({entriesOf(info.filePath())});
            continue;
        }
        if (!isTexture(info)) continue;
        batch.push_back({info.filePath(), root.relativeFilePath(info.filePath())});
        if (batch.size() >= 512 || Clock::now() - handedOver > std::chrono::milliseconds(30))
            handOver();
    }
    handOver();
    return true;
}

} // namespace quillmere
