// "Decompress Folder" of the front-end with the real pellwick: the folders
// come from the scripted host's folder dialog, the run goes on while the
// window keeps working, the bar reaches the end, Cancel leaves no partial
// file, and the summary lists the failures.
//
// (The QApplication comes from form1_test.cpp in the same executable.)

#include "implode_encoder.h"
#include "sample_data.h"
#include "studio_fixture.h"
#include "text/textfile.h"
#include "ui/folderrun.h"
#include "ui/form1.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include <functional>
#include <map>

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

using namespace quillmere;
using namespace quillmere::testsupport;
using Kind = HostCall::Kind;
namespace fs = std::filesystem;

namespace {

// Writes a file, making its folders first.
void put(const fs::path& path, const Bytes& bytes) {
    // Folders that exist already are no error, so several files can be put into the same one.
    fs::create_directories(path.parent_path());
    writeBytes(path, bytes);
}

QString binDir() {
    // The variable BIN_DIR has to name the folder with the built programs; when it is not set the
    // result is an empty string.
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("BIN_DIR"));
}

// Packs the bytes as an implode stream and wraps them in a container that also records the plain
// size. The result is what the decompressor decodes, and the tests cut it short to get a damaged
// file.
Bytes pk01(const Bytes& plain) {
    const auto stream =
        implode_test::Compress(plain, implode_test::LiteralMode::kBinary, 6, /*maxChain=*/4);
    return implode_test::MakeContainer(stream, static_cast<std::uint32_t>(plain.size()));
}

// Polls the condition and lets Qt handle events between the checks, so timers, process signals and
// repaints go on while a test waits. A condition that holds already returns true at once, before
// any event is handled. False means the time ran out.
bool waitFor(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Maps each file's path below root, with forward slashes on every platform, to its content, so a
// whole output folder can be compared at once. A missing root gives an empty map, and empty
// folders do not show up.
std::map<std::string, Bytes> tree(const fs::path& root) {
    std::map<std::string, Bytes> files;
    if (!fs::exists(root)) return files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[e.path().lexically_relative(root).generic_string()] = readBytes(e.path());
    return files;
}

// Keeps this process, and the decompressor it starts (which inherits the
// mask and sizes its pool by it), on one processor while it lives, so that a
// run takes about as long on a machine of many cores as on a small one.
class OneProcessor {
  public:
    OneProcessor() {
#ifdef _WIN32
        DWORD_PTR system = 0;
        if (GetProcessAffinityMask(GetCurrentProcess(), &old_, &system) && old_ != 0)
            pinned_ = SetProcessAffinityMask(GetCurrentProcess(), old_ & (~old_ + 1)) != 0;
#elif defined(__linux__)
        CPU_ZERO(&old_);
        if (sched_getaffinity(0, sizeof old_, &old_) != 0) return;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &old_)) continue;
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
            break;
        }
#endif
    }
    ~OneProcessor() {
        if (!pinned_) return;
#ifdef _WIN32
        SetProcessAffinityMask(GetCurrentProcess(), old_);
#elif defined(__linux__)
        sched_setaffinity(0, sizeof old_, &old_);
#endif
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

  private:
    bool pinned_ = false;
#ifdef _WIN32
    DWORD_PTR old_ = 0;
#elif defined(__linux__)
    cpu_set_t old_;
#endif
};

// The members are built in the order dir, host, window and destroyed in reverse. The host is given
// the path of dir, so dir has to come first, and the window is gone before the host that answers
// its dialogs.
class FolderDecompression : public ::testing::Test {
  protected:
    FolderDecompression() { window.show(); }

