#include "platform/host.h"

#include "platform/filedialogs.h"
#include "platform/qthost.h"
#include "texture/files.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

namespace quillmere {

namespace {
// Not owned: whoever installs a Host must keep it alive until it is replaced or reset to null.
Host* installed = nullptr;

// Shows the busy cursor for as long as it lives, when there is a window system.
class BusyCursor {
  public:
    // The cast gives null without an application or with a plain QCoreApplication, where setting a
    // cursor is not possible. The answer is kept so that the destructor undoes exactly what was
    // done here; Qt stacks override cursors, and each one needs its own restore.
    BusyCursor() : active_(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        if (active_) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor() {
        if (active_) QApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

  private:
    bool active_;
};

// Drops the user's clicks and keys for as long as it lives, in every window
// of the program: input made while a program runs is not acted on later.
class InputBlocker : public QObject {
  public:
    // A filter on the application object sees events before the object they are meant for,
    // whichever window that is in. The application must exist already.
    InputBlocker() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

  protected:
    // Returning true ends the event here. Shortcuts are listed beside the keys because Qt delivers
    // them as events of their own; paint, timer and close events pass through.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }
};
} // namespace

Host& host() {
    if (installed) return *installed;
    // Built on the first call that finds no installed Host, so a program that installs its own
    // beforehand need not create a QtHost.
    static QtHost real;
    return real;
}

void installHost(Host* replacement) {
    // Passing null brings back the QtHost.
    installed = replacement;
}

QString toQtFilter(const QString& systemFilter) {
    return qtFilterEntries(systemFilter).join(QStringLiteral(";;"));
}

QString executableName(const QString& stem) {
#ifdef _WIN32
    return stem + QStringLiteral(".exe");
#else
    return stem;
#endif
}

QString joinPath(const QString& folder, const QString& name) {
    return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

std::filesystem::path toFsPath(const QString& path) {
    // Going through UTF-16 in both directions keeps file names independent of the locale's narrow
    // encoding.
    return std::filesystem::path(path.toStdU16String());
}

QString fromFsPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

bool askToReplace(const QString& question) {
    // Anything but Yes counts as a refusal, so nothing is replaced without a clear answer.
    return host().message(question, QString(), Icon::Question, Buttons::YesNo) == Answer::Yes;
}

namespace {

// Sorts `paths` into those that cannot be written (with the reasons), those
// that exist and those that are new.
void sortTargets(const QStringList& paths, QStringList& refusals, QStringList& existing,
                 QStringList& fresh) {
    // Each path lands in exactly one of the three lists, and each list keeps the order of the
    // input.
    for (const QString& path : paths) {
        files::WriteTarget target;
        if (const files::Status s = files::checkWriteTarget(toFsPath(path), target); !s)
            refusals << QString::fromStdString(s.message);
        else if (target.exists)
            existing << path;
        else
            fresh << path;
    }
}

} // namespace

bool mayReplace(const QString& path) {
    return !mayReplaceAll({path}).isEmpty();
}

QStringList mayReplaceAll(const QStringList& paths) {
    QStringList refusals, existing, fresh;
    sortTargets(paths, refusals, existing, fresh);
    // Targets that cannot be written are reported together and left out; with several paths the
    // others still go ahead.
    if (!refusals.isEmpty()) {
        host().beep();
        host().message(refusals.join(QStringLiteral("\r\n")), QString(), Icon::Warning,
                       Buttons::Ok);
        if (paths.size() == 1) return {};
    }
    if (existing.isEmpty()) return fresh;
    QString question;
    if (existing.size() == 1) {
        question = QStringLiteral("%1 already exists. Replace it?")
                       .arg(QDir::toNativeSeparators(existing.front()));
    } else {
        // At most ten names are listed to keep the dialog small: for 12 files the question says
        // 12, shows ten names and ends with "...".
        QStringList shown;
        for (const QString& path : existing.mid(0, 10))
            shown << QDir::toNativeSeparators(path);
        if (existing.size() > 10) shown << QStringLiteral("...");
        question = QStringLiteral("%1 files already exist:\r\n%2\r\nReplace them?")
                       .arg(existing.size())
                       .arg(shown.join(QStringLiteral("\r\n")));
    }
    // A refusal cancels the whole set, including the new files that needed no question.
    if (!askToReplace(question)) return {};
    // New files come first, so the result may differ from the input order: with a existing and b
    // new, {a, b} returns {b, a}. Callers must not match the two lists by position.
    return fresh + existing;
}

ProcessResult runAndWait(const QString& program, const QStringList& arguments) {
    ProcessResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted()) {
        result.failure = process.errorString();
        return result;
    }
    result.started = true;
    BusyCursor busy;
    // Poll so that the windows repaint meanwhile. User input that arrives
    // meanwhile is delivered and dropped, not queued for afterwards, so
    // nothing can be started twice; a request to close a window is left to
    // the window.
    InputBlocker blocker;
    // The events handled meanwhile may be the ones that tell Qt the program
    // ended; from then on waitForFinished() answers false at once, so the
    // state is what ends the loop.
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(25))
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    result.errorOutput = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitStatus() == QProcess::CrashExit) {
        result.crashed = true;
        result.failure = process.errorString();
    } else {
        result.exitCode = process.exitCode();
    }
    return result;
}

} // namespace quillmere
