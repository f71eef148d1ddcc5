/*
 * Runs the decompressor as a child process over a whole folder and shows its progress and a
 * closing summary in a window. start() resets the state of the run and launches the process; its
 * standard output is cut into lines, which feed the tally in lines_, the progress bar and a size
 * check of each decoded file. Cancelling, closing the window and destroying it all ask the process
 * to stop through its standard input, and kill it when it takes too long. A run that did start
 * ends in finished(), which reads the remaining output, picks the message from the flags and the
 * exit status, and may start a second run over existing files.
 */
#include "ui/folderrun.h"

#include "decompressor/decodedsize.h"
#include "platform/host.h"
#include "text/textfile.h"

#include <QCloseEvent>
#include <QDir>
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

// Used for the timer of cancel() and for each of the two waits in the destructor.
constexpr int kStopWaitMs = 5000;

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// `rel` is UTF-8. Going through u8string makes the path decode it as such; a plain std::string
// would be read in the system's narrow encoding, which on Windows is often another.
std::filesystem::path under(const QString& folder, const std::string& rel) {
    return toFsPath(folder) / std::filesystem::path(std::u8string(rel.begin(), rel.end()));
}

QString mib(std::uint64_t bytes) {
    return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 1);
}

// The progress bar holds ints: counts past its range are scaled down.
int barValue(std::uint64_t n, std::uint64_t total) {
    // Value and maximum must be scaled with the same total. A total of 3 * 2^30 gives the divisor
    // 4, so the bar ends at 805306368, which fits an int.
    constexpr std::uint64_t kMax = 1u << 30;
    if (total <= kMax) return static_cast<int>(n);
    return static_cast<int>(n / (total / kMax + 1));
}

} // namespace

