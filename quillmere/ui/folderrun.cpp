/*
 * Runs the decompressor as a child process over a folder and shows its progress and outcome in a
 * window. start() launches it, readOutput() hands its output lines to takeLine(), which moves the
 * bar and gathers summary and failure lines, and finished() cleans up and words the result.
 * Cancelling and closing the window both ask the process to stop and leave the rest to finished(),
 * with a timer that kills it if it lingers. The flags cancelled_, killed_ and closeWhenDone_ tell
 * finished() why the run ended. The destructor cannot wait for signals, so it stops the process
 * and cleans up itself.
 */
#include "ui/folderrun.h"

#include "platform/host.h"

#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmere {

namespace {

// Exit statuses of the decompressor's folder form.
constexpr int kRefused = 9;
constexpr int kSomeFailed = 10;
constexpr int kInterrupted = 11;

// How long a stop request may take before the process is killed.
constexpr int kStopWaitMs = 5000;

// The decompressor writes a name so that it stays on one line: a control
// character as "\xHH", a backslash as "\\" (not on Windows, where names
// hold none). This turns such text back into the name's own characters.
QString unescapeNames(const QString& text) {
    // Works on UTF-8 bytes because an escape stands for one byte; decoding at the end lets
    // neighbouring escaped bytes form one character.
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    // Takes capital hex digits only; -1 marks anything else, and such a sequence is copied
    // unchanged.
    const auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\\' && i + 1 < bytes.size()) {
            // The pair is consumed together, so two backslashes followed by x41 become a backslash
            // and the text x41, not a backslash and "A".
            if (bytes[i + 1] == '\\') {
                out += '\\';
                ++i;
                continue;
            }
            if (bytes[i + 1] == 'x' && i + 3 < bytes.size() && hex(bytes[i + 2]) >= 0 &&
                hex(bytes[i + 3]) >= 0) {
                // "\x0A" gives 0 * 16 + 10, a line feed.
                out += static_cast<char>(hex(bytes[i + 2]) * 16 + hex(bytes[i + 3]));
                i += 3;
                continue;
            }
        }
        out += bytes[i];
    }
    return QString::fromUtf8(out);
}

} // namespace

FolderRun::FolderRun(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FolderRun"));
    setWindowTitle(QStringLiteral("Decompress Folder"));
    // Qt deletes the window after an accepted close. closeEvent() refuses the close during a run,
    // so finished() still has its object.
    setAttribute(Qt::WA_DeleteOnClose);

    Label_Folders = new QLabel;
    Label_Folders->setObjectName(QStringLiteral("Label_Folders"));
    Label_Folders->setWordWrap(true);
    Label_Folders->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label_Status = new QLabel;
    Label_Status->setObjectName(QStringLiteral("Label_Status"));
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setFormat(QStringLiteral("%v / %m files"));
    Te_Summary = new QPlainTextEdit;
    Te_Summary->setObjectName(QStringLiteral("Te_Summary"));
    Te_Summary->setReadOnly(true);
    Te_Summary->setLineWrapMode(QPlainTextEdit::NoWrap);
    Bo_Cancel = new QPushButton(QStringLiteral("Cancel"));
    Bo_Cancel->setObjectName(QStringLiteral("Bo_Cancel"));
    Command1 = new QPushButton(QStringLiteral("Close"));
    Command1->setObjectName(QStringLiteral("Command1"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Bo_Cancel);
    buttons->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label_Folders);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Label_Status);
    layout->addWidget(Te_Summary, 1);
    layout->addLayout(buttons);
    resize(560, 360);

    // Standard output is parsed line by line, while standard error is kept apart for finished() to
    // show as the reason of a failure.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    connect(&process_, &QProcess::readyReadStandardOutput, this, &FolderRun::readOutput);
    connect(&process_, &QProcess::finished, this, &FolderRun::finished);
    connect(Bo_Cancel, &QPushButton::clicked, this, &FolderRun::cancel);
    stopTimer_.setSingleShot(true);
    stopTimer_.setInterval(kStopWaitMs);
    connect(&stopTimer_, &QTimer::timeout, this, [this] {
        // It did not stop in time: end it; finished() removes its temporaries.
        if (!isRunning()) return;
        // Set before the kill, which Qt reports as a crash, so that finished() calls it a
        // cancellation.
        killed_ = true;
        process_.kill();
    });
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
    setButtons(false);
}

FolderRun::~FolderRun() {
    if (isRunning()) {
        // Closing the studio while a run goes on stops it cleanly.
        disconnect(&process_, nullptr, this, nullptr);
        cancelled_ = true;
        // With the signals disconnected, neither finished() nor the stop timer takes part. The
        // waits here block instead, for up to 5 seconds each, and the process gets its chance to
        // end before its partial files are removed.
        askToStop();
        if (!process_.waitForFinished(kStopWaitMs)) {
            process_.kill();
            process_.waitForFinished(kStopWaitMs);
        }
        removeLeftovers();
    }
}

