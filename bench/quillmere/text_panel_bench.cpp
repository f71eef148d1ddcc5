// The text panels on a big log (text_panel_bench.sh):
//   quillmere_text_panel_bench make FILE MB [SHAPE]  a file of about MB
//       megabytes: "log" (the default: lines of 30 to 70 bytes, CR LF, a few
//       lines repeated as logs do), "line" (the same words on one line) or
//       "nul" (NUL bytes only)
//   quillmere_text_panel_bench studio [FILE OUT [lf]] the studio window, and with
//       FILE: open it in the Log Files panel, type a line at the top and a
//       character at the end, save it as OUT; prints the seconds from the
//       click on Open until the text is shown and from the choice of OUT
//       until it is written, whether OUT holds exactly the expected bytes
//       (the typed line ends with CR LF, or with LF given "lf": a file
//       without line endings), and the peak resident memory of the whole
//       process
//   quillmere_text_panel_bench phases FILE [OUT] the same work in its parts,
//       without the window's event loop, to see where the time goes
#include "platform/host.h"
#include "text/document.h"
#include "texture/files.h"
#include "ui/form2.h"
#include "ui/textpanel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#ifdef __linux__
#include <sys/resource.h>
#endif

namespace {

using namespace quillmere;

long peakMiB() {
#ifdef __linux__
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
#else
    return 0;
#endif
}

// Resident memory now, in MiB.
long residentMiB() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4096 / (1024 * 1024);
}

