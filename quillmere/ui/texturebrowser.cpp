#include "ui/texturebrowser.h"

#include "platform/filedialogs.h"
#include "platform/host.h"
#include "texture/picturequeue.h"
#include "texture/thumbnail.h"
#include "ui/folderrun.h"
#include "ui/textureexport.h"
#include "ui/texturelisting.h"

#include <QAbstractListModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QIconEngine>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace quillmere {

namespace {

enum class State : std::uint8_t { Waiting, Picture, Compressed, Broken };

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

// A cell's picture, painted straight from its image. The grid paints an
// icon; one made from a QImage is turned into a new pixmap at every paint
// and each of those is kept in the application's pixmap cache, up to its
// limit (10 MiB of copies of pictures long dropped).
class PictureIconEngine : public QIconEngine {
  public:
    explicit PictureIconEngine(QImage image) : image_(std::move(image)) {}

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        return image_.size().boundedTo(size);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        if (mode == QIcon::Normal) {
            painter->drawImage(rect, image_);
            return;
        }
        // Selected or disabled: as the style shows any other icon so.
        painter->drawPixmap(rect, styled(QPixmap::fromImage(image_), mode));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QSize shown = actualSize(size, mode, state);
        QPixmap pixmap =
            QPixmap::fromImage(shown == image_.size() ? image_
                                                      : image_.scaled(shown, Qt::KeepAspectRatio,
                                                                      Qt::SmoothTransformation));
        return mode == QIcon::Normal ? pixmap : styled(pixmap, mode);
    }
    QIconEngine* clone() const override { return new PictureIconEngine(image_); }
    bool isNull() override { return image_.isNull(); }

  private:
    static QPixmap styled(const QPixmap& pixmap, QIcon::Mode mode) {
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
    }

    QImage image_;
};

QIcon pictureIcon(const QImage& image) {
    return QIcon(new PictureIconEngine(image));
}

// A cell of the grid: the picture, the texture's name in as many lines as
// it takes (up to kNameLines), and its size or state. Every cell is the
// grid's size, so that a long name never shortens the others.
class CellDelegate : public QStyledItemDelegate {
  public:
    CellDelegate(QListView* view, QObject* parent) : QStyledItemDelegate(parent), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return view_->gridSize() - QSize(4, 4);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& given,
               const QModelIndex& index) const override {
        QStyleOptionViewItem option = given;
        initStyleOption(&option, index);
        const QString text = option.text;
        option.text.clear();
        option.icon = QIcon();
        // The highlight covers the whole cell, under the picture and the text.
        option.showDecorationSelected = true;
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, option.widget);

        const QRect cell = option.rect;
        const int side = TextureBrowser::kThumbnailSide;
        const QRect picture(cell.center().x() - side / 2, cell.top() + 2, side, side);
        const bool selected = option.state & QStyle::State_Selected;
        index.data(Qt::DecorationRole)
            .value<QIcon>()
            .paint(painter, picture, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);

        const qsizetype cut = text.indexOf(QLatin1Char('\n'));
        QStringList lines =
            nameLines(text.left(cut), option.font, cell.width() - 6, TextureBrowser::kNameLines);
        if (cut >= 0) lines << text.mid(cut + 1);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Normal, selected ? QPalette::HighlightedText
                                                                        : QPalette::Text));
        const int lineHeight = option.fontMetrics.lineSpacing();
        int y = picture.bottom() + 4;
        for (const QString& line : lines) {
            painter->drawText(QRect(cell.left() + 3, y, cell.width() - 6, lineHeight),
                              Qt::AlignHCenter | Qt::AlignTop, line);
            y += lineHeight;
        }
        painter->restore();
    }

  private:
    QListView* view_;
};

} // namespace

QStringList nameLines(const QString& name, const QFont& font, int width, int maxLines) {
    QStringList lines;
    const QFontMetrics metrics(font);
    QTextLayout layout(name, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qsizetype rest = -1; // where the lines past the last one begin
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            rest = line.textStart();
            break;
        }
        lines << name.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (rest >= 0) {
        const QString last = name.mid(rest);
        lines << (metrics.horizontalAdvance(last) <= width
                      ? last
                      : metrics.elidedText(last, Qt::ElideMiddle, width));
    }
    return lines;
}

