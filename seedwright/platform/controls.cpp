#include "platform/controls.h"

#include "platform/keyboard.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QStorageInfo>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace seedwright {

QStringList narrowFontFamilies() {
    return {QStringLiteral("Arial Narrow"),          QStringLiteral("Liberation Sans Narrow"),
            QStringLiteral("Bahnschrift Condensed"), QStringLiteral("Calibri"),
            QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Arial")};
}

QFont narrowFont(const QFont& base, qreal pointSize) {
    QFont font = base;
    font.setFamilies(narrowFontFamilies());
    font.setPointSizeF(pointSize);
    return font;
}

QString breakablePath(const QString& path) {
    QString out;
    out.reserve(path.size() + path.size() / 8);
    for (const QChar c : path) {
        out += c;
        if (c == QLatin1Char('\\') || c == QLatin1Char('/')) out += QChar(0x200B);
    }
    return out;
}

host::fs::path toPath(const QString& text) {
    // Both directions go through UTF-8, which is what toStdString and fromStdString use.
    return host::pathFromUtf8(text.toStdString());
}

QString joinPath(const QString& folder, const QString& name) {
    return folder + QLatin1Char(host::pathSeparator()) + name;
}

std::optional<QStringList> listMatching(const QString& folder, const QString& pattern) {
    const auto names = host::listMatching(toPath(folder), pattern.toStdString());
    // A folder that can't be listed gives nullopt, while one without matches gives an empty list;
    // setFolder relies on the difference.
    if (!names) return std::nullopt;
    QStringList out;
    out.reserve(static_cast<qsizetype>(names->size()));
    for (const auto& n : *names)
        out << QString::fromStdString(n);
    return out;
}

bool matchesPattern(const QString& name, const QString& pattern) {
    return host::matchesPattern(name.toStdString(), pattern.toStdString());
}

// ---------------------------------------------------------------------------

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A name wider than the list keeps its start and its extension around an
    // ellipsis, and shows in full as its tooltip; it is never cut off.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideMiddle);
    // A pick is a highlighted entry; the focus alone moving onto the list
    // makes an entry current without highlighting it, which is no pick.
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (reloading_) return;
        const QString name = selectedName();
        if (!name.isEmpty()) emit picked(name);
    });
}

bool FileListBox::setFolder(const QString& folder) {
    const auto names = listMatching(folder, pattern_);
    if (!names) return false;
    folder_ = folder;
    reloading_ = true;
    clear();
    addItems(*names);
    // A name too long for the list can be read in full from its tooltip.
    for (int i = 0; i < count(); ++i)
        item(i)->setToolTip(item(i)->text());
    setCurrentRow(-1);
    reloading_ = false;
    return true;
}

bool FileListBox::reload() {
    return setFolder(folder_);
}

QString FileListBox::selectedName() const {
    // Asks for the highlighted entry and not currentItem(), which can be set by focus alone.
    const QList<QListWidgetItem*> highlighted = selectedItems();
    return highlighted.isEmpty() ? QString() : highlighted.first()->text();
}

QSize FileListBox::sizeHint() const {
    const int rows = 4 * fontMetrics().lineSpacing() + 2 * frameWidth() + 4;
    return {QListWidget::sizeHint().width(), std::max(minimumHeight(), rows)};
}

void FileListBox::paintEvent(QPaintEvent* event) {
    QListWidget::paintEvent(event);
    if (count() > 0 || !hasFocus()) return;
    QPainter painter(viewport());
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = viewport()->rect().adjusted(1, 1, -1, -1);
    focus.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    // Some styles draw no focus frame at all: a dotted line shows it anyway.
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    painter.drawRect(viewport()->rect().adjusted(1, 1, -2, -2));
}

QStringList FileListBox::names() const {
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << item(i)->text();
    return out;
}

// ---------------------------------------------------------------------------

FolderListBox::FolderListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The path is taken out of the entry as a string before setPath runs, because fill() deletes
    // that entry.
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { setPath(item->data(Qt::UserRole).toString()); });
    connect(this, &QListWidget::itemClicked, this, [this] { emit folderClicked(); });
}

