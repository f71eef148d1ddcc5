#include "ui/texturebrowser.h"

#include "platform/host.h"
#include "texture/image/imageexport.h"
#include "texture/texture.h"
#include "texture/thumbnail.h"
#include "ui/folderrun.h"

#include <QAbstractListModel>
#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace quillmere {

namespace {

enum class State { Waiting, Picture, Compressed, Broken };

QImage placeholder(State state) {
    const int side = TextureBrowser::kThumbnailSide;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRect box = image.rect().adjusted(8, 8, -8, -8);
    switch (state) {
    case State::Waiting:
        p.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1, Qt::DashLine));
        p.drawRect(box);
        break;
    case State::Compressed:
        p.fillRect(box, QColor(0xE8, 0xE0, 0xC8));
        p.setPen(QColor(0x80, 0x60, 0x20));
        p.drawRect(box);
        p.drawText(box, Qt::AlignCenter, QStringLiteral("PK01\ncompressed"));
        break;
    case State::Broken:
        p.fillRect(box, QColor(0xF4, 0xD8, 0xD8));
        p.setPen(QPen(QColor(0xB0, 0x20, 0x20), 3));
        p.drawLine(box.topLeft() + QPoint(24, 24), box.bottomRight() - QPoint(24, 24));
        p.drawLine(box.topRight() + QPoint(-24, 24), box.bottomLeft() + QPoint(24, -24));
        p.setPen(QColor(0xB0, 0x20, 0x20));
        p.drawRect(box);
        break;
    case State::Picture:
        break;
    }
    return image;
}

} // namespace

// One row per texture: its path, what is known of it and its picture.
class TextureListModel : public QAbstractListModel {
  public:
    struct Item {
        QString path;
        QString name; // relative to the browsed folder
        State state = State::Waiting;
        QImage picture;
        QString info; // "256 x 256" or what is wrong
        QString problem;
    };
    static constexpr int kPathRole = Qt::UserRole;
    static constexpr int kStateRole = Qt::UserRole + 1;

    explicit TextureListModel(QObject* parent) : QAbstractListModel(parent) {
        for (State s : {State::Waiting, State::Compressed, State::Broken})
            placeholders_[static_cast<int>(s)] = placeholder(s);
    }

    void reset(std::vector<Item> items) {
        beginResetModel();
        items_ = std::move(items);
        done_ = 0;
        endResetModel();
    }
    void append(std::vector<Item> more) {
        if (more.empty()) return;
        const int first = static_cast<int>(items_.size());
        beginInsertRows({}, first, first + static_cast<int>(more.size()) - 1);
        for (Item& item : more)
            items_.push_back(std::move(item));
        endInsertRows();
    }
    const std::vector<Item>& items() const { return items_; }
    int done() const { return done_; }

    void set(int row, State state, QImage picture, QString info, QString problem) {
        Item& item = items_[static_cast<std::size_t>(row)];
        if (item.state == State::Waiting) ++done_;
        item.state = state;
        item.picture = std::move(picture);
        item.info = std::move(info);
        item.problem = std::move(problem);
    }
    void changed(int first, int last) {
        emit dataChanged(index(first), index(last),
                         {Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole, kStateRole});
    }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(items_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(items_.size())) return {};
        const Item& item = items_[static_cast<std::size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            // Always two lines: the grid sizes every cell like the first
            // one, which may be measured before its picture is built.
            return item.name + QLatin1Char('\n') +
                   (item.info.isEmpty() ? QStringLiteral("...") : item.info);
        case Qt::DecorationRole:
            return item.state == State::Picture ? item.picture
                                                : placeholders_[static_cast<int>(item.state)];
        case Qt::ToolTipRole:
            return item.problem.isEmpty() ? QDir::toNativeSeparators(item.path) : item.problem;
        case kPathRole:
            return item.path;
        case kStateRole:
            return static_cast<int>(item.state);
        default:
            return {};
        }
    }

  private:
    std::vector<Item> items_;
    int done_ = 0;
    QImage placeholders_[4];
};