double seconds(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

int make(const char* path, double megabytes, std::string_view shape) {
    static const char* const kinds[] = {"info", "warn", "debug", "info", "error"};
    std::string bytes;
    const auto target = static_cast<std::size_t>(megabytes * 1e6);
    if (shape == "nul") {
        bytes.assign(target, '\0');
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return 0;
    }
    const char* const ending = shape == "line" ? "; " : "\r\n";
    bytes.reserve(target + 100);
    for (unsigned i = 0; bytes.size() < target; ++i) {
        if (i % 16 == 5) {
            bytes += "----------------------------------------";
            bytes += ending;
            continue;
        }
        // Piece by piece: g++ 12 takes a chain of + here for an overlapping copy.
        bytes += '[';
        bytes += std::to_string(100000 + i / 7);
        bytes += "] ";
        bytes += kinds[i % 5];
        bytes += ": unit ";
        bytes += std::to_string(i * 2654435761u % 4099);
        bytes += " moved to ";
        bytes += std::to_string(i % 173);
        bytes += ',';
        bytes += std::to_string(i % 211);
        bytes += ending;
    }
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return 0;
}

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether `out` holds `head`, the bytes of `in`, then `tail`; read in pieces,
// so that the check adds nothing to the peak memory measured around it.
bool savedAsExpected(const char* in, const char* out, const std::string& head,
                     const std::string& tail) {
    std::ifstream a(in, std::ios::binary), b(out, std::ios::binary);
    std::string got(head.size(), '\0');
    if (!b.read(got.data(), static_cast<std::streamsize>(got.size())) || got != head) return false;
    std::vector<char> x(1 << 20), y(1 << 20);
    for (;;) {
        a.read(x.data(), static_cast<std::streamsize>(x.size()));
        const auto n = a.gcount();
        if (n == 0) break;
        if (!b.read(y.data(), n) ||
            std::memcmp(x.data(), y.data(), static_cast<std::size_t>(n)) != 0)
            return false;
    }
    got.assign(tail.size() + 1, '\0');
    b.read(got.data(), static_cast<std::streamsize>(got.size()));
    return b.gcount() == static_cast<std::streamsize>(tail.size()) &&
           got.substr(0, tail.size()) == tail;
}

// Answers the studio's dialogs: the file to open, the file to save as.
class BenchHost : public Host {
  public:
    QString openAnswer, saveAnswer, workDir;
    QStringList messages;
    Answer message(const QString& text, const QString&, Icon, Buttons) override {
        messages << text;
        return Answer::Yes;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> openFile(const QString&, const QString&, const QString&) override {
        return openAnswer;
    }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&) override {
        return saveAnswer;
    }
    std::optional<QString> chooseFolder(const QString&, const QString&) override {
        return std::nullopt;
    }
    void beep() override {}
    bool startProgram(const QString&, const QStringList&, QString*) override { return false; }
    ProcessResult runProgram(const QString&, const QStringList&) override { return {}; }
    bool openViewer(Viewer, const QString&, QString*) override { return false; }
    QString programFolder() override { return workDir; }
    QString workFolder() override { return workDir; }
};

void waitForEvents(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

int studio(int argc, char** argv) {
    QApplication app(argc, argv);
    BenchHost h;
    h.workDir = QDir::tempPath();
    installHost(&h);
    Form2 window;
    window.show();
    waitForEvents(200);
    if (argc < 4) {
        std::printf("empty studio: peak memory %ld MiB\n", peakMiB());
        installHost(nullptr);
        return 0;
    }
    const QString in = QString::fromLocal8Bit(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    QFile::remove(out);
    auto* editor = window.findChild<QPlainTextEdit*>(QStringLiteral("RTF_Viewer"));
    auto* open = window.findChild<QPushButton*>(QStringLiteral("Bo_Open"));
    auto* save = window.findChild<QPushButton*>(QStringLiteral("Bo_Save"));
    window.findChild<QPushButton*>(QStringLiteral("Bo_Log"))->click();

    h.openAnswer = in;
    QElapsedTimer t;
    t.start();
    open->click();
    while (!save->isEnabled() && h.messages.isEmpty())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents(); // the first screen is laid out and drawn
    editor->viewport()->repaint();
    const double opened = seconds(t);
    if (!h.messages.isEmpty()) { // refused
        std::printf("not opened after %.3f s: %s\n", opened, qPrintable(h.messages.first()));
        installHost(nullptr);
        return 1;
    }
    const long peakAfterOpen = peakMiB();

    QTextCursor cursor(editor->document());
    cursor.insertText(QStringLiteral("a line typed at the top\n"));
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("X"));

    h.saveAnswer = out;
    QEventLoop saving;
    QObject::connect(window.findChild<TextSaver*>(), &TextSaver::finished, &saving,
                     &QEventLoop::quit);
    t.start();
    save->click();
    if (window.textSaveRunning()) saving.exec();
    const double saved = seconds(t);
    const long peak = peakMiB(); // before the check below reads both files

    const bool lf = argc >= 5 && std::strcmp(argv[4], "lf") == 0;
    const bool same = savedAsExpected(
        argv[2], argv[3], lf ? "a line typed at the top\n" : "a line typed at the top\r\n", "X");
    std::printf("open %.3f s, save %.3f s, output %s, peak memory %ld MiB (%ld MiB after the "
                "open)%s%s\n",
                opened, saved, same ? "as expected" : "WRONG", peak, peakAfterOpen,
                h.messages.isEmpty() ? "" : ", message: ",
                h.messages.isEmpty() ? "" : qPrintable(h.messages.first()));
    installHost(nullptr);
    return same ? 0 : 1;
}

int phases(int argc, char** argv) {
    QApplication app(argc, argv);
    QElapsedTimer t;
    t.start();
    const std::string bytes = readFile(argv[2]);
    std::printf("read %.3f s (%.1f MB)\n", seconds(t), static_cast<double>(bytes.size()) / 1e6);
    t.start();
    const text::TextDocument document = text::TextDocument::fromBytes(bytes);
    std::printf("document %.3f s (%zu lines), resident %ld MiB\n", seconds(t), document.lineCount(),
                residentMiB());
    QPlainTextEdit editor;
    editor.setLineWrapMode(QPlainTextEdit::NoWrap);
    editor.resize(800, 600);
    editor.show();
    t.start();
    showDocument(&editor, document);
    std::printf("editor filled %.3f s, resident %ld MiB\n", seconds(t), residentMiB());
    t.start();
    QApplication::processEvents();
    editor.viewport()->repaint();
    std::printf("first paint %.3f s, resident %ld MiB\n", seconds(t), residentMiB());
    QTextCursor cursor(editor.document());
    cursor.insertText(QStringLiteral("top\n"));
    t.start();
    const std::string lines = editorText(&editor);
    std::printf("editor read back %.3f s, resident %ld MiB\n", seconds(t), residentMiB());
    t.start();
    const text::Encoded encoded = document.save(lines);
    std::printf("matched and encoded %.3f s, resident %ld MiB\n", seconds(t), residentMiB());
    if (argc >= 4 && encoded.bytes) {
        t.start();
        const std::string& out = *encoded.bytes;
        const files::Status s = files::writeStreamed(argv[3], [&](const files::Sink& sink) {
            return sink(reinterpret_cast<const quillmere::Byte*>(out.data()), out.size());
        });
        std::printf("written %.3f s%s\n", seconds(t), s ? "" : " (failed)");
    }
    std::printf("peak memory %ld MiB\n", peakMiB());
    return encoded.bytes ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "make") == 0)
        return make(argv[2], std::atof(argv[3]), argc >= 5 ? argv[4] : "log");
    if (argc >= 2 && std::strcmp(argv[1], "studio") == 0) return studio(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "phases") == 0) return phases(argc, argv);
    std::fprintf(
        stderr,
        "usage: %s make FILE MB [log|line|nul] | studio [FILE OUT [lf]] | phases FILE [OUT]\n",
        argv[0]);
    return 2;
}