    // Looks the widget up by its object name. A wrong name records a failure but does not end the
    // test, and null is returned.
    template <class T = QWidget> T* find(QWidget* in, const char* name) {
        T* w = in->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // `answer`: the answer to a question the run will ask.
    FolderRun* startRun(const fs::path& in, const fs::path& out,
                        std::optional<Answer> answer = std::nullopt) {
        // The answers are queued before the click because the dialogs open while it is handled:
        // first the input folder, then the output folder, then the question if there is one. The
        // click returns while the run still goes on, so callers wait on isRunning.
        host.expectFolder(qs(in));
        host.expectFolder(qs(out));
        if (answer) host.expectMessage(*answer);
        find<QPushButton>(&window, "Bo_UncompressFolder")->click();
        return window.folderRun();
    }

    TempFolder dir;
    ScriptedHost host{binDir(), qs(dir.path())};
    Form1 window;
};

#ifndef _WIN32
// The decompressor escapes control characters and backslashes in the names
// it prints; the window shows the names themselves.
TEST_F(FolderDecompression, NamesWithControlCharactersAreShownAsTheyAre) {
    const Bytes text = implode_test::MakeText(5000, 5);
    Bytes cut = pk01(text);
    // A third of the container has a valid start but no end, so the file fails and its name has to
    // appear in the summary.
    cut.resize(cut.size() / 3);
    // The name holds a real tab, backslash and line feed, so escaping that is not undone, or
    // undone wrongly, would change the text looked for below.
    const std::string odd = "maps/tab\there\\back\nline.scn";
    put(dir / "in" / odd, cut);
    put(dir / "in/fine.tai", pk01(text));
    FolderRun* run = startRun(dir / "in", dir / "out");
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(waitFor([&] { return !run->isRunning(); }));
    waitFor([] { return true; });
    const QString summary = find<QPlainTextEdit>(run, "Te_Summary")->toPlainText();
    EXPECT_TRUE(summary.contains(QString::fromStdString(odd) + ": damaged or cut short"))
        << summary.toStdString();
    // The text searched for is a backslash followed by x09, the escaped form of the tab.
    EXPECT_FALSE(summary.contains("\\x09")) << summary.toStdString();
}
#endif

TEST_F(FolderDecompression, TheBarReachesTheEndAndTheSummaryListsTheFailures) {
    ASSERT_EQ(shown(find<QPushButton>(&window, "Bo_UncompressFolder")), "Decompress Folder");
    const Bytes text = implode_test::MakeText(50000, 5);
    const Bytes binary = implode_test::MakeBinary(20000, 6);
    put(dir / "in/units/archer.tai", pk01(text));
    put(dir / "in/textures/grass.sst", pk01(binary));
    put(dir / "in/notes.txt", Bytes{'p', 'l', 'a', 'i', 'n'});
    Bytes cut = pk01(text);
    cut.resize(cut.size() / 3);
    put(dir / "in/maps/cut.scn", cut);

    FolderRun* run = startRun(dir / "in", dir / "out folder");
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->isVisible());
    ASSERT_TRUE(waitFor([&] { return !run->isRunning(); }));
    waitFor([] { return true; });

    auto* bar = find<QProgressBar>(run, "ProgressBar1");
    EXPECT_EQ(bar->maximum(), 4);
    EXPECT_EQ(bar->value(), 4);
    const QString summary = find<QPlainTextEdit>(run, "Te_Summary")->toPlainText();
    EXPECT_TRUE(summary.contains("Decoded 2, copied 1, skipped 0, failed 1 of 4 files"))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("maps/cut.scn: damaged or cut short")) << summary.toStdString();
    EXPECT_TRUE(find<QLabel>(run, "Label_Status")->text().startsWith("Finished with 1 failed"));
    const std::map<std::string, Bytes> expected = {{"units/archer.tai", text},
                                                   {"textures/grass.sst", binary},
                                                   {"notes.txt", Bytes{'p', 'l', 'a', 'i', 'n'}}};
    EXPECT_EQ(tree(dir / "out folder"), expected);
    EXPECT_TRUE(find<QPushButton>(run, "Command1")->isEnabled());
    EXPECT_FALSE(find<QPushButton>(run, "Bo_Cancel")->isEnabled());
    EXPECT_TRUE(host.messages().empty());
}

