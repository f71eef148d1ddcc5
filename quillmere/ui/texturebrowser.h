#pragma once
// The texture browser: a grid of small pictures of every texture (".sst")
// in a folder and its subfolders, with the name and size under each. The
// pictures are built on worker threads (all cores) and reach the grid in
// batches, so the grid scrolls while they come in. Double-click opens a
// texture in the studio's Textures panel; the context menu exports the
// selected textures to TGA or PNG. Textures still in a PK01 container show
// as compressed, and the window offers to decompress the folder.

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
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;

namespace quillmere {

class FolderRun;
class TextureListModel;

class TextureBrowser : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kThumbnailSide = 128;

    explicit TextureBrowser(QWidget* parent = nullptr);
    ~TextureBrowser() override;

    // Lists the textures under `folder` and starts building their pictures.
    void browse(const QString& folder);
    const QString& folder() const { return folder_; }

    // For tests and the benchmark.
    int textureCount() const;
    int picturesDone() const;                           // built, compressed or broken
    bool exporting() const { return exportTotal_ > 0; } // until its end is shown
    QListView* grid() const { return Lv_Textures; }

    enum class Format { Tga, Png };
    // Exports the selected textures into `targetFolder` (keeping their
    // subfolders), in the background with progress.
    void exportSelected(Format format, const QString& targetFolder);

  signals:
    void openRequested(const QString& path);
    void allPicturesDone();
    void exportFinished();

  private:
    struct Result {
        int generation;
        int row;
        int kind;
        QImage picture;
        QString info;
        QString problem;
    };
    void takeResults();
    void exportTo(Format format);
    void activated(int row);
    void decompressFolder();
    void updateBanner();

    QLabel* Label_Folder;
    QLabel* Label_Compressed;
    QPushButton* Bo_UncompressFolder;
    QListView* Lv_Textures;
    QLabel* Label_Status;
    QProgressBar* ProgressBar1;
    QAction* actionExportTga;
    QAction* actionExportPng;

    TextureListModel* model_;
    QString folder_;
    QThreadPool pool_;
    QTimer collect_;
    int generation_ = 0;
    std::shared_ptr<std::atomic<int>> current_; // the generation workers should still serve
    std::mutex mutex_;                          // guards results_ and exportFailures_
    std::vector<Result> results_;
    QStringList exportFailures_;
    std::atomic<int> exportsLeft_{0};
    int exportTotal_ = 0;
    QPointer<FolderRun> folderRun_;
};

} // namespace quillmere
