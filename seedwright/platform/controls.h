#pragma once
// Small controls the map tool's windows share: lists of drives, folders and
// files, a button whose caption wraps, and a picture that acts as a button.

#include "host/host.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <optional>

namespace seedwright {

// The font the map tool's windows ask for: "Arial Narrow" at `pointSize`,
// falling back to fonts of its width that the system has (on a stock
// Windows, where Arial Narrow comes only with other programs, a condensed
// or narrow Windows font), and only then to plain Arial.
QFont narrowFont(const QFont& base, qreal pointSize);
// The families narrowFont() asks for, in order.
QStringList narrowFontFamilies();

// A path or file name as a label may wrap it: after each separator.
QString breakablePath(const QString& path);

// A QString as a host path, lossless.
host::fs::path toPath(const QString& text);
// folder + host separator + name (see host::joinPath).
QString joinPath(const QString& folder, const QString& name);

// Names of the regular files in `folder` whose names match `pattern` ("*" and
// "?" wildcards, letter case ignored), sorted without regard to case. nullopt
// when the folder cannot be listed.
std::optional<QStringList> listMatching(const QString& folder, const QString& pattern);
bool matchesPattern(const QString& name, const QString& pattern);

// A list of the file names in one folder that match a pattern. It shows what
// the folder held at the last reload(); reloading clears the selection.
class FileListBox : public QListWidget {
    Q_OBJECT
  public:
    explicit FileListBox(QWidget* parent = nullptr);

    QString folder() const { return folder_; }
    QString pattern() const { return pattern_; }
    void setPattern(const QString& pattern) { pattern_ = pattern; }

    // Points the list at `folder` and reloads it. A folder that cannot be
    // listed (empty, missing) leaves folder and content as they were and
    // returns false.
    bool setFolder(const QString& folder);
    bool reload();

    // The highlighted name, or empty when nothing is highlighted.
    QString selectedName() const;
    QStringList names() const;

    // A list asks for the height it is given at least (its minimum), so a
    // window with lists opens no taller than its controls need; it takes
    // more when the window has more.
    QSize sizeHint() const override;

  signals:
    // The user highlighted an entry (mouse or keyboard).
    void picked(const QString& name);

  protected:
    // An empty list that has the focus shows it, as a list with entries does.
    void paintEvent(QPaintEvent* event) override;

  private:
    QString folder_; // the folder listed at the last successful reload
    QString pattern_ = QStringLiteral("*.*");
    bool reloading_ = false;
};

// The folder part of a folder browser: the chain of folders from the root of
// the drive down to the open folder, then the open folder's subfolders.
// Activating an entry (double click, Enter) opens it; a single click only
// highlights it.
class FolderListBox : public QListWidget {
    Q_OBJECT
  public:
    explicit FolderListBox(QWidget* parent = nullptr);

    QString path() const { return path_; }
    // Opens `folder` (made absolute); false, and nothing changes, when it
    // cannot be listed.
    bool setPath(const QString& folder);

  signals:
    void pathChanged(const QString& path);
    void folderClicked();

  private:
    void fill();
    QString path_; // the open folder, absolute, in the host's own form
};

// The drives of the machine: drive letters on Windows, mounted volumes
// elsewhere. Each entry's data is the root folder of the drive.
class DriveListBox : public QComboBox {
    Q_OBJECT
  public:
    explicit DriveListBox(QWidget* parent = nullptr);

    // Replaces the entries (used by tests to offer a drive that is missing).
    void setDrives(const QStringList& roots);
    QString drive() const;
    QString driveAt(int index) const;
    // Highlights the drive holding `folder` without announcing a change.
    void showDriveOf(const QString& folder);

    static QStringList machineDrives();
    static QString driveOf(const QString& folder);
};

// A label for the reason a typed text is refused, shown under its box. It
// keeps the room of `lines` lines whether it shows a reason or not (also
// while hidden), so a reason never moves another control. Its text() is the
// whole reason, also its tooltip; it is drawn wrapped in that room, and a
// longer one ends in an ellipsis.
class ReasonLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ReasonLabel(int lines, QWidget* parent = nullptr);
    // The reason, or an empty text for none.
    void setReason(const QString& reason);
    int lines() const { return lines_; }
    // What is drawn: the reason fitted to the room.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    int roomHeight() const;
    int lines_;
};

// The text of `text` that fits `lines` lines of `width` pixels when wrapped
// at spaces (or anywhere in a word too long for a line): all of it, or its
// start with an ellipsis at the end of the last line.
QString fitToLines(const QString& text, const QFontMetrics& metrics, int width, int lines);

// A push button whose caption wraps onto more lines when it does not fit,
// while text() stays the caption as given.
class WrapButton : public QPushButton {
    Q_OBJECT
  public:
    explicit WrapButton(const QString& caption, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A picture that behaves as a button: it shows a pixmap, darkens slightly
// while pressed and emits clicked().
class PictureButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit PictureButton(const QPixmap& picture, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap picture_;
};

} // namespace seedwright