// One row per texture: what is known of it and, while the row is near the
// view, its picture. The names are the queue's (one store for the folder,
// read here without a lock); a row itself holds only its size and state, so
// that a folder of any size takes a few bytes a row. A picture far from the
// view is dropped and built again when the row comes back.
class TextureListModel : public QAbstractListModel {
  public:
    struct Row {
        std::int32_t width = 0; // the texture's size, once known
        std::int32_t height = 0;
        State state = State::Waiting;
        bool asked = false; // a dropped picture is being built again
    };
    static constexpr int kPathRole = Qt::UserRole;
    static constexpr int kStateRole = Qt::UserRole + 1;

    explicit TextureListModel(QObject* parent) : QAbstractListModel(parent) {
        for (State s : {State::Waiting, State::Compressed, State::Broken})
            placeholders_[static_cast<int>(s)] = placeholder(s);
    }

    // Empties the grid; its rows will be those of `queue`, files under `folder`.
    void reset(const texture::PictureQueue* queue, const QString& folder) {
        beginResetModel();
        queue_ = queue;
        folder_ = QDir(folder);
        rows_ = {};
        pictures_.clear();
        problems_.clear();
        done_ = 0;
        endResetModel();
    }
    // Shows the rows listed since the last call, up to `count` in all.
    void grow(int count) {
        const int first = static_cast<int>(rows_.size());
        if (count <= first) return;
        beginInsertRows({}, first, count - 1);
        rows_.resize(static_cast<std::size_t>(count));
        endInsertRows();
    }
    const std::vector<Row>& rows() const { return rows_; }
    int done() const { return done_; }
    int held() const { return static_cast<int>(pictures_.size()); }
    // The row's name relative to the browsed folder, and its file.
    QString name(int row) const {
        const std::u16string_view n = queue_->names().name(row);
        return QString(reinterpret_cast<const QChar*>(n.data()), static_cast<qsizetype>(n.size()));
    }
    QString path(int row) const { return folder_.filePath(name(row)); }

    // What was learnt of a row; its picture is kept when `keep` (else a
    // picture is built again when asked for).
    void set(int row, State state, QImage picture, int width, int height, QString problem,
             bool keep) {
        Row& item = rows_[static_cast<std::size_t>(row)];
        if (item.state == State::Waiting) ++done_;
        item.state = state;
        item.width = width;
        item.height = height;
        item.asked = false;
        if (problem.isEmpty())
            problems_.erase(row);
        else
            problems_[row] = std::move(problem);
        if (!keep || picture.isNull()) return;
        pictures_[row] = std::move(picture);
    }
    // Drops the pictures of the rows outside [first, last].
    void dropOutside(int first, int last) {
        for (auto it = pictures_.begin(); it != pictures_.end();)
            it = it->first >= first && it->first <= last ? std::next(it) : pictures_.erase(it);
    }
    // The rows of [first, last] whose pictures were dropped and are not yet
    // asked for again; they are marked as asked for.
    std::vector<int> toBuildAgain(int first, int last) {
        std::vector<int> again;
        last = std::min(last, static_cast<int>(rows_.size()) - 1);
        for (int row = std::max(first, 0); row <= last; ++row) {
            Row& item = rows_[static_cast<std::size_t>(row)];
            if (item.state != State::Picture || item.asked || pictures_.count(row) != 0) continue;
            item.asked = true;
            again.push_back(row);
        }
        return again;
    }
    void changed(int first, int last) {
        emit dataChanged(index(first), index(last),
                         {Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole, kStateRole});
    }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
        const int row = index.row();
        const Row& item = rows_[static_cast<std::size_t>(row)];
        switch (role) {
        case Qt::DisplayRole:
            // Always two lines: the grid sizes every cell like the first
            // one, which may be measured before its picture is built.
            return name(row) + QLatin1Char('\n') + info(item);
        case Qt::DecorationRole: {
            if (item.state != State::Picture)
                return pictureIcon(placeholders_[static_cast<int>(item.state)]);
            const auto picture = pictures_.find(row);
            return pictureIcon(picture == pictures_.end()
                                   ? placeholders_[static_cast<int>(State::Waiting)]
                                   : picture->second);
        }
        case Qt::ToolTipRole: {
            const auto problem = problems_.find(row);
            return problem == problems_.end() ? QDir::toNativeSeparators(path(row))
                                              : problem->second;
        }
        case kPathRole:
            return path(row);
        case kStateRole:
            return static_cast<int>(item.state);
        default:
            return {};
        }
    }

  private:
    static QString info(const Row& item) {
        switch (item.state) {
        case State::Picture:
            return QStringLiteral("%1 x %2").arg(item.width).arg(item.height);
        case State::Compressed:
            return QStringLiteral("compressed");
        case State::Broken:
            return QStringLiteral("broken");
        case State::Waiting:
            break;
        }
        return QStringLiteral("...");
    }

    const texture::PictureQueue* queue_ = nullptr;
    QDir folder_;
    std::vector<Row> rows_;
    int done_ = 0;
    std::unordered_map<int, QImage> pictures_;  // the rows near the view that hold one
    std::unordered_map<int, QString> problems_; // why a broken texture could not be read
    QImage placeholders_[4];
};