TEST_F(FolderDecompression, ExistingOutputsAreReplacedOnlyAfterTheUserAgrees) {
    const Bytes text = implode_test::MakeText(3000, 8);
    put(dir / "in/a.tai", pk01(text));
    put(dir / "out/a.tai", Bytes{'o', 'l', 'd'});

    FolderRun* run = startRun(dir / "in", dir / "out", Answer::No);
    // The question may still be open when the run is looked at, so the wait also asks that every
    // scripted answer has been used.
    ASSERT_TRUE(waitFor([&] { return !run->isRunning() && host.scriptDone(); }));
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_TRUE(host.messages()[0].text.startsWith("Some output files exist already"));
    EXPECT_EQ(readBytes(dir / "out/a.tai"), (Bytes{'o', 'l', 'd'}));

    // The first round's calls are dropped, so that scriptDone below speaks of the second round's
    // dialogs and its question.
    host.clear();
    run = startRun(dir / "in", dir / "out", Answer::Yes);
    // The status text is part of the condition because a run that is not running may also be one
    // that has not got past the question yet.
    ASSERT_TRUE(waitFor([&] {
        return host.scriptDone() && !run->isRunning() &&
               find<QLabel>(run, "Label_Status")->text().startsWith("Finished");
    }));
    EXPECT_EQ(readBytes(dir / "out/a.tai"), text);
}

// Outputs that exist (a run cancelled before): Cancel writes nothing and
// the bar counts the whole folder; Skip existing decodes only the missing
// files; the summary counts what this run put on the disk.
TEST_F(FolderDecompression, ExistingOutputsCanBeSkippedSoOnlyTheMissingFilesAreDecoded) {
    const Bytes a = implode_test::MakeText(3000, 8), b = implode_test::MakeText(5000, 9);
    put(dir / "in/a.tai", pk01(a));
    put(dir / "in/sub/b.tai", pk01(b));
    put(dir / "in/c.txt", Bytes{'c'});
    put(dir / "out/a.tai", Bytes{'o', 'l', 'd'});

    FolderRun* run = startRun(dir / "in", dir / "out", Answer::Cancel);
    ASSERT_TRUE(waitFor([&] { return !run->isRunning() && host.scriptDone(); }));
    waitFor([] { return true; }, 50);
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].buttons, Buttons::ReplaceSkipCancel);
    EXPECT_EQ(host.messages()[0].text,
              "Some output files exist already (1 output file exists (" +
                  qs(dir / "out" / "a.tai") +
                  ")).\r\nReplace them, or skip them and decompress only the missing files?");
    auto* bar = find<QProgressBar>(run, "ProgressBar1");
    EXPECT_EQ(bar->text(), "0 / 3 files");
    EXPECT_EQ(tree(dir / "out").size(), 1u) << "Cancel wrote something";

    host.clear();
    run = startRun(dir / "in", dir / "out", Answer::No); // Skip existing
    ASSERT_TRUE(waitFor([&] {
        return host.scriptDone() && !run->isRunning() &&
               find<QLabel>(run, "Label_Status")->text().startsWith("Finished");
    }));
    const std::map<std::string, Bytes> expected = {
        {"a.tai", Bytes{'o', 'l', 'd'}}, {"sub/b.tai", b}, {"c.txt", Bytes{'c'}}};
    EXPECT_EQ(tree(dir / "out"), expected);
    bar = find<QProgressBar>(run, "ProgressBar1");
    EXPECT_EQ(bar->value(), 3);
    EXPECT_EQ(bar->maximum(), 3);
    const QString summary = find<QPlainTextEdit>(run, "Te_Summary")->toPlainText();
    EXPECT_TRUE(summary.startsWith(
        QStringLiteral("Decoded 1, copied 1, skipped 1, failed 0 of 3 "
                       "files; %1 bytes on the disk")
            .arg(QString::fromStdString(quillmere::text::groupedNumber(b.size() + 1)))))
        << summary.toStdString();
}

