#pragma once
// The folder decompression of the front-end: runs `pellwick -r INDIR OUTDIR
// --progress-lines` without blocking the windows, shows its progress in a
// bar, stops it on Cancel and then lists what it did and what failed.
//
// Cancel asks the decompressor to stop (it removes the file it is writing
// and keeps the finished ones); if it does not end in time it is killed and
// its temporary files ("*.PID.pellwick-part" under OUTDIR) are removed here.

#include <QProcess>
#include <QWidget>

class QCloseEvent;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace quillmere {

class FolderRun : public QWidget {
    Q_OBJECT
  public:
    explicit FolderRun(QWidget* parent = nullptr);
    ~FolderRun() override;

    // Starts the decompressor on the two folders. `force` replaces existing
    // output files.
    void start(const QString& program, const QString& inputFolder, const QString& outputFolder,
               bool force = false);

    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    // Stops a running decompressor and waits for it; the finished files stay.
    void cancel();

  signals:
    // The run has ended (finished, failed, refused or cancelled).
    void ended();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void readOutput();
    void finished(int exitCode, QProcess::ExitStatus status);
    void removeLeftovers();
    void setButtons(bool running);

    QLabel* Label_Folders;
    QLabel* Label_Status;
    QProgressBar* ProgressBar1;
    QPlainTextEdit* Te_Summary;
    QPushButton* Bo_Cancel;
    QPushButton* Command1;

    QProcess process_;
    QString program_;
    QString input_;
    QString output_;
    bool force_ = false;
    bool cancelled_ = false;
    qint64 pid_ = 0;
    QStringList summary_;  // the summary lines the decompressor printed
    QStringList failures_; // its "failed: ..." lines
};

} // namespace quillmere