// cancel() also disables Cancel, so while a run is stopping neither button can be pressed.
void FolderRun::setButtons(bool running) {
    Bo_Cancel->setEnabled(running);
    Command1->setEnabled(!running);
}

void FolderRun::start(const QString& program, const QString& inputFolder,
                      const QString& outputFolder, bool force) {
    // finished() passes these same members back in for a forced rerun; assigning a QString to
    // itself is harmless.
    program_ = program;
    input_ = inputFolder;
    output_ = outputFolder;
    force_ = force;
    // The window can run more than once, so what the last run left behind must not colour this
    // one's result.
    cancelled_ = false;
    killed_ = false;
    closeWhenDone_ = false;
    summary_.clear();
    failures_.clear();
    Te_Summary->clear();
    Label_Folders->setText(
        QStringLiteral("From %1\nto %2")
            .arg(QDir::toNativeSeparators(inputFolder), QDir::toNativeSeparators(outputFolder)));
    Label_Status->setText(QStringLiteral("Looking through the folder..."));
    ProgressBar1->setRange(0, 0); // busy until the first file is done
    // takeLine() depends on the progress lines, and askToStop() on the process listening to its
    // input.
    QStringList args = {QStringLiteral("-r"), QStringLiteral("--progress-lines"),
                        QStringLiteral("--stop-on-input")};
    if (force) args << QStringLiteral("--force");
    // The "--" ends the options, so a folder name that begins with a dash is not read as one.
    args << QStringLiteral("--") << inputFolder << outputFolder;
    process_.setProgram(program);
    process_.setArguments(args);
    process_.start();
    // Qt does not emit finished() for a process that failed to start, so the buttons and ended()
    // are dealt with here.
    if (!process_.waitForStarted()) {
        Label_Status->setText(QStringLiteral("The decompressor could not be started."));
        host().beep();
        host().message(QStringLiteral("The decompressor could not be started:\r\n%1\r\n%2")
                           .arg(program, process_.errorString()),
                       QString(), Icon::Warning, Buttons::Ok);
        setButtons(false);
        emit ended();
        return;
    }
    // Kept because processId() returns 0 once the process has ended, which is when
    // removeLeftovers() needs it.
    pid_ = process_.processId();
    setButtons(true);
}

void FolderRun::readOutput() {
    // A partly received line stays in the buffer until its line feed arrives or finished()
    // collects it.
    while (process_.canReadLine())
        takeLine(QString::fromUtf8(process_.readLine()).trimmed());
}

void FolderRun::takeLine(const QString& line) {
    if (line.startsWith(QLatin1String("progress "))) {
        const QStringList f = line.split(QLatin1Char(' '));
        // Six fields come before the name. "progress 3 10 1048576 4194304 ok my file.sst" shows 3
        // of 10 files and 1.0 of 4.0 MiB.
        if (f.size() < 7) return;
        const int done = f[1].toInt();
        const int total = f[2].toInt();
        // Byte totals can exceed what an int holds.
        const double bytesDone = f[3].toDouble();
        const double bytesTotal = f[4].toDouble();
        // The first progress line also takes the bar out of its busy state, whose maximum is 0.
        if (ProgressBar1->maximum() != total) ProgressBar1->setRange(0, total);
        ProgressBar1->setValue(done);
        // Takes everything from field 6 on, so spaces within the name survive.
        const QString rel = unescapeNames(line.section(QLatin1Char(' '), 6));
        Label_Status->setText(QStringLiteral("%1 of %2 files, %3 of %4 MiB: %5 %6")
                                  .arg(done)
                                  .arg(total)
                                  .arg(bytesDone / 1048576.0, 0, 'f', 1)
                                  .arg(bytesTotal / 1048576.0, 0, 'f', 1)
                                  .arg(f[5], rel));
    } else if (line.startsWith(QLatin1String("failed: "))) {
        // Skips the 8 characters of "failed: ".
        failures_ << unescapeNames(line.mid(8));
    } else if (line.startsWith(QLatin1String("Decoded ")) ||
               line.startsWith(QLatin1String("Interrupted: "))) {
        summary_ << line;
    }
}

// Call this after the process has ended, or it could still be writing the files.
void FolderRun::removeLeftovers() {
    if (pid_ == 0 || output_.isEmpty()) return;
    // The process number limits the removal to this run: for process 4321 the ending is
    // ".4321.pellwick-part", and partial files of another run stay.
    const QString tail = QStringLiteral(".%1.pellwick-part").arg(pid_);
    QDirIterator it(output_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(tail)) QFile::remove(path);
    }
}