bool FolderListBox::setPath(const QString& folder) {
    if (folder.isEmpty()) return false;
    // Brings different spellings to one form: maps/../maps/old and maps/old become the same
    // absolute path, so the comparison with path_ below holds.
    const QString absolute =
        QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    if (host::checkFolder(toPath(absolute)).state != host::FolderState::Ready) return false;
    // Must be worked out before path_ is overwritten. The list is refilled even for the same
    // folder, which picks up new subfolders, but only a real change is signalled, and only once
    // the list is ready.
    const bool changed = absolute != path_;
    path_ = absolute;
    fill();
    if (changed) emit pathChanged(path_);
    return true;
}

void FolderListBox::fill() {
    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // The chain from the root down to the open folder, indented by depth.
    QStringList chain;
    QDir dir(path_);
    chain.prepend(dir.absolutePath());
    // Climbs until cdUp fails, as it does at the root. For /srv/maps/old the chain is /, /srv,
    // /srv/maps, /srv/maps/old, indented by 0, 2, 4 and 6 spaces; its subfolders get 8.
    while (dir.cdUp())
        chain.prepend(dir.absolutePath());
    int depth = 0;
    QListWidgetItem* open = nullptr;
    for (const QString& folder : chain) {
        QString label = QDir(folder).dirName();
        // The root has no name of its own, so its path serves as the label.
        if (label.isEmpty() || QDir(folder).isRoot()) label = QDir::toNativeSeparators(folder);
        auto* entry =
            new QListWidgetItem(openIcon, QString(depth * 2, QLatin1Char(' ')) + label, this);
        // The label is indented and short, so the full path travels in the entry's data, where
        // activation reads it.
        entry->setData(Qt::UserRole, QDir::toNativeSeparators(folder));
        open = entry;
        ++depth;
    }
    if (open) {
        QFont bold = font();
        bold.setBold(true);
        open->setFont(bold);
    }
    const QStringList subfolders =
        QDir(path_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subfolders) {
        auto* entry =
            new QListWidgetItem(closedIcon, QString(depth * 2, QLatin1Char(' ')) + name, this);
        entry->setData(Qt::UserRole, QDir::toNativeSeparators(QDir(path_).filePath(name)));
    }
    // The open folder is the last of the chain, hence the row. NoUpdate makes it current, for the
    // keyboard, without highlighting it.
    setCurrentRow(static_cast<int>(chain.size()) - 1, QItemSelectionModel::NoUpdate);
}

// ---------------------------------------------------------------------------

DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent) {
    setDrives(machineDrives());
}

void DriveListBox::setDrives(const QStringList& roots) {
    // Clearing and adding change the current index, which would otherwise be signalled as if the
    // user had chosen a drive.
    const QSignalBlocker quiet(this);
    clear();
    // The text is in native form, while the data keeps the root as given, the form that findData
    // is asked for in showDriveOf.
    for (const QString& root : roots)
        addItem(QDir::toNativeSeparators(root), root);
}

QString DriveListBox::drive() const {
    return currentData().toString();
}
QString DriveListBox::driveAt(int index) const {
    return itemData(index).toString();
}

void DriveListBox::showDriveOf(const QString& folder) {
    const QString root = driveOf(folder);
    const int index = findData(root);
    // A folder on a drive that isn't listed leaves the selection as it is.
    if (index < 0) return;
    const QSignalBlocker quiet(this);
    setCurrentIndex(index);
}

QStringList DriveListBox::machineDrives() {
    QStringList roots;
#ifdef _WIN32
    for (const QFileInfo& drive : QDir::drives())
        roots << drive.absolutePath();
#else
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        // A volume can be mounted on a single file, or appear twice under one root; neither is a
        // further drive to choose.
        if (!volume.isValid() || !QFileInfo(root).isDir() || roots.contains(root)) continue;
        roots << root;
    }
    std::sort(roots.begin(), roots.end());
#endif
    return roots;
}

QString DriveListBox::driveOf(const QString& folder) {
#ifdef _WIN32
    // Three characters, such as C:/, in the same form that machineDrives stores.
    return QFileInfo(folder).absoluteFilePath().left(3);
#else
    return QStorageInfo(folder).rootPath();
#endif
}

// ---------------------------------------------------------------------------

