#pragma once
// The folder decompression of the front-end: runs `pellwick -r INDIR OUTDIR
// --progress-lines` without blocking the windows, shows its progress in a
// bar, stops it on Cancel and then lists what it did and what failed. Its
// lines are read by the core (decompressor/folderlines.h); every decoded
// file is checked against the size its container states, and one that
// differs counts as failed.
//
// Cancel asks the decompressor to stop through its standard input (it
// removes the file it is writing and keeps the finished ones) without
// blocking the window; if it has not ended after a few seconds it is killed
// and the part files that run provably made are removed here
// (decompressor::ownPartFiles). Closing the window while it runs cancels
// first. When outputs exist, the player chooses Replace, Skip existing
// (only the missing files are decoded) or Cancel.

#include "decompressor/folderlines.h"

#include <QElapsedTimer>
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

    // What becomes of output files that exist.
    enum class Existing { Refuse, Replace, Skip };

    // Starts the decompressor on the two folders.
    void start(const QString& program, const QString& inputFolder, const QString& outputFolder,
               Existing existing = Existing::Refuse);

    // Leave the files that are not compressed out of the next run (they are
    // reported skipped) instead of copying them.
    void setOnlyCompressed(bool only) { onlyCompressed_ = only; }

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
    void takeLine(const std::string& line); // one line of the decompressor's output
    void finished(int exitCode, QProcess::ExitStatus status);
    void removeLeftovers();
    void showProgress(const decompressor::Progress& p);
    void checkDecoded(const decompressor::Progress& p);
    QStringList summaryLines() const;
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
    Existing existing_ = Existing::Refuse;
    bool onlyCompressed_ = false;
    bool cancelled_ = false;
    bool killed_ = false;        // it did not stop when asked
    bool closeWhenDone_ = false; // a close waits for the end of the run
    QTimer stopTimer_;
    qint64 pid_ = 0;
    decompressor::LineSplitter splitter_;
    decompressor::FolderRunLines lines_;
    std::vector<decompressor::Failure> mismatches_; // decoded files of the wrong size
    std::uint64_t bytesOnDisk_ = 0;                 // the outputs this run put in place
    QElapsedTimer clock_;
};

} // namespace quillmere