// Returns at once; the result is reported when finished() runs.
void FolderRun::cancel() {
    if (!isRunning()) return;
    if (cancelled_) return; // already asked
    cancelled_ = true;
    Bo_Cancel->setEnabled(false);
    Label_Status->setText(QStringLiteral("Stopping..."));
    askToStop();
    stopTimer_.start();
}

void FolderRun::askToStop() {
    // The decompressor watches its standard input for this line (and its end).
    process_.write("stop\n");
    // Qt closes the channel after the pending line has been written, so the request is not lost.
    // Nothing more can be sent to this process afterwards.
    process_.closeWriteChannel();
}

void FolderRun::finished(int exitCode, QProcess::ExitStatus status) {
    // Takes the remaining whole lines before the result is worded, since the summary and the
    // failure count depend on them.
    readOutput();
    // A last line without its line feed.
    const QString rest = QString::fromUtf8(process_.readAllStandardOutput()).trimmed();
    if (!rest.isEmpty()) takeLine(rest);
    const QString errors = QString::fromUtf8(process_.readAllStandardError()).trimmed();
    // A timer left running could kill a later run in this window.
    stopTimer_.stop();
    removeLeftovers();
    setButtons(false);

    QStringList text = summary_;
    if (!failures_.isEmpty()) {
        text << QString() << QStringLiteral("Failed:");
        for (const QString& f : failures_)
            text << QStringLiteral("  ") + f;
    }

    const bool crashed = status == QProcess::CrashExit;
    // The order matters: a killed process also counts as cancelled and crashed, and a cancelled
    // one may end with another exit code. The interrupted status reads as cancelled even when
    // cancel() was not called.
    if (killed_) {
        Label_Status->setText(QStringLiteral("Cancelled. The decompressor did not stop in time and "
                                             "was ended; its partial files were removed."));
    } else if (cancelled_ || (!crashed && exitCode == kInterrupted)) {
        Label_Status->setText(QStringLiteral("Cancelled. The files finished before stay; the one "
                                             "being written was removed."));
    } else if (crashed) {
        Label_Status->setText(QStringLiteral("The decompressor stopped abnormally."));
        text << errors;
    } else if (exitCode == 0) {
        // Without any progress line the bar is still busy with a maximum of 0; raising it to 1
        // lets it show as full.
        ProgressBar1->setRange(0, std::max(ProgressBar1->maximum(), 1));
        ProgressBar1->setValue(ProgressBar1->maximum());
        Label_Status->setText(QStringLiteral("Finished: every file was written."));
    } else if (exitCode == kSomeFailed) {
        Label_Status->setText(
            QStringLiteral("Finished with %1 failed file(s), listed below.").arg(failures_.size()));
    } else if (exitCode == kRefused && !force_ && errors.contains(QLatin1String("--force"))) {
        // Reached when the process refused and its message mentions --force. Requiring force_ to
        // be unset keeps a forced rerun from asking again.
        ProgressBar1->setRange(0, 1);
        // Keeps the text before the first semicolon, without the program's name, so that it fits
        // into both sentences below.
        const QString what =
            errors.section(QLatin1Char(';'), 0, 0).remove(QStringLiteral("pellwick: "));
        Label_Status->setText(QStringLiteral("Nothing was written: %1.").arg(what));
        if (askToReplace(QStringLiteral("Some output files exist already (%1).\r\nReplace them?")
                             .arg(what))) {
            // The rerun resets the window and emits ended() itself, so this call returns without
            // doing so. If the user declines, the code goes on to the normal ending.
            start(program_, input_, output_, true);
            return;
        }
    } else {
        ProgressBar1->setRange(0, 1);
        Label_Status->setText(QStringLiteral("Nothing was decompressed."));
        // Other exit codes end here, as does a refusal that --force did not prevent or that does
        // not mention it.
        text << errors;
        host().beep();
        host().message(QStringLiteral("The folder could not be decompressed:\r\n%1").arg(errors),
                       QString(), Icon::Warning, Buttons::Ok);
    }
    Te_Summary->setPlainText(text.join(QLatin1Char('\n')));
    emit ended();
    // Completes a close that closeEvent() put off. It comes last because the window is deleted as
    // a result.
    if (closeWhenDone_) close();
}

void FolderRun::closeEvent(QCloseEvent* event) {
    if (isRunning()) {
        // Stop first; the window closes once the decompressor has ended.
        closeWhenDone_ = true;
        // Does nothing if a stop was already requested, but closeWhenDone_ is set by then, so the
        // window still closes at the end.
        cancel();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace quillmere