QString fitToLines(const QString& text, const QFontMetrics& metrics, int width, int lines) {
    if (text.isEmpty() || lines <= 0 || width <= 0) return text;
    QStringList shown;
    int start = 0;
    int lineCount = 0;
    while (start < text.size()) {
        if (lineCount == lines - 1) {
            const QString rest = text.mid(start);
            shown << (metrics.horizontalAdvance(rest) <= width
                          ? rest
                          : metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // The longest run from `start` that fits, broken after a space when
        // there is one.
        int end = start;
        int lastSpace = -1;
        while (end < text.size() &&
               metrics.horizontalAdvance(text.mid(start, end - start + 1)) <= width) {
            if (text[end].isSpace()) lastSpace = end;
            ++end;
        }
        if (end >= text.size()) {
            shown << text.mid(start);
            break;
        }
        if (text[end].isSpace()) lastSpace = end;
        const int cut = lastSpace > start ? lastSpace : std::max(end, start + 1);
        shown << text.mid(start, cut - start).trimmed();
        start = cut;
        while (start < text.size() && text[start].isSpace())
            ++start;
        ++lineCount;
    }
    return shown.join(QLatin1Char('\n'));
}

ReasonLabel::ReasonLabel(int lines, QWidget* parent) : QLabel(parent), lines_(std::max(1, lines)) {
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    setFixedHeight(roomHeight());
}

int ReasonLabel::roomHeight() const {
    const QMargins m = contentsMargins();
    return lines_ * fontMetrics().lineSpacing() + m.top() + m.bottom() + 2 * margin();
}

void ReasonLabel::setReason(const QString& reason) {
    setText(reason);
    setToolTip(reason);
}

QString ReasonLabel::shownText() const {
    return fitToLines(text(), fontMetrics(), contentsRect().width() - 2 * margin(), lines_);
}

QSize ReasonLabel::sizeHint() const {
    return {fontMetrics().averageCharWidth() * 20, roomHeight()};
}

QSize ReasonLabel::minimumSizeHint() const {
    return {0, roomHeight()};
}

void ReasonLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    painter.drawText(room, Qt::AlignLeft | Qt::AlignTop, shownText());
}

void ReasonLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) setFixedHeight(roomHeight());
}

namespace {
constexpr int kButtonPadding = 8;
}

WrapButton::WrapButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without this flag a layout would not ask heightForWidth, and a wrapped caption would be cut
    // off.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The caption's accelerator is drawn underlined, as a push button draws it.
constexpr int kCaptionFlags = Qt::TextWordWrap | Qt::AlignCenter | Qt::TextShowMnemonic;

int WrapButton::heightForWidth(int width) const {
    const QRect wrapped = fontMetrics().boundingRect(
        QRect(0, 0, std::max(width - 2 * kButtonPadding, 10), 1000), kCaptionFlags, text());
    return std::max(wrapped.height() + 10, fontMetrics().height() + 10);
}

QSize WrapButton::sizeHint() const {
    const int width =
        fontMetrics().horizontalAdvance(withoutAccelerator(text())) + 2 * kButtonPadding;
    return {width, heightForWidth(width)};
}

QSize WrapButton::minimumSizeHint() const {
    return {40, fontMetrics().height() + 10};
}

void WrapButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    const QRect area = rect().adjusted(kButtonPadding, 2, -kButtonPadding, -2);
    painter.drawText(area, kCaptionFlags, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(4, 4, -4, -4);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

// ---------------------------------------------------------------------------

PictureButton::PictureButton(const QPixmap& picture, QWidget* parent)
    : QAbstractButton(parent), picture_(picture) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize PictureButton::sizeHint() const {
    // In layout units: a picture of 200 x 88 pixels with a device pixel ratio of 2 asks for 100 x
    // 44.
    return picture_.deviceIndependentSize().toSize();
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched to the whole button, so another shape than the hint's distorts the picture.
    painter.drawPixmap(rect(), picture_);
    if (isDown()) painter.fillRect(rect(), QColor(0, 0, 0, 60));
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        // A pen one wide draws its right and bottom lines just outside the rectangle given, so it
        // is made one smaller to stay visible.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace seedwright