// What the window shares with the threads that list one folder and build its
// pictures. Rows are numbered in listing order, which is also the order in
// which they join the grid.
struct PictureWork {
    struct Result {
        int row;
        State state;
        QImage picture;
        QString info;
        QString problem;
    };

    std::mutex mutex;
    std::condition_variable wake;  // more rows, the end of the listing or stop
    std::atomic<bool> stop{false}; // another folder was chosen or the window closes
    bool listed = false;
    std::vector<QString> paths; // every row listed so far
    std::vector<char> claimed;  // a worker has taken the row
    std::size_t next = 0;       // rows before it are all claimed
    // The rows in view, and the next screen; set by the window without the
    // lock (see takeResults).
    std::atomic<int> wantedFirst{0};
    std::atomic<int> wantedLast{-1};
    std::vector<TextureListModel::Item> newRows; // listed, not yet in the grid
    std::vector<Result> results;                 // built, not yet in the grid

    // The next row to build (with `mutex` held): the first unclaimed row in
    // view, else the first unclaimed one; -1 when none is listed yet.
    int pick() {
        const int count = static_cast<int>(paths.size());
        const int first = std::max(wantedFirst.load(), 0);
        const int last = std::min(wantedLast.load(), count - 1);
        for (int r = first; r <= last; ++r)
            if (!claimed[static_cast<std::size_t>(r)]) return claim(r);
        while (next < paths.size() && claimed[next])
            ++next;
        return next < paths.size() ? claim(static_cast<int>(next)) : -1;
    }
    int claim(int row) {
        claimed[static_cast<std::size_t>(row)] = 1;
        return row;
    }
};

namespace {

using Result = PictureWork::Result;

Result buildPicture(int row, const QString& path) {
    const int side = TextureBrowser::kThumbnailSide;
    const texture::Thumbnail t = texture::makeThumbnail(toFsPath(path), side);
    Result r{row, State::Broken, {}, {}, {}};
    if (t.kind == texture::Thumbnail::Kind::Picture) {
        // Centred in a square cell, so that every grid item has the same
        // layout whatever the texture's shape.
        const QImage picture(t.rgba.data(), t.pictureWidth, t.pictureHeight, t.pictureWidth * 4,
                             QImage::Format_RGBA8888);
        r.state = State::Picture;
        r.picture = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        r.picture.fill(Qt::transparent);
        QPainter painter(&r.picture);
        painter.drawImage((side - t.pictureWidth) / 2, (side - t.pictureHeight) / 2, picture);
        painter.end();
        r.info = QStringLiteral("%1 x %2").arg(t.width).arg(t.height);
    } else if (t.kind == texture::Thumbnail::Kind::Compressed) {
        r.state = State::Compressed;
        r.info = QStringLiteral("compressed");
    } else {
        r.info = QStringLiteral("broken");
        r.problem = QString::fromStdString(t.problem);
    }
    return r;
}

bool isTexture(const QFileInfo& info) {
    return info.suffix().compare(QLatin1String("sst"), Qt::CaseInsensitive) == 0;
}

// Lists the textures under `folder`, each folder's entries by name (ignoring
// case) with subfolders in place, handing them over in batches.
void listFolder(const std::shared_ptr<PictureWork>& work, const QString& folder) {
    using Clock = std::chrono::steady_clock;
    const QDir root(folder);
    const auto entries = [](const QString& dir) {
        return QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot |
                                           QDir::Hidden,
                                       QDir::Name | QDir::IgnoreCase);
    };
    std::vector<TextureListModel::Item> batch;
    auto handedOver = Clock::now();
    const auto handOver = [&](bool last) {
        {
            std::lock_guard<std::mutex> lock(work->mutex);
            for (TextureListModel::Item& item : batch) {
                work->paths.push_back(item.path);
                work->claimed.push_back(0);
                work->newRows.push_back(std::move(item));
            }
            if (last) work->listed = true;
        }
        batch.clear();
        handedOver = Clock::now();
        work->wake.notify_all();
    };

