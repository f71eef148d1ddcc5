/*
 * Lists textures depth first, with an explicit stack of folder levels instead of recursion. Each
 * folder is read and sorted in full when it is entered, then consumed through an index, so a
 * subfolder's textures come out at its place among its siblings. Names gather in one batch, which
 * goes to the callback on the calling thread by count or by elapsed time.
 */
#include "ui/texturelisting.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <chrono>

namespace quillmere {

namespace {

struct Entry {
    QString name;
    bool folder;
};

// The textures and the unlinked subfolders of `dir`, by name ignoring case
// (as QDir sorts with QDir::Name | QDir::IgnoreCase: by the names in lower
// case), without keeping a QFileInfo for each.
std::vector<Entry> entriesOf(const QString& dir) {
    struct Keyed {
        QString key;
        Entry entry;
    };
    std::vector<Keyed> keyed;
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (info.isDir()) {
            if (!info.isSymLink())
                keyed.push_back({info.fileName().toLower(), {info.fileName(), true}});
        } else if (info.suffix().compare(QLatin1String("sst"), Qt::CaseInsensitive) == 0) {
            keyed.push_back({info.fileName().toLower(), {info.fileName(), false}});
        }
    }
    // Keys tie for names such as "A.sst" and "a.sst"; the exact name then decides, so the order
    // does not depend on how the directory was read.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int r = a.key.compare(b.key);
        return r != 0 ? r < 0 : a.entry.name < b.entry.name;
    });
    std::vector<Entry> entries;
    entries.reserve(keyed.size());
    for (Keyed& k : keyed)
        entries.push_back(std::move(k.entry));
    return entries;
}

} // namespace

bool listTextures(const QString& folder, const std::function<bool()>& stopped,
                  const std::function<void(std::vector<QString>&)>& take) {
    using Clock = std::chrono::steady_clock;
    std::vector<QString> batch;
    auto handedOver = Clock::now();
    const auto handOver = [&] {
        take(batch);
        batch.clear();
        handedOver = Clock::now();
    };

    struct Level {
        QString path;   // the folder
        QString prefix; // its name relative to `folder`, with a "/" after it
        std::vector<Entry> entries;
        std::size_t next = 0;
    };
    std::vector<Level> levels;
    levels.push_back({folder, QString(), entriesOf(folder)});
    while (!levels.empty()) {
        if (stopped()) return false;
        Level& level = levels.back();
        if (level.next >= level.entries.size()) {
            levels.pop_back();
            continue;
        }
        const Entry& entry = level.entries[level.next++];
        if (entry.folder) {
            QString path = level.path + QLatin1Char('/') + entry.name;
            QString prefix = level.prefix + entry.name + QLatin1Char('/');
            std::vector<Entry> entries = entriesOf(path);
            // The push can move the stack's storage and leave `level` dangling, so everything
            // taken from it is built beforehand.
            levels.push_back({std::move(path), std::move(prefix), std::move(entries)});
            continue;
        }
        batch.push_back(level.prefix + entry.name);
        // The time is checked only when a texture is added; a stretch of folders without textures
        // hands nothing over.
        if (batch.size() >= 512 || Clock::now() - handedOver > std::chrono::milliseconds(30))
            handOver();
    }
    // Runs even when the batch is empty, so a completed walk calls `take` at least once.
    handOver();
    return true;
}

} // namespace quillmere