// A decoded file of another size than its container states is a failure
// naming both sizes, not "Decoded".
TEST_F(FolderDecompression, ADecodedFileOfTheWrongSizeIsCountedFailed) {
    const Bytes text = implode_test::MakeText(4000, 3);
    Bytes packed = pk01(text);
    const std::uint32_t stated = static_cast<std::uint32_t>(text.size()) + 1;
    for (int i = 0; i < 4; ++i)
        packed[4 + i] = static_cast<Byte>(stated >> (8 * i));
    put(dir / "in/maps/short.scn", packed);
    put(dir / "in/fine.tai", pk01(text));
    FolderRun* run = startRun(dir / "in", dir / "out");
    ASSERT_TRUE(waitFor([&] { return !run->isRunning(); }));
    waitFor([] { return true; }, 50);
    const QString summary = find<QPlainTextEdit>(run, "Te_Summary")->toPlainText();
    EXPECT_TRUE(summary.startsWith("Decoded 1, copied 0, skipped 0, failed 1 of 2 files"))
        << summary.toStdString();
    const QString sizes =
        QStringLiteral("maps/short.scn: not whole: %1 bytes were written, but "
                       "the compressed file states %2")
            .arg(QString::fromStdString(quillmere::text::groupedNumber(text.size())),
                 QString::fromStdString(quillmere::text::groupedNumber(stated)));
    EXPECT_TRUE(summary.contains(sizes)) << summary.toStdString();
    EXPECT_TRUE(find<QLabel>(run, "Label_Status")->text().startsWith("Finished with 1 failed"));
}

TEST_F(FolderDecompression, CancelStopsTheRunAndLeavesOnlyWholeFiles) {
    // Enough work that the run is still going when the window has seen the
    // first file done: the window and the decompressor share one processor,
    // and on a busy machine the window may see nothing for a while. The
    // inputs are links to one file, so only the outputs take room.
    const Bytes plain = implode_test::MakeMixed(std::size_t{3} << 20, 11);
    const Bytes packed = pk01(plain);
    constexpr std::size_t kFiles = 400;
    const fs::path first = dir / "in" / "part0" / "file0.dat";
    put(first, packed);
    for (std::size_t i = 1; i < kFiles; ++i) {
        const fs::path name =
            dir / "in" / ("part" + std::to_string(i / 10)) / ("file" + std::to_string(i) + ".dat");
        fs::create_directories(name.parent_path());
        std::error_code linkError;
        fs::create_hard_link(first, name, linkError);
        if (linkError) put(name, packed);
    }

    const OneProcessor pinned;
    FolderRun* run = startRun(dir / "in", dir / "out");
    auto* bar = find<QProgressBar>(run, "ProgressBar1");
    ASSERT_TRUE(waitFor([&] { return bar->value() >= 1 || !run->isRunning(); }));
    ASSERT_TRUE(run->isRunning()) << "the run ended before Cancel could be tried";
    find<QPushButton>(run, "Bo_Cancel")->click();
    // The window does not wait for the decompressor; it stops on its own.
    EXPECT_FALSE(find<QPushButton>(run, "Bo_Cancel")->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !run->isRunning(); }, 20000));
    waitFor([] { return true; }, 50);

    // Stopped by the request, not killed after the wait.
    EXPECT_TRUE(find<QLabel>(run, "Label_Status")
                    ->text()
                    .startsWith("Cancelled. The files finished before stay"))
        << find<QLabel>(run, "Label_Status")->text().toStdString();
    const auto written = tree(dir / "out");
    EXPECT_GE(written.size(), 1u);
    EXPECT_LT(written.size(), kFiles) << "Cancel did not stop the run";
    for (const auto& [name, bytes] : written) {
        EXPECT_EQ(name.find("pellwick-part"), std::string::npos) << name << " was left behind";
        EXPECT_TRUE(bytes == plain) << name << " is not whole";
    }
    EXPECT_TRUE(host.messages().empty());
}

TEST_F(FolderDecompression, CancelledFolderDialogsStartNothing) {
    // Cancelling the first dialog must keep the second from opening, so one answer is queued for
    // the first click and two for the second. Together that makes the three folder calls counted
    // at the end.
    host.expectFolder(std::nullopt);
    find<QPushButton>(&window, "Bo_UncompressFolder")->click();
    host.expectFolder(qs(dir.path()));
    host.expectFolder(std::nullopt);
    find<QPushButton>(&window, "Bo_UncompressFolder")->click();
    EXPECT_EQ(window.folderRun(), nullptr);
    EXPECT_EQ(host.of(Kind::Folder).size(), 3u);
}

} // namespace