    struct Level {
        QFileInfoList entries;
        qsizetype next = 0;
    };
    std::vector<Level> levels;
    levels.push_back({entries(folder)});
    while (!levels.empty()) {
        if (work->stop) return; // read without the lock: a late look costs one entry
        Level& level = levels.back();
        if (level.next >= level.entries.size()) {
            levels.pop_back();
            continue;
        }
        const QFileInfo info = level.entries[level.next++];
        if (info.isDir()) {
            // Linked folders are not followed, so that a link cannot loop.
            if (!info.isSymLink()) levels.push_back({entries(info.filePath())});
            continue;
        }
        if (!isTexture(info)) continue;
        TextureListModel::Item item;
        item.path = info.filePath();
        item.name = root.relativeFilePath(item.path);
        batch.push_back(std::move(item));
        if (batch.size() >= 512 || Clock::now() - handedOver > std::chrono::milliseconds(30))
            handOver(false);
    }
    handOver(true);
}

// The pool's threads give way to the window's thread, so that the grid
// answers and scrolls while every core builds pictures. On Windows the
// pool's thread priority does it; on Linux a thread's priority is its nice
// value.
void yieldToTheWindow() {
#ifdef __linux__
    thread_local bool done = false;
    if (done) return;
    done = true;
    const auto self = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0 && nice < 10) ::setpriority(PRIO_PROCESS, self, 10);
#endif
}

// Builds pictures until the folder has none left to build.
void buildPictures(const std::shared_ptr<PictureWork>& work) {
    yieldToTheWindow();
    for (;;) {
        int row = -1;
        QString path;
        {
            std::unique_lock<std::mutex> lock(work->mutex);
            for (;;) {
                if (work->stop) return;
                row = work->pick();
                if (row >= 0) break;
                if (work->listed) return;
                work->wake.wait(lock);
            }
            path = work->paths[static_cast<std::size_t>(row)];
        }
        Result r = buildPicture(row, path);
        std::lock_guard<std::mutex> lock(work->mutex);
        if (work->stop) return;
        work->results.push_back(std::move(r));
    }
}

} // namespace