// What the window shares with the threads that list one folder and build its
// pictures. Rows are numbered in listing order, which is also the order in
// which they join the grid; `queue` decides which row is built next.
struct PictureWork {
    struct Result {
        int row;
        State state;
        QImage picture; // null when the row was far from the view
        int width, height;
        QString problem;
    };

    PictureWork(const QString& folder, QString nameFilter)
        : queue(toFsPath(folder)), filter(std::move(nameFilter)) {}

    texture::PictureQueue queue; // also every row's name
    const QString filter;        // the rows' names hold it (any letter case); empty: all
    std::atomic<int> built{0};   // textures read by the workers, rows built again included
    std::mutex mutex;            // guards what follows
    bool listed = false;         // the listing has reached its end
    std::vector<Result> results; // built, not yet in the grid
};

namespace {

using Result = PictureWork::Result;

// The row's picture at the size it is shown, no larger than a cell: three
// bytes a pixel for a texture without alpha, four with. `keep` false learns
// only what the texture is.
Result buildPicture(int row, const std::filesystem::path& path, const PictureWork& work) {
    const texture::Thumbnail t = texture::makeThumbnail(path, TextureBrowser::kThumbnailSide);
    Result r{row, State::Broken, {}, 0, 0, {}};
    if (t.kind == texture::Thumbnail::Kind::Picture) {
        r.state = State::Picture;
        r.width = t.width;
        r.height = t.height;
        if (!work.queue.wanted(row)) return r;
        // `rgba` only borrows the thumbnail's bytes, which end with this
        // function: the picture kept must own a copy (a conversion to the
        // same format would share the borrowed bytes).
        const QImage rgba(t.rgba.data(), t.pictureWidth, t.pictureHeight, t.pictureWidth * 4,
                          QImage::Format_RGBA8888);
        r.picture =
            t.bitsPerPixel == 24 ? rgba.convertToFormat(QImage::Format_RGB888) : rgba.copy();
    } else if (t.kind == texture::Thumbnail::Kind::Compressed) {
        r.state = State::Compressed;
    } else {
        r.problem = QString::fromStdString(t.problem);
    }
    return r;
}

// Lists the folder into the queue, whose rows the grid shows as they come.
void listFolder(const std::shared_ptr<PictureWork>& work, const QString& folder) {
    bool full = false; // no more names fit: the grid shows those it has
    std::vector<std::u16string_view> names;
    const bool ended = listTextures(
        folder, [&] { return full || work->queue.stopped(); },
        [&](std::vector<QString>& batch) {
            names.clear();
            for (const QString& name : batch)
                if (work->filter.isEmpty() || name.contains(work->filter, Qt::CaseInsensitive))
                    names.emplace_back(QStringView(name).utf16(),
                                       static_cast<std::size_t>(name.size()));
            full = work->queue.add(names) < names.size();
        });
    if (!ended && !full) return;
    std::lock_guard<std::mutex> lock(work->mutex);
    work->listed = true;
}

// Builds pictures until the folder is dropped: every row once, then the
// rows whose pictures are asked for again.
void buildPictures(const std::shared_ptr<PictureWork>& work) {
    texture::yieldToTheWindow();
    int row = -1;
    std::filesystem::path path;
    while (work->queue.take(row, path)) {
        Result r = buildPicture(row, path, *work);
        ++work->built;
        std::lock_guard<std::mutex> lock(work->mutex);
        if (work->queue.stopped()) return;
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
    Te_Filter = new QLineEdit;
    Te_Filter->setObjectName(QStringLiteral("Te_Filter"));
    Te_Filter->setPlaceholderText(QStringLiteral("Filter by name"));
    Te_Filter->setClearButtonEnabled(true);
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
    // Room for the picture, kNameLines lines of name and the size line.
    Lv_Textures->setGridSize(
        QSize(kCellWidth,
              kThumbnailSide + 12 + (kNameLines + 1) * Lv_Textures->fontMetrics().lineSpacing()));
    Lv_Textures->setItemDelegate(new CellDelegate(Lv_Textures, Lv_Textures));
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
    auto* top = new QHBoxLayout;
    top->addWidget(Label_Folder, 1);
    top->addWidget(Te_Filter);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(banner);
    layout->addWidget(Lv_Textures, 1);
    layout->addLayout(status);
    resize(860, 620);

    pool_.setMaxThreadCount(pictureWorkers_ + 1);
    // The building threads run below the window thread, so that it is never
    // kept waiting for a processor while they use every one. On Linux Qt's
    // low priority changes nothing for ordinary threads; its idle priority
    // (SCHED_IDLE) is the one that gives way.
#ifdef Q_OS_LINUX
    pool_.setThreadPriority(QThread::IdlePriority);
#else
    pool_.setThreadPriority(QThread::LowPriority);
#endif
    // Each export streams its texture in a few megabytes; together they stay
    // within the exports' memory budget whatever the number of cores.
    exportPool_.setMaxThreadCount(texture::exportThreads(QThread::idealThreadCount()));
    filterPause_.setSingleShot(true);
    filterPause_.setInterval(250);
    connect(Te_Filter, &QLineEdit::textChanged, this, [this] { filterPause_.start(); });
    connect(&filterPause_, &QTimer::timeout, this, [this] { setFilter(Te_Filter->text()); });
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
    model_->reset(nullptr, QString()); // the rows' names end with the work
}

void TextureBrowser::stopWork() {
    if (work_) work_->queue.stop();
}

int TextureBrowser::textureCount() const {
    return static_cast<int>(model_->rows().size());
}

int TextureBrowser::picturesDone() const {
    return model_->done();
}

int TextureBrowser::picturesHeld() const {
    return model_->held();
}

int TextureBrowser::picturesBuilt() const {
    return work_ ? work_->built.load() : 0;
}

void TextureBrowser::setHeldPictureLimit(int count) {
    heldLimit_ = std::max(1, count);
    updateVisible();
}

bool TextureBrowser::picturesComplete() const {
    return !listing_ && model_->done() == textureCount();
}

void TextureBrowser::setPictureWorkers(int count) {
    pictureWorkers_ = std::max(1, count);
}

void TextureBrowser::browse(const QString& folder) {
    // Another folder starts without a filter.
    if (folder != folder_) {
        filterPause_.stop();
        const QSignalBlocker quiet(Te_Filter);
        Te_Filter->clear();
        filter_.clear();
    }
    folder_ = folder;
    Label_Folder->setText(QDir::toNativeSeparators(folder));
    startListing();
}

void TextureBrowser::setFilter(const QString& text) {
    filterPause_.stop();
    if (Te_Filter->text() != text) {
        const QSignalBlocker quiet(Te_Filter);
        Te_Filter->setText(text);
    }
    if (text == filter_) return;
    filter_ = text;
    if (!folder_.isEmpty()) startListing();
}

// Lists the folder anew under the filter; the rows and pictures before are
// dropped.
void TextureBrowser::startListing() {
    const QString folder = folder_;
    stopWork();
    pool_.clear();
    pool_.setMaxThreadCount(pictureWorkers_ + 1);
    work_ = std::make_shared<PictureWork>(folder, filter_);
    model_->reset(&work_->queue, folder);
    listing_ = true;
    Label_Status->setText(QStringLiteral("Looking through the folder..."));
    updateBanner();

    updateVisible(); // the first screen's rows are wanted from the start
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
// same size, so the rows follow from the scroll position. The screens just
// above and below are wanted too, so that a scroll finds its pictures ready.
// Pictures are held for these rows only (the held-picture limit at most,
// the view first); the others are dropped, and those that come back into this range
// are built again.
void TextureBrowser::updateVisible() {
    if (!work_) return;
    const QSize cell = Lv_Textures->gridSize();
    const QRect view = Lv_Textures->viewport()->rect();
    const int columns = std::max(1, view.width() / std::max(1, cell.width()));
    const int top = Lv_Textures->verticalScrollBar()->value();
    const int firstLine = top / std::max(1, cell.height());
    const int lines = view.height() / std::max(1, cell.height()) + 2;
    const int viewFirst = firstLine * columns;
    const int viewLast = (firstLine + lines) * columns - 1;
    int first = std::max(0, (firstLine - lines) * columns);
    int last = (firstLine + 2 * lines) * columns - 1;
    if (last - first + 1 > heldLimit_) {
        first = std::max(first, std::min(viewFirst, viewLast + 1 - heldLimit_));
        last = first + heldLimit_ - 1;
    }
    work_->queue.want(first, last);
    model_->dropOutside(first, last);
    const std::vector<int> again = model_->toBuildAgain(first, last);
    if (again.empty()) return;
    work_->queue.again(again);
    collect_.start(); // it stops once every picture is done
}

void TextureBrowser::takeResults() {
    std::vector<Result> batch;
    bool listed = false;
    if (work_) {
        // The window never waits for the workers: the building threads run
        // below its priority, and one that was set aside while it held the
        // lock would hold the window up with it. A busy lock waits for the
        // next round.
        std::unique_lock<std::mutex> lock(work_->mutex, std::try_to_lock);
        if (lock.owns_lock()) {
            batch.swap(work_->results);
            listed = work_->listed;
        }
    }
    const int before = model_->done();
    // Read after the results: every row built was listed before.
    const int rows = work_ ? work_->queue.names().size() : 0;
    if (rows > textureCount()) {
        model_->grow(rows);
        updateVisible();
    }
    // One change per run of neighbouring rows: the grid measures every row of
    // a changed range again, and a range from the rows in view to the rows
    // built in order can span most of the folder.
    std::sort(batch.begin(), batch.end(),
              [](const Result& a, const Result& b) { return a.row < b.row; });
    bool missing = false;
    for (std::size_t i = 0; i < batch.size();) {
        std::size_t j = i;
        while (j + 1 < batch.size() && batch[j + 1].row == batch[j].row + 1)
            ++j;
        for (std::size_t k = i; k <= j; ++k) {
            Result& r = batch[k];
            // Only rows still wanted keep their pictures: the view may have
            // moved on since the picture was built.
            const bool keep = work_->queue.wanted(r.row) && model_->held() < heldLimit_;
            // A row that came into view after its picture was left out.
            missing = missing || (keep && r.state == State::Picture && r.picture.isNull());
            model_->set(r.row, r.state, std::move(r.picture), r.width, r.height, r.problem, keep);
        }
        model_->changed(batch[i].row, batch[j].row);
        i = j + 1;
    }
    if (missing) updateVisible();
    const bool listingEnded = listing_ && listed;
    if (listingEnded) listing_ = false;
    if (model_->done() != before || listingEnded || listing_) {
        if (model_->done() != before) updateBanner();
        if (listing_) {
            Label_Status->setText(QStringLiteral("Looking through the folder: %1 textures so far")
                                      .arg(textureCount()));
        } else if (model_->done() == textureCount()) {
            Label_Status->setText(filter_.isEmpty()
                                      ? QStringLiteral("%1 textures").arg(textureCount())
                                      : QStringLiteral("%1 textures whose names hold \"%2\"")
                                            .arg(textureCount())
                                            .arg(filter_));
        } else {
            Label_Status->setText(QStringLiteral("%1 textures, pictures of %2 built")
                                      .arg(textureCount())
                                      .arg(model_->done()));
        }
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
}

void TextureBrowser::updateBanner() {
    int compressed = 0;
    for (const auto& row : model_->rows())
        if (row.state == State::Compressed) ++compressed;
    Label_Compressed->setText(
        compressed == 1
            ? QStringLiteral("1 texture is still compressed (PK01).")
            : QStringLiteral("%1 textures are still compressed (PK01).").arg(compressed));
    Label_Compressed->setVisible(compressed > 0);
    Bo_UncompressFolder->setVisible(compressed > 0);
}

void TextureBrowser::activated(int row) {
    if (row < 0 || row >= textureCount()) return;
    if (model_->rows()[static_cast<std::size_t>(row)].state == State::Compressed) {
        if (host().message(QStringLiteral("%1 is still compressed.\r\nDecompress the folder?")
                               .arg(model_->name(row)),
                           QString(), Icon::Question, Buttons::YesNo) == Answer::Yes)
            decompressFolder();
        return;
    }
    emit openRequested(model_->path(row));
}

void TextureBrowser::exportTo(Format format) {
    if (Lv_Textures->selectionModel()->selectedIndexes().isEmpty()) {
        host().message(QStringLiteral("Select the textures to export first."), QString(),
                       Icon::Information, Buttons::Ok);
        return;
    }
    const auto target =
        chooseFolderFor(filekind::kImages, QStringLiteral("Export the textures into"));
    if (!target || target->isEmpty()) return;
    exportSelected(format, *target);
}

void TextureBrowser::exportSelected(Format format, const QString& targetFolder) {
    if (exportTotal_ > 0) return; // one export at a time
    QModelIndexList selected = Lv_Textures->selectionModel()->selectedIndexes();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    if (selected.isEmpty()) return;
    // Files already in the target folder are replaced only after a Yes.
    QStringList targets;
    for (const QModelIndex& index : selected)
        targets << exportTarget(targetFolder, model_->name(index.row()), format);
    const QStringList allowed = mayReplaceAll(targets);
    QModelIndexList kept;
    for (qsizetype i = 0; i < selected.size(); ++i)
        if (allowed.contains(targets[i])) kept << selected[i];
    selected = kept;
    if (selected.isEmpty()) return;
    exportTotal_ = static_cast<int>(selected.size());
    exportsLeft_ = exportTotal_;
    ProgressBar1->setRange(0, exportTotal_);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    Label_Status->setText(QStringLiteral("Exporting %1 textures...").arg(exportTotal_));
    for (const QModelIndex& index : selected) {
        const QString source = model_->path(index.row());
        const QString out = exportTarget(targetFolder, model_->name(index.row()), format);
        exportPool_.start([this, source, out, format] {
            const QString failure = exportTexture(source, out, format);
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
    const auto output = chooseFolderFor(
        filekind::kDecompressed, QStringLiteral("Choose the folder for the decompressed files"));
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
    // The browser's folder holds textures that need no decoding: only the
    // compressed ones are written.
    folderRun_->setOnlyCompressed(true);
    folderRun_->start(program, folder_, *output);
}

} // namespace quillmere
