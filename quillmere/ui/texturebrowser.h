#pragma once
// The texture browser: a grid of small pictures of every texture (".sst")
// in a folder and its subfolders, with the name and size under each. The
// folder is listed and the pictures are built on worker threads (all cores);
// both reach the grid in batches, so the window answers and the grid scrolls
// while they come in, and the rows in view get their pictures first. Only
// the rows near the view hold their pictures, so that a folder of any size
// takes little memory beyond its names. Double-click opens a
// texture in the studio's Textures panel; the context menu exports the
// selected textures to TGA or PNG. Textures still in a PK01 container show
// as compressed, and the window offers to decompress the folder.

#include "ui/textureexport.h"

#include <QImage>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class QAction;
class QFont;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QResizeEvent;

namespace quillmere {

class FolderRun;
class TextureListModel;

// A texture's name as the grid shows it under its picture: broken into
// lines of at most `width` pixels (at word boundaries where it can, anywhere
// else), whole up to `maxLines` lines; only a longer name loses its middle
// on the last line (the tool tip shows it whole).
QStringList nameLines(const QString& name, const QFont& font, int width, int maxLines);

struct PictureWork;

class TextureBrowser : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kThumbnailSide = 128;
    // Lines of a name under its picture before its middle is left out.
    static constexpr int kNameLines = 3;
    // The width of a cell of the grid: the picture and room for its name.
    static constexpr int kCellWidth = kThumbnailSide + 56;
    // The most pictures held at once (4 MiB per 64); pictures of rows far
    // from the view are dropped before that.
    static constexpr int kMaxHeldPictures = 1024;

    explicit TextureBrowser(QWidget* parent = nullptr);
    ~TextureBrowser() override;

    // Starts listing the textures under `folder` on a worker thread; rows
    // join the grid in batches while the listing goes on, and their pictures
    // are built on the other workers, the rows in view (and the next screen)
    // first.
    void browse(const QString& folder);
    const QString& folder() const { return folder_; }

    // For tests and the benchmark.
    int textureCount() const;
    int picturesDone() const;  // built, compressed or broken
    int picturesHeld() const;  // pictures in memory now
    int picturesBuilt() const; // textures read for their pictures, again after a drop too
    bool listing() const { return listing_; }           // rows may still join
    bool picturesComplete() const;                      // listed, and every picture done
    bool exporting() const { return exportTotal_ > 0; } // until its end is shown
    QListView* grid() const { return Lv_Textures; }
    // The number of threads that build pictures from the next browse() on
    // (all cores by default).
    void setPictureWorkers(int count);
    // The most pictures held at once (kMaxHeldPictures by default).
    void setHeldPictureLimit(int count);

    using Format = ExportFormat;
    // Exports the selected textures into `targetFolder` (keeping their
    // subfolders), in the background with progress.
    void exportSelected(Format format, const QString& targetFolder);

    // Shows only the textures whose names (with their subfolders) hold
    // `text`, ignoring letter case; empty shows them all. The filter box
    // Te_Filter sets it a moment after the typing stops.
    void setFilter(const QString& text);
    const QString& filter() const { return filter_; }

  signals:
    void openRequested(const QString& path);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void stopWork();
    void takeResults();
    void showExportProgress();
    void updateVisible();
    void exportTo(Format format);
    void activated(int row);
    void decompressFolder();
    void updateBanner();
    void startListing();

    QLabel* Label_Folder;
    QLineEdit* Te_Filter;
    QLabel* Label_Compressed;
    QPushButton* Bo_UncompressFolder;
    QListView* Lv_Textures;
    QLabel* Label_Status;
    QProgressBar* ProgressBar1;
    QAction* actionExportTga;
    QAction* actionExportPng;

    TextureListModel* model_;
    QString folder_;
    QString filter_;         // the names shown hold it; empty: all
    QTimer filterPause_;     // applies the filter box's text once the typing stops
    QThreadPool pool_;       // the listing and the pictures
    QThreadPool exportPool_; // exports, so that they never wait for pictures; bounded by memory
    QTimer collect_;
    int pictureWorkers_;
    int heldLimit_ = kMaxHeldPictures;
    std::shared_ptr<PictureWork> work_; // shared with this folder's workers
    bool listing_ = false;
    std::mutex mutex_; // guards exportFailures_
    QStringList exportFailures_;
    std::atomic<int> exportsLeft_{0};
    int exportTotal_ = 0;
    QPointer<FolderRun> folderRun_;
};

} // namespace quillmere