TextureBrowser::TextureBrowser(QWidget* parent)
    : QWidget(parent, Qt::Window), pictureWorkers_(std::max(1, QThread::idealThreadCount())) {
    setObjectName(QStringLiteral("TextureBrowser"));
    setWindowTitle(QStringLiteral("Texture Browser"));
    setAttribute(Qt::WA_DeleteOnClose);

    Label_Folder = new QLabel;
    Label_Folder->setObjectName(QStringLiteral("Label_Folder"));
    Label_Folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label_Compressed = new QLabel;
    Label_Compressed->setObjectName(QStringLiteral("Label_Compressed"));
    Bo_UncompressFolder = new QPushButton(QStringLiteral("Decompress Folder"));
    Bo_UncompressFolder->setObjectName(QStringLiteral("Bo_UncompressFolder"));
    Lv_Textures = new QListView;
    Lv_Textures->setObjectName(QStringLiteral("Lv_Textures"));
    Lv_Textures->setViewMode(QListView::IconMode);
    Lv_Textures->setResizeMode(QListView::Adjust);
    Lv_Textures->setMovement(QListView::Static);
    Lv_Textures->setUniformItemSizes(true);
    Lv_Textures->setLayoutMode(QListView::Batched);
    Lv_Textures->setBatchSize(500);
    Lv_Textures->setIconSize(QSize(kThumbnailSide, kThumbnailSide));
    Lv_Textures->setGridSize(QSize(kThumbnailSide + 40, kThumbnailSide + 56));
    Lv_Textures->setWordWrap(true);
    Lv_Textures->setTextElideMode(Qt::ElideMiddle);
    Lv_Textures->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Lv_Textures->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    Lv_Textures->setContextMenuPolicy(Qt::ActionsContextMenu);
    Label_Status = new QLabel;
    Label_Status->setObjectName(QStringLiteral("Label_Status"));
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setMaximumWidth(220);
    ProgressBar1->setVisible(false);

    actionExportTga = new QAction(QStringLiteral("Export as TGA..."), this);
    actionExportTga->setObjectName(QStringLiteral("actionExportTga"));
    actionExportPng = new QAction(QStringLiteral("Export as PNG..."), this);
    actionExportPng->setObjectName(QStringLiteral("actionExportPng"));
    Lv_Textures->addAction(actionExportTga);
    Lv_Textures->addAction(actionExportPng);

    model_ = new TextureListModel(this);
    Lv_Textures->setModel(model_);

    auto* banner = new QHBoxLayout;
    banner->addWidget(Label_Compressed, 1);
    banner->addWidget(Bo_UncompressFolder);
    auto* status = new QHBoxLayout;
    status->addWidget(Label_Status, 1);
    status->addWidget(ProgressBar1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label_Folder);
    layout->addLayout(banner);
    layout->addWidget(Lv_Textures, 1);
    layout->addLayout(status);
    resize(860, 620);

    pool_.setMaxThreadCount(pictureWorkers_ + 1);
    pool_.setThreadPriority(QThread::LowPriority);
    exportPool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    collect_.setInterval(40);
    connect(&collect_, &QTimer::timeout, this, &TextureBrowser::takeResults);
    connect(Lv_Textures, &QListView::doubleClicked, this,
            [this](const QModelIndex& index) { activated(index.row()); });
    connect(actionExportTga, &QAction::triggered, this, [this] { exportTo(Format::Tga); });
    connect(actionExportPng, &QAction::triggered, this, [this] { exportTo(Format::Png); });
    connect(Bo_UncompressFolder, &QPushButton::clicked, this, &TextureBrowser::decompressFolder);
    connect(Lv_Textures->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &TextureBrowser::updateVisible);
    updateBanner();
}

TextureBrowser::~TextureBrowser() {
    stopWork();
    pool_.clear();
    pool_.waitForDone();
    exportPool_.waitForDone();
}

void TextureBrowser::stopWork() {
    if (!work_) return;
    {
        // Under the lock, so that a worker about to wait cannot miss it.
        std::lock_guard<std::mutex> lock(work_->mutex);
        work_->stop = true;
    }
    work_->wake.notify_all();
}

int TextureBrowser::textureCount() const {
    return static_cast<int>(model_->items().size());
}

int TextureBrowser::picturesDone() const {
    return model_->done();
}

bool TextureBrowser::picturesComplete() const {
    return !listing_ && model_->done() == textureCount();
}

void TextureBrowser::setPictureWorkers(int count) {
    pictureWorkers_ = std::max(1, count);
}

void TextureBrowser::browse(const QString& folder) {
    // The last folder's listing and pictures are dropped.
    stopWork();
    pool_.clear();
    pool_.setMaxThreadCount(pictureWorkers_ + 1);
    work_ = std::make_shared<PictureWork>();
    folder_ = folder;
    Label_Folder->setText(QDir::toNativeSeparators(folder));
    model_->reset({});
    listing_ = true;
    allDoneSignalled_ = false;
    Label_Status->setText(QStringLiteral("Looking through the folder..."));
    updateBanner();

    const auto work = work_;
    pool_.start([work, folder] { listFolder(work, folder); });
    for (int i = 0; i < pictureWorkers_; ++i)
        pool_.start([work] { buildPictures(work); });
    collect_.start();
}

void TextureBrowser::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateVisible();
}

