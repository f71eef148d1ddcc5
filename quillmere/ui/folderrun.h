#pragma once
// The folder decompression of the front-end: runs `pellwick -r INDIR OUTDIR
// --progress-lines` without blocking the windows, shows its progress in a
// bar, stops it on Cancel and then lists what it did and what failed.
//
// Cancel asks the decompressor to stop through its standard input (it
// removes the file it is writing and keeps the finished ones) without
// blocking the window; if it has not ended after a few seconds it is killed
// and its temporary files ("*.PID.pellwick-part" under OUTDIR) are removed
// here. Closing the window while it runs cancels first.

#include <QProcess>
#include <QTimer>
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
    // Asks a running decompressor to stop; ended() follows once it has.
    // The finished files stay.
    void cancel();

  signals:
    // The run has ended (finished, failed, refused or cancelled).
    void ended();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void readOutput();
    void takeLine(const QString& line); // one line of the decompressor's output
    void finished(int exitCode, QProcess::ExitStatus status);
    void removeLeftovers();
    void askToStop();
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
    bool killed_ = false;        // it did not stop when asked
    bool closeWhenDone_ = false; // a close waits for the end of the run
    QTimer stopTimer_;
    qint64 pid_ = 0;
    QStringList summary_;  // the summary lines the decompressor printed
    QStringList failures_; // its "failed: ..." lines
};

} // namespace quillmere