FolderRun::FolderRun(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FolderRun"));
    setWindowTitle(QStringLiteral("Decompress Folder"));
    // An accepted close deletes the window, so closeEvent() holds it back while a run goes on.
    setAttribute(Qt::WA_DeleteOnClose);

    Label_Folders = new QLabel;
    Label_Folders->setObjectName(QStringLiteral("Label_Folders"));
    Label_Folders->setWordWrap(true);
    Label_Folders->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label_Status = new QLabel;
    Label_Status->setObjectName(QStringLiteral("Label_Status"));
    Label_Status->setWordWrap(true);
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setFormat(QStringLiteral("%v / %m files"));
    Te_Summary = new QPlainTextEdit;
    Te_Summary->setObjectName(QStringLiteral("Te_Summary"));
    Te_Summary->setReadOnly(true);
    Te_Summary->setLineWrapMode(QPlainTextEdit::WidgetWidth); // long reasons wrap
    Bo_Cancel = new QPushButton(QStringLiteral("Cancel"));
    Bo_Cancel->setObjectName(QStringLiteral("Bo_Cancel"));
    Command1 = new QPushButton(QStringLiteral("Close"));
    Command1->setObjectName(QStringLiteral("Command1"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Bo_Cancel);
    buttons->addWidget(Command1);
    // The widgets were made without a parent; the layout hands them to this window, which then
    // owns them.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label_Folders);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Label_Status);
    layout->addWidget(Te_Summary, 1);
    layout->addLayout(buttons);
    resize(560, 360);

    // Only standard output is parsed as progress; error text stays apart until finished() reads it
    // in one piece.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    connect(&process_, &QProcess::readyReadStandardOutput, this, &FolderRun::readOutput);
    connect(&process_, &QProcess::finished, this, &FolderRun::finished);
    connect(Bo_Cancel, &QPushButton::clicked, this, &FolderRun::cancel);
    stopTimer_.setSingleShot(true);
    stopTimer_.setInterval(kStopWaitMs);
    connect(&stopTimer_, &QTimer::timeout, this, [this] {
        // It did not stop in time: end it; finished() removes its temporaries.
        if (!isRunning()) return;
        // Set before the kill, because finished() decides by this flag whether to remove
        // leftovers.
        killed_ = true;
        process_.kill();
    });
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
    setButtons(false);
}

// The signals are cut before waiting: waitForFinished() can emit finished(), whose handler would
// update the window and emit ended() in the middle of the destruction. The leftovers are therefore
// removed here directly.
FolderRun::~FolderRun() {
    if (isRunning()) {
        // Closing the studio while a run goes on stops it cleanly.
        disconnect(&process_, nullptr, this, nullptr);
        cancelled_ = true;
        askToStop();
        if (!process_.waitForFinished(kStopWaitMs)) {
            process_.kill();
            process_.waitForFinished(kStopWaitMs);
            removeLeftovers();
        }
    }
}

void FolderRun::setButtons(bool running) {
    Bo_Cancel->setEnabled(running);
    Command1->setEnabled(!running);
}

// Call this only when no run is going, since process_ and the tallies serve one run at a time.
void FolderRun::start(const QString& program, const QString& inputFolder,
                      const QString& outputFolder, Existing existing) {
    // When finished() starts over, the parameters refer to these very members; assigning a QString
    // to itself leaves it unchanged.
    program_ = program;
    input_ = inputFolder;
    output_ = outputFolder;
    existing_ = existing;
    cancelled_ = false;
    killed_ = false;
    closeWhenDone_ = false;
    splitter_ = {};
    lines_ = {};
    mismatches_.clear();
    bytesOnDisk_ = 0;
    clock_.start();
    Te_Summary->clear();
    Label_Folders->setText(
        QStringLiteral("From %1\nto %2")
            .arg(QDir::toNativeSeparators(inputFolder), QDir::toNativeSeparators(outputFolder)));
    Label_Status->setText(QStringLiteral("Looking through the folder..."));
    ProgressBar1->setRange(0, 0); // busy until the first file is done
    QStringList args = {QStringLiteral("-r"), QStringLiteral("--progress-lines"),
                        QStringLiteral("--stop-on-input")};
    if (onlyCompressed_) args << QStringLiteral("--only-compressed");
    // Existing::Refuse adds no option: the decompressor then refuses by itself, and finished()
    // asks the user what to do.
    if (existing == Existing::Replace) args << QStringLiteral("--force");
    if (existing == Existing::Skip) args << QStringLiteral("--skip-existing");
    // By convention "--" ends the options, so a folder name that begins with a dash is not taken
    // for one.
    args << QStringLiteral("--") << inputFolder << outputFolder;
    process_.setProgram(program);
    process_.setArguments(args);
    process_.start();
    // QProcess does not emit finished() for a program that never started, so the buttons and
    // ended() are dealt with here.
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
    // Kept now because QProcess reports 0 once the process has ended, which is when
    // removeLeftovers() needs the id.
    pid_ = process_.processId();
    setButtons(true);
}

void FolderRun::readOutput() {
    // A read may stop in the middle of a line, or of a UTF-8 character. The splitter works on
    // bytes and names are converted only from whole lines, so neither is damaged.
    const QByteArray bytes = process_.readAllStandardOutput();
    for (const std::string& line : splitter_.feed(
             std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
        takeLine(line);
}

void FolderRun::takeLine(const std::string& line) {
    // The tally gets every line, progress or not; summaryLines() takes its figures from it.
    lines_.take(line);
    if (const auto p = decompressor::parseProgress(line)) {
        showProgress(*p);
        checkDecoded(*p);
    }
}

void FolderRun::showProgress(const decompressor::Progress& p) {
    const int total = barValue(p.total, p.total);
    // The first progress line ends the busy display that start() set.
    if (ProgressBar1->maximum() != total) ProgressBar1->setRange(0, total);
    ProgressBar1->setValue(barValue(p.done, p.total));
    // Indexed by the value of p.result, so the order must match decompressor::Result, and a new
    // result there needs a word here.
    static const char* const words[] = {"decoded", "copied", "skipped", "failed"};
    // The file name goes in with the last arg() call, so a "%1" inside a name is not replaced by a
    // later one.
    Label_Status->setText(QStringLiteral("%1 of %2 files, %3 of %4 MiB: %5 %6")
                              .arg(p.done)
                              .arg(p.total)
                              .arg(mib(p.bytesDone), mib(p.bytesTotal),
                                   QLatin1String(words[static_cast<int>(p.result)]),
                                   fromUtf8(p.name)));
}

// A decoded file must hold the size its container states; what a decoded
// or copied file put on the disk is counted.
void FolderRun::checkDecoded(const decompressor::Progress& p) {
    if (p.result != decompressor::Result::Decoded && p.result != decompressor::Result::Copied)
        return;
    const auto output = under(output_, p.name);
    std::uint64_t size = 0;
    if (files::fileSize(output, size)) bytesOnDisk_ += size;
    if (p.result != decompressor::Result::Decoded) return;
    // Without a stated size there is nothing to compare with, and the file keeps counting as
    // decoded.
    const auto stated = decompressor::statedSize(under(input_, p.name));
    if (!stated) return;
    if (std::string why = decompressor::sizeMismatch(*stated, output); !why.empty())
        mismatches_.push_back({p.name, "not whole: " + why});
}

QStringList FolderRun::summaryLines() const {
    using decompressor::Result;
    // The tally has already counted a mismatched file as decoded, so it is moved to the failed
    // ones here: 10 decoded, 2 failures and 1 mismatch are shown as decoded 9, failed 3. Each
    // mismatch stems from a Decoded line, which keeps the unsigned subtraction from wrapping.
    const std::uint64_t mismatched = mismatches_.size();
    const std::uint64_t failed = lines_.failures().size() + mismatched;
    // Without any progress line there is no last total, and 0 stands in for it.
    const std::uint64_t total = (lines_.last() ? lines_.last()->total : 0) + lines_.uncounted();
    QStringList text;
    text << QStringLiteral("Decoded %1, copied %2, skipped %3, failed %4 of %5 files; %6 on the "
                           "disk, in %7 s")
                .arg(lines_.count(Result::Decoded) - mismatched)
                .arg(lines_.count(Result::Copied))
                .arg(lines_.count(Result::Skipped))
                .arg(failed)
                .arg(total)
                .arg(QString::fromStdString(text::groupedNumber(bytesOnDisk_)) +
                     QStringLiteral(" bytes"))
                .arg(static_cast<double>(clock_.elapsed()) / 1000.0, 0, 'f', 1);
    if (const auto left = lines_.interrupted())
        text << QStringLiteral("Interrupted: %1 files not written").arg(*left);
    if (failed > 0) {
        text << QString() << QStringLiteral("Failed:");
        // Works on a copy, so that both kinds of failure can be sorted into one list by name while
        // the tally stays as it was.
        std::vector<decompressor::Failure> all = lines_.failures();
        all.insert(all.end(), mismatches_.begin(), mismatches_.end());
        std::sort(all.begin(), all.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        for (const decompressor::Failure& f : all)
            text << QStringLiteral("  ") + fromUtf8(f.name) +
                        (f.reason.empty() ? QString() : QStringLiteral(": ") + fromUtf8(f.reason));
    }
    return text;
}

// Only after a run the window had to end: one that stopped by itself has
// removed its part files, and whatever else is there is not the studio's.
void FolderRun::removeLeftovers() {
    if (pid_ == 0 || output_.isEmpty()) return;
    for (const auto& part : decompressor::ownPartFiles(toFsPath(input_), toFsPath(output_),
                                                       static_cast<std::uint64_t>(pid_))) {
        std::error_code ec;
        // The error code form does not throw: a file that cannot be deleted is passed over and the
        // loop goes on.
        std::filesystem::remove(part, ec);
    }
}

// Returns at once; the run ends later in finished(), or through the timer.
void FolderRun::cancel() {
    if (!isRunning()) return;
    // closeEvent() comes here too. A second pass would write to a closed channel and restart the
    // timer, putting off the kill.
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
    // QProcess closes the channel only after the pending line has been written. Nothing more can
    // be sent to this run afterwards.
    process_.closeWriteChannel();
}

void FolderRun::finished(int exitCode, QProcess::ExitStatus status) {
    // Output may still be unread when the process ends; it must be tallied before the summary is
    // made.
    readOutput();
    if (const auto rest = splitter_.finish()) takeLine(*rest); // a last line without its line feed
    const QString errors = QString::fromUtf8(process_.readAllStandardError()).trimmed();
    // Left running, the timer could fire during a later run.
    stopTimer_.stop();
    if (killed_) removeLeftovers();
    setButtons(false);

    QStringList text = summaryLines();
    const bool failedAny = !lines_.failures().empty() || !mismatches_.empty();
    const bool crashed = status == QProcess::CrashExit;
    // The order of these cases matters: a killed process reports CrashExit too, so killed_ and
    // cancelled_ are tested before crashed. The exit code means something only after a normal
    // exit.
    if (killed_) {
        Label_Status->setText(QStringLiteral("Cancelled. The decompressor did not stop in time and "
                                             "was ended; its partial files were removed."));
    } else if (cancelled_ || (!crashed && exitCode == kInterrupted)) {
        Label_Status->setText(QStringLiteral("Cancelled. The files finished before stay; the one "
                                             "being written was removed."));
    } else if (crashed) {
        Label_Status->setText(QStringLiteral("The decompressor stopped abnormally."));
        text << errors;
    } else if ((exitCode == 0 || exitCode == kSomeFailed) && failedAny) {
        // Exit status 0 can lead here as well, since mismatches are found by this window and not
        // by the decompressor.
        Label_Status->setText(
            QStringLiteral("Finished with %1 failed file(s), listed below.")
                .arg(static_cast<qulonglong>(lines_.failures().size() + mismatches_.size())));
    } else if (exitCode == 0) {
        // If no progress line came, the bar is still in its busy range of 0 to 0; the minimum of 1
        // turns that into a full bar.
        ProgressBar1->setRange(0, std::max(ProgressBar1->maximum(), 1));
        ProgressBar1->setValue(ProgressBar1->maximum());
        Label_Status->setText(QStringLiteral("Finished: every file was written."));
    } else if (const auto existing = decompressor::existingOutputs(errors.toStdString());
               exitCode == kRefused && existing_ == Existing::Refuse && existing) {
        // Nothing was written: the count stands at none of the folder's files.
        const std::uint64_t files = decompressor::countFiles(toFsPath(input_));
        ProgressBar1->setRange(0, barValue(files, files));
        ProgressBar1->setValue(0);
        // Keeps the text before the first semicolon, without the program's name: "pellwick: a; b"
        // becomes "a".
        const QString what =
            errors.section(QLatin1Char(';'), 0, 0).remove(QStringLiteral("pellwick: "));
        Label_Status->setText(QStringLiteral("Nothing was written: %1.").arg(what));
        const Answer answer = host().message(
            QStringLiteral("Some output files exist already (%1).\r\nReplace them, or skip them "
                           "and decompress only the missing files?")
                .arg(what),
            QString(), Icon::Question, Buttons::ReplaceSkipCancel);
        // Yes stands for Replace and No for Skip. Neither is Existing::Refuse, so the second run
        // cannot come back to this question.
        if (answer == Answer::Yes || answer == Answer::No) {
            start(program_, input_, output_,
                  answer == Answer::Yes ? Existing::Replace : Existing::Skip);
            // The new run has reset the state and reports for itself: no summary is written and
            // ended() is not emitted for the refused attempt.
            return;
        }
        text.clear();
    } else {
        // Ends the busy display; the error text takes the place of the summary.
        ProgressBar1->setRange(0, 1);
        Label_Status->setText(QStringLiteral("Nothing was decompressed."));
        text = QStringList{errors};
        host().beep();
        host().message(QStringLiteral("The folder could not be decompressed:\r\n%1").arg(errors),
                       QString(), Icon::Warning, Buttons::Ok);
    }
    Te_Summary->setPlainText(text.join(QLatin1Char('\n')));
    emit ended();
    // Comes last, after the receivers of ended() have been told, because closing gives the window
    // up for deletion.
    if (closeWhenDone_) close();
}

void FolderRun::closeEvent(QCloseEvent* event) {
    if (isRunning()) {
        // Stop first; the window closes once the decompressor has ended.
        closeWhenDone_ = true;
        cancel();
        // Keeps the window and its process_ alive. An accepted close would delete it, and the
        // destructor would block the interface while it waits for the process.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace quillmere