// Tells the workers which rows are in view: the grid's cells are all the
// same size, so the rows follow from the scroll position. The next screen
// down is wanted too, so that a scroll finds its pictures ready.
void TextureBrowser::updateVisible() {
    if (!work_) return;
    const QSize cell = Lv_Textures->gridSize();
    const QRect view = Lv_Textures->viewport()->rect();
    const int columns = std::max(1, view.width() / std::max(1, cell.width()));
    const int top = Lv_Textures->verticalScrollBar()->value();
    const int firstLine = top / std::max(1, cell.height());
    const int lines = view.height() / std::max(1, cell.height()) + 2;
    work_->wantedFirst = firstLine * columns;
    work_->wantedLast = (firstLine + 2 * lines) * columns - 1;
}

void TextureBrowser::takeResults() {
    std::vector<TextureListModel::Item> rows;
    std::vector<Result> batch;
    bool listed = false;
    if (work_) {
        // The window never waits for the workers: the building threads run
        // below its priority, and one that was set aside while it held the
        // lock would hold the window up with it. A busy lock waits for the
        // next round.
        std::unique_lock<std::mutex> lock(work_->mutex, std::try_to_lock);
        if (lock.owns_lock()) {
            rows.swap(work_->newRows);
            batch.swap(work_->results);
            listed = work_->listed;
        }
    }
    const int before = model_->done();
    if (!rows.empty()) {
        model_->append(std::move(rows));
        updateVisible();
    }
    // One change per run of neighbouring rows: the grid measures every row of
    // a changed range again, and a range from the rows in view to the rows
    // built in order can span most of the folder.
    std::sort(batch.begin(), batch.end(),
              [](const Result& a, const Result& b) { return a.row < b.row; });
    for (std::size_t i = 0; i < batch.size();) {
        std::size_t j = i;
        while (j + 1 < batch.size() && batch[j + 1].row == batch[j].row + 1)
            ++j;
        for (std::size_t k = i; k <= j; ++k) {
            Result& r = batch[k];
            model_->set(r.row, r.state, std::move(r.picture), r.info, r.problem);
        }
        model_->changed(batch[i].row, batch[j].row);
        i = j + 1;
    }
    const bool listingEnded = listing_ && listed;
    if (listingEnded) listing_ = false;
    if (model_->done() != before || listingEnded || listing_) {
        if (model_->done() != before) updateBanner();
        if (listing_) {
            Label_Status->setText(QStringLiteral("Looking through the folder: %1 textures so far")
                                      .arg(textureCount()));
        } else if (model_->done() == textureCount()) {
            Label_Status->setText(QStringLiteral("%1 textures").arg(textureCount()));
        } else {
            Label_Status->setText(QStringLiteral("%1 textures, pictures of %2 built")
                                      .arg(textureCount())
                                      .arg(model_->done()));
        }
    }
    if (picturesComplete() && !allDoneSignalled_) {
        allDoneSignalled_ = true;
        emit allPicturesDone();
    }
    showExportProgress();
    if (picturesComplete() && exportTotal_ == 0) collect_.stop();
}

void TextureBrowser::showExportProgress() {
    if (exportTotal_ == 0) return;
    // Read before the failures: a worker adds its failure before it counts
    // itself done.
    const int left = exportsLeft_.load();
    QStringList failures;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failures = exportFailures_;
    }
    ProgressBar1->setValue(exportTotal_ - left);
    if (left != 0) return;
    ProgressBar1->setVisible(false);
    const int total = exportTotal_;
    exportTotal_ = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        exportFailures_.clear();
    }
    Label_Status->setText(
        QStringLiteral("Exported %1 of %2 textures.").arg(total - failures.size()).arg(total));
    if (!failures.isEmpty()) {
        host().beep();
        host().message(QStringLiteral("%1 of %2 textures could not be exported:\r\n%3")
                           .arg(failures.size())
                           .arg(total)
                           .arg(failures.join(QStringLiteral("\r\n"))),
                       QString(), Icon::Warning, Buttons::Ok);
    }
    emit exportFinished();
}

