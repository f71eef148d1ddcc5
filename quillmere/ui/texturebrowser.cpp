#include "ui/texturebrowser.h"

#include "platform/host.h"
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
#include <QVBoxLayout>

#include <algorithm>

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
            return item.info.isEmpty() ? item.name : item.name + QLatin1Char('\n') + item.info;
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

TextureBrowser::TextureBrowser(QWidget* parent)
    : QWidget(parent, Qt::Window), current_(std::make_shared<std::atomic<int>>(0)) {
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

    pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    collect_.setInterval(40);
    connect(&collect_, &QTimer::timeout, this, &TextureBrowser::takeResults);
    connect(Lv_Textures, &QListView::doubleClicked, this,
            [this](const QModelIndex& index) { activated(index.row()); });
    connect(actionExportTga, &QAction::triggered, this, [this] { exportTo(Format::Tga); });
    connect(actionExportPng, &QAction::triggered, this, [this] { exportTo(Format::Png); });
    connect(Bo_UncompressFolder, &QPushButton::clicked, this, &TextureBrowser::decompressFolder);
    updateBanner();
}

TextureBrowser::~TextureBrowser() {
    current_->store(-1);
    pool_.clear();
    pool_.waitForDone();
}

int TextureBrowser::textureCount() const {
    return static_cast<int>(model_->items().size());
}

int TextureBrowser::picturesDone() const {
    return model_->done();
}

void TextureBrowser::browse(const QString& folder) {
    // Pictures still being built for the last folder are dropped.
    current_->store(++generation_);
    pool_.clear();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        results_.clear();
    }
    folder_ = folder;
    Label_Folder->setText(QDir::toNativeSeparators(folder));

    std::vector<TextureListModel::Item> items;
    const QDir root(folder);
    QDirIterator it(folder, {QStringLiteral("*.sst")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        TextureListModel::Item item;
        item.path = it.next();
        item.name = root.relativeFilePath(item.path);
        items.push_back(std::move(item));
    }
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    const int generation = generation_;
    std::vector<QString> paths;
    for (const auto& item : items)
        paths.push_back(item.path);
    model_->reset(std::move(items));
    Label_Status->setText(QStringLiteral("%1 textures").arg(paths.size()));
    updateBanner();

    const auto current = current_;
    for (std::size_t row = 0; row < paths.size(); ++row) {
        const QString path = paths[row];
        pool_.start([this, current, generation, row, path] {
            if (current->load() != generation) return;
            const texture::Thumbnail t = texture::makeThumbnail(toFsPath(path), kThumbnailSide);
            Result r{generation, static_cast<int>(row), static_cast<int>(t.kind), {}, {}, {}};
            if (t.kind == texture::Thumbnail::Kind::Picture) {
                // Centred in a square cell, so that every grid item has the
                // same layout whatever the texture's shape.
                const QImage picture(t.rgba.data(), t.pictureWidth, t.pictureHeight,
                                     t.pictureWidth * 4, QImage::Format_RGBA8888);
                r.picture =
                    QImage(kThumbnailSide, kThumbnailSide, QImage::Format_ARGB32_Premultiplied);
                r.picture.fill(Qt::transparent);
                QPainter painter(&r.picture);
                painter.drawImage((kThumbnailSide - t.pictureWidth) / 2,
                                  (kThumbnailSide - t.pictureHeight) / 2, picture);
                painter.end();
                r.info = QStringLiteral("%1 x %2").arg(t.width).arg(t.height);
            } else if (t.kind == texture::Thumbnail::Kind::Compressed) {
                r.info = QStringLiteral("compressed");
            } else {
                r.info = QStringLiteral("broken");
                r.problem = QString::fromStdString(t.problem);
            }
            std::lock_guard<std::mutex> lock(mutex_);
            results_.push_back(std::move(r));
        });
    }
    collect_.start();
    if (paths.empty()) emit allPicturesDone();
}

void TextureBrowser::takeResults() {
    std::vector<Result> batch;
    QStringList failures;
    // Read before the failures: a worker adds its failure before it counts
    // itself done.
    const int left = exportsLeft_.load();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(results_);
        failures = exportFailures_;
    }
    int first = -1;
    int last = -1;
    const int before = model_->done();
    for (Result& r : batch) {
        if (r.generation != generation_) continue;
        const auto kind = static_cast<texture::Thumbnail::Kind>(r.kind);
        const State state = kind == texture::Thumbnail::Kind::Picture      ? State::Picture
                            : kind == texture::Thumbnail::Kind::Compressed ? State::Compressed
                                                                           : State::Broken;
        model_->set(r.row, state, std::move(r.picture), r.info, r.problem);
        first = first < 0 ? r.row : std::min(first, r.row);
        last = std::max(last, r.row);
    }
    if (first >= 0) model_->changed(first, last);
    if (model_->done() != before) {
        updateBanner();
        if (model_->done() == textureCount()) {
            Label_Status->setText(QStringLiteral("%1 textures").arg(textureCount()));
            emit allPicturesDone();
        } else {
            Label_Status->setText(QStringLiteral("%1 textures, pictures of %2 built")
                                      .arg(textureCount())
                                      .arg(model_->done()));
        }
    }
    if (exportTotal_ > 0) {
        ProgressBar1->setValue(exportTotal_ - left);
        if (left == 0) {
            ProgressBar1->setVisible(false);
            const int total = exportTotal_;
            exportTotal_ = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                exportFailures_.clear();
            }
            Label_Status->setText(QStringLiteral("Exported %1 of %2 textures.")
                                      .arg(total - failures.size())
                                      .arg(total));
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
    }
    if (model_->done() == textureCount() && exportTotal_ == 0) collect_.stop();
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
        pool_.start([this, source, name, out, format] {
            QString failure;
            QDir().mkpath(QFileInfo(out).absolutePath());
            if (format == Format::Tga) {
                const texture::Status s = texture::exportTga(toFsPath(source), toFsPath(out));
                if (!s) failure = QString::fromStdString(s.message);
            } else {
                const texture::Thumbnail t = texture::makeThumbnail(toFsPath(source), 0);
                if (t.kind == texture::Thumbnail::Kind::Compressed) {
                    failure = QStringLiteral("%1 is still compressed.").arg(name);
                } else if (t.kind == texture::Thumbnail::Kind::Broken) {
                    failure = QString::fromStdString(t.problem);
                } else {
                    const QImage image(t.rgba.data(), t.pictureWidth, t.pictureHeight,
                                       t.pictureWidth * 4, QImage::Format_RGBA8888);
                    if (!image.save(out, "PNG"))
                        failure =
                            QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(out));
                }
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