void TextureBrowser::updateBanner() {
    int compressed = 0;
    for (const auto& item : model_->items())
        if (item.state == State::Compressed) ++compressed;
    Label_Compressed->setText(
        compressed == 1
            ? QStringLiteral("1 texture is still compressed (PK01).")
            : QStringLiteral("%1 textures are still compressed (PK01).").arg(compressed));
    Label_Compressed->setVisible(compressed > 0);
    Bo_UncompressFolder->setVisible(compressed > 0);
}

void TextureBrowser::activated(int row) {
    if (row < 0 || row >= textureCount()) return;
    const auto& item = model_->items()[static_cast<std::size_t>(row)];
    if (item.state == State::Compressed) {
        if (host().message(
                QStringLiteral("%1 is still compressed.\r\nDecompress the folder?").arg(item.name),
                QString(), Icon::Question, Buttons::YesNo) == Answer::Yes)
            decompressFolder();
        return;
    }
    emit openRequested(item.path);
}

void TextureBrowser::exportTo(Format format) {
    if (Lv_Textures->selectionModel()->selectedIndexes().isEmpty()) {
        host().message(QStringLiteral("Select the textures to export first."), QString(),
                       Icon::Information, Buttons::Ok);
        return;
    }
    const auto target = host().chooseFolder(QStringLiteral("Export the textures into"));
    if (!target || target->isEmpty()) return;
    exportSelected(format, *target);
}

void TextureBrowser::exportSelected(Format format, const QString& targetFolder) {
    if (exportTotal_ > 0) return; // one export at a time
    QModelIndexList selected = Lv_Textures->selectionModel()->selectedIndexes();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    if (selected.isEmpty()) return;
    exportTotal_ = static_cast<int>(selected.size());
    exportsLeft_ = exportTotal_;
    ProgressBar1->setRange(0, exportTotal_);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    Label_Status->setText(QStringLiteral("Exporting %1 textures...").arg(exportTotal_));
    const QDir target(targetFolder);
    for (const QModelIndex& index : selected) {
        const auto& item = model_->items()[static_cast<std::size_t>(index.row())];
        const QString source = item.path;
        const QString name = item.name;
        QString out = target.filePath(name);
        out.chop(4); // ".sst"
        out += format == Format::Tga ? QStringLiteral(".tga") : QStringLiteral(".png");
        exportPool_.start([this, source, name, out, format] {
            QString failure;
            QDir().mkpath(QFileInfo(out).absolutePath());
            if (format == Format::Tga) {
                const texture::Status s = texture::exportTga(toFsPath(source), toFsPath(out));
                if (!s) failure = QString::fromStdString(s.message);
            } else {
                const texture::Status s =
                    texture::image::exportPng(toFsPath(source), toFsPath(out));
                if (!s) failure = QString::fromStdString(s.message);
            }
            if (!failure.isEmpty()) {
                std::lock_guard<std::mutex> lock(mutex_);
                exportFailures_ << failure;
            }
            --exportsLeft_;
        });
    }
    collect_.start();
}

void TextureBrowser::decompressFolder() {
    if (folderRun_ && folderRun_->isRunning()) {
        folderRun_->raise();
        return;
    }
    const auto output =
        host().chooseFolder(QStringLiteral("Choose the folder for the decompressed files"));
    if (!output || output->isEmpty()) return;
    const QString program = joinPath(host().programFolder(), executableName("pellwick"));
    if (!QFileInfo::exists(program)) {
        host().beep();
        host().message(QStringLiteral("The decompressor was not found. It is looked for beside "
                                      "Quillmere:\r\n%1")
                           .arg(program),
                       QString(), Icon::Warning, Buttons::Ok);
        return;
    }
    if (folderRun_) folderRun_->close();
    folderRun_ = new FolderRun(this);
    const QString done = *output;
    connect(folderRun_, &FolderRun::ended, this, [this, done] {
        // Show the decompressed folder once the run has written it.
        if (QDir(done).exists()) browse(done);
    });
    folderRun_->show();
    folderRun_->start(program, folder_, *output);
}

} // namespace quillmere
