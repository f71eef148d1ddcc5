// The decompressor front-end with the real pellwick built by the project;
// viewers are recorded by the test host instead of being started.

#include "qt_app.h"
#include "studio_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace quillmere;
using namespace quillmere::testsupport;
using Kind = HostCall::Kind;

// Drives the decompressor window through its own buttons and checks what reaches the user, the
// disk and the decompressor. A typical test packs bytes with container(), queues the dialog
// answers in the scripted host, clicks, and then compares the host's recorded calls, the status
// line and the output file. Answers must be queued before the click, because the dialogs are
// answered from that script while the click is being handled. FrontEnd owns the window directly;
// SlowFrontEnd puts a pause in front of pellwick so that a test can act while the window waits.
// The remaining tests cover an absent pellwick, the window as the studio opens it, and runAndWait
// by itself.
QUILLMERE_QT_APP();

namespace {

// A container holding `plain` as a binary-mode implode stream of literals only,
// ended by the end marker; `cutShort` drops the end marker and the last
// literal's final byte.
Bytes container(const Bytes& plain, bool cutShort = false) {
    // Layout: bytes 0 to 3 hold the signature, 4 to 7 the unpacked size, 8 to 11 filler, and the
    // stream starts at byte 12. A later test patches bytes 4 and 5 to state another size, so
    // moving the size field means changing that test too.
    Bytes out = {'P', 'K', '0', '1'};
    const auto size = static_cast<std::uint32_t>(plain.size());
    // The size goes out low byte first whatever the machine's own byte order: 9000 is 0x2328 and
    // becomes 28 23 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<Byte>(size >> (8 * i)));
    append(out, {0x5A, 0x5A, 0x5A, 0x5A}); // not used
    append(out, {0, 6});                   // binary mode, 4096-byte window
    std::uint32_t buffer = 0;
    int bits = 0;
    // Packs bits from the low end of each byte upwards, and takes the low bit of `value` first. A
    // byte goes out once eight bits are gathered, so up to seven bits can still be waiting in
    // `buffer` after a call; whoever ends the stream has to deal with them.
    auto put = [&](std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            buffer |= ((value >> i) & 1u) << bits;
            if (++bits == 8) {
                out.push_back(static_cast<Byte>(buffer));
                buffer = 0;
                bits = 0;
            }
        }
    };
    // A literal costs nine bits, so literals drift across byte boundaries. A single byte 7 gives
    // the bits 0,1,1,1,0,0,0,0 and then 0: the first stream byte is 0x0E and one zero bit waits
    // for the next.
    for (Byte b : plain) {
        put(0, 1); // a literal
        put(b, 8);
    }
    // Bits still waiting are discarded here as well. For 500 bytes the literals take 4500 bits,
    // which is 562 full bytes and 4 waiting bits; after the pop 561 bytes remain, enough for 498
    // whole literals and 6 bits of the next.
    if (cutShort) {
        out.pop_back();
        return out;
    }
    put(1, 1);    // a repetition ...
    put(0, 7);    // ... of length symbol 15 (code 0000000) ...
    put(0xFF, 8); // ... with all extra bits set: the end marker
    // Writes the last, partly filled byte with zeros in its unused high bits. Ten literals and the
    // 16-bit end marker make 106 bits, so 13 full bytes and this one.
    if (bits) out.push_back(static_cast<Byte>(buffer));
    return out;
}

// A repeatable pattern: the same n gives the same bytes, so a test can call this again for its
// expected value. The step 31 is odd, so 256 bytes in a row hold each byte value once (7, 38, 69
// and so on, with 255 at i = 8 and 30 at i = 9). Lost, doubled or shifted bytes therefore show up
// in a comparison.
Bytes someBytes(int n) {
    Bytes b;
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<Byte>(i * 31 + 7));
    return b;
}

// The programs' folder as the program finds its own: whole, with its drive on
// Windows, in the system's separators.
QString binDir() {
    // The result is compared as text with the program path the window hands to the host, so a
    // relative BIN_DIR has to be made absolute and the separators have to match exactly.
    return QDir::toNativeSeparators(
        QFileInfo(QProcessEnvironment::systemEnvironment().value(QStringLiteral("BIN_DIR")))
            .absoluteFilePath());
}

} // namespace

// Fixture with one visible front-end window and a scripted host whose program folder is the real
// one, so Decompress runs the pellwick found there.
class FrontEnd : public ::testing::Test {
  protected:
    FrontEnd() { window.show(); }

    // Records an absent widget as a failure under its name. EXPECT is used because gtest's fatal
    // ASSERT macros need a function returning void, and this one has to return the pointer.
    template <class T = QWidget> T* find(const char* name) {
        T* w = window.findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void click(const char* name) { find<QPushButton>(name)->click(); }
    // Picks both files as a user would. Each answer is queued just before its own click, since
    // QPushButton::click() runs the connected code before it returns.
    void choose(const std::filesystem::path& in, const std::filesystem::path& out) {
        host.expectOpenFile(qs(in));
        click("Bo_ssainput");
        host.expectSaveFile(qs(out));
        click("Bo_output");
    }
    // Built from the same binDir() that the host is given, so that it can be compared with the
    // text of the recorded Run call.
    std::filesystem::path pellwick() const {
        return std::filesystem::path(binDir().toStdString()) /
               executableName("pellwick").toStdString();
    }

    // The order of these members matters: `host` needs the path of `dir` for its construction, and
    // `window` is built last and destroyed first, while the host and the folder still exist.
    TempFolder dir;
    ScriptedHost host{binDir(), qs(dir.path())};
    Form1 window;
};

// The hints "Input file" and "Output file" are read through text(), so they are the fields' actual
// contents and not Qt's placeholder property. CloseAndReopenStartsAfresh relies on the same two
// strings to recognise a new window.
TEST_F(FrontEnd, StartsWithItsPlaceholdersAndTexts) {
    EXPECT_EQ(window.windowTitle(), "PK01 Uncompresser");
    EXPECT_EQ(find<QLineEdit>("Te_Input")->text(), "Input file");
    EXPECT_EQ(find<QLineEdit>("Te_Output")->text(), "Output file");
    EXPECT_TRUE(find<QLineEdit>("Te_Input")->isReadOnly());
    EXPECT_EQ(find<QLabel>("Label3")->text(), "PK01 decompressing utility");
    EXPECT_TRUE(
        find<QLabel>("Label1")->text().startsWith("The input file is the file that is compressed"));
    EXPECT_TRUE(find<QLabel>("Label2")->text().endsWith(
        "It has to be of the same file format as the initial one."));
    for (const char* name : {"Bo_ssainput", "Bo_output"})
        EXPECT_EQ(shown(find<QPushButton>(name)), "Browse");
    EXPECT_EQ(shown(find<QPushButton>("Bo_Uncompress")), "Decompress");
    EXPECT_EQ(shown(find<QPushButton>("Command1")), "Close");
}

TEST_F(FrontEnd, BrowseUsesTheTenEntryFilterAndACancelKeepsTheChoice) {
    // Ten pairs of description and pattern, with "|" both inside and between the pairs. The open
    // and the save dialog must pass this very string, so a change to one entry has to reach both.
    const QString filter =
        QStringLiteral("TGA files (*.tga)|*.tga|MP3's (*.mp3)|*.mp3|Scenarios (*.scn)|*.scn|Log "
                       "files (*.log)|*.log|"
                       "Civilizations (*.civ)|*.civ|Models (*.cem)|*.cem|Textures "
                       "(*.sst)|*.sst|TAI file (*.tai)|*.tai|"
                       "Database files (*.dat)|*.dat|Sounds (*.wav)|*.wav");
    choose(dir / "a.wav", dir / "b.wav");
    // An empty optional stands for a cancelled dialog. The two fields must still show the first
    // pair afterwards, although four dialogs were shown in total.
    host.expectOpenFile(std::nullopt);
    click("Bo_ssainput");
    host.expectSaveFile(std::nullopt);
    click("Bo_output");
    EXPECT_EQ(find<QLineEdit>("Te_Input")->text(), qs(dir / "a.wav"));
    EXPECT_EQ(find<QLineEdit>("Te_Output")->text(), qs(dir / "b.wav"));
    ASSERT_EQ(host.calls.size(), 4u);
    for (const auto& c : host.calls)
        EXPECT_EQ(c.text, filter);
    EXPECT_EQ(host.calls[0].kind, Kind::OpenFile);
    EXPECT_EQ(host.calls[1].kind, Kind::SaveFile);
}

TEST_F(FrontEnd, MissingChoiceOrPlainInputStartsNothing) {
    writeBytes(dir / "archer.tai", Bytes{'a', 'i'});
    // At first just the input is chosen, so the missing output is reported before the content of
    // the input matters. The second half adds the output and gets as far as the signature check.
    host.expectOpenFile(qs(dir / "archer.tai"));
    click("Bo_ssainput");
    host.expectMessage();
    click("Bo_Uncompress");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, "You need to set an input file and an output file");
    EXPECT_EQ(host.messages()[0].title, "Error !");
    EXPECT_EQ(host.messages()[0].icon, Icon::Critical);

    // clear() empties the host's record so that the next count starts from zero. The window keeps
    // its state: archer.tai is still the chosen input, so just the output has to be picked.
    host.clear();
    host.expectSaveFile(qs(dir / "out.tai"));
    click("Bo_output");
    host.expectMessage();
    click("Bo_Uncompress");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, "File is not compressed !");
    EXPECT_TRUE(host.messages()[0].title.isEmpty()) << "the program title";
    EXPECT_EQ(host.messages()[0].icon, Icon::None);
    EXPECT_EQ(host.messages()[0].buttons, Buttons::Ok);
    EXPECT_TRUE(host.of(Kind::Run).empty());
    EXPECT_TRUE(host.of(Kind::Viewer).empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "out.tai"));
}

TEST_F(FrontEnd, DecompressesThroughPellwickWithPathsArrivingWhole) {
    ASSERT_TRUE(std::filesystem::exists(pellwick())) << "pellwick is built beside quillmere";
    // 9000 bytes are two full 4096-byte windows and 808 bytes more, so the decoder has to carry on
    // correctly past the end of its window twice.
    const Bytes plain = someBytes(9000); // more than one window of output
#ifdef _WIN32
    // Windows names cannot hold double quotes; these characters mean something to its shells.
    const auto folder = dir / "with space & 'quotes' 100%";
    std::filesystem::create_directories(folder);
    const auto in = folder / "big ^map^ data.dat";
#else
    const auto folder = dir / "with space \"and quotes\"";
    std::filesystem::create_directories(folder);
    const auto in = folder / "big \"map\" data.dat";
#endif
    const auto out = folder / "plain 'copy'.dat";
    writeBytes(in, container(plain));
    choose(in, out);
    click("Bo_Uncompress");
    EXPECT_TRUE(readBytes(out) == plain);
    ASSERT_EQ(host.of(Kind::Run).size(), 1u);
    EXPECT_EQ(host.of(Kind::Run)[0].text, qs(pellwick()));
    // The two paths must arrive as two separate arguments, unquoted and unsplit, in the order
    // input, output. The spaces and quotes in the names would break a command line glued together
    // as one string.
    EXPECT_EQ(host.of(Kind::Run)[0].arguments, QStringList({qs(in), qs(out)}));
    EXPECT_TRUE(host.of(Kind::Viewer).empty()) << "no viewer for a .dat file";
    EXPECT_TRUE(host.messages().empty());
    EXPECT_EQ(find<QLabel>("statusLine")->text(),
              "Decompressed: " + qs(out) + " written (9000 bytes).");

    // The fields keep the pair, so it can be decompressed again.
    std::filesystem::remove(out);
    click("Bo_Uncompress");
    EXPECT_TRUE(readBytes(out) == plain);
}

TEST_F(FrontEnd, ViewersFollowTheInputName) {
    ASSERT_TRUE(std::filesystem::exists(pellwick()));
    struct Case {
        const char* input;
        std::vector<Viewer> viewers;
    };
    // The cases pin how names are matched: letter case is ignored, and an extension counts
    // anywhere in the name. So both.wav.mp3 matches twice and opens the player twice,
    // archer.tai.bak still opens the text editor, and .sst opens nothing.
    const Case cases[] = {
        {"SOUND.WAV", {Viewer::MediaPlayer}},
        {"theme.Mp3", {Viewer::MediaPlayer}},
        {"both.wav.mp3", {Viewer::MediaPlayer, Viewer::MediaPlayer}},
        {"archer.tai.bak", {Viewer::TextEditor}},
        {"banner.sst", {}},
    };
    const Bytes plain = someBytes(300);
    for (const auto& c : cases) {
        // Counts below are per case, so the record of the case before has to go. The output names
        // differ as well, which keeps the replace question out of the loop.
        host.clear();
        const auto in = dir / c.input;
        const auto out = dir / (std::string("out-") + c.input);
        writeBytes(in, container(plain));
        choose(in, out);
        click("Bo_Uncompress");
        const auto viewers = host.of(Kind::Viewer);
        ASSERT_EQ(viewers.size(), c.viewers.size()) << c.input;
        for (std::size_t i = 0; i < viewers.size(); ++i) {
            EXPECT_EQ(viewers[i].viewer, c.viewers[i]) << c.input;
            EXPECT_EQ(viewers[i].text, qs(out)) << c.input;
            // The host notes whether the file was there at the moment the viewer was asked for.
            // Starting a viewer before pellwick has written its output would fail here.
            EXPECT_TRUE(viewers[i].fileExisted) << "started after pellwick ended: " << c.input;
        }
        EXPECT_TRUE(readBytes(out) == plain) << c.input;
    }
}

TEST_F(FrontEnd, AFailedDecompressionIsShownAndStartsNoViewer) {
    ASSERT_TRUE(std::filesystem::exists(pellwick()));
    const auto in = dir / "cut.wav";
    // The container has a valid signature and size, so the failure comes from the stream itself,
    // which stops inside a literal and has no end marker.
    writeBytes(in, container(someBytes(500), true));
    choose(in, dir / "cut-out.wav");
    host.expectMessage();
    click("Bo_Uncompress");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].icon, Icon::Warning);
    // pellwick's own error line, as it prints it when run by hand.
    QProcess byHand;
    // Taking the expected wording from a run by hand keeps this test independent of pellwick's
    // exact text. It writes to another output name so that cut-out.wav stays as the window's own
    // run left it.
    byHand.start(qs(pellwick()), {qs(in), qs(dir / "by-hand.wav")});
    ASSERT_TRUE(byHand.waitForFinished(30000));
    EXPECT_NE(byHand.exitCode(), 0);
    const QString line = QString::fromLocal8Bit(byHand.readAllStandardError()).trimmed();
    ASSERT_FALSE(line.isEmpty());
    QString expected = "The file could not be decompressed:\r\n" + line;
    // What pellwick wrote before it stopped is named.
    ASSERT_TRUE(std::filesystem::exists(dir / "cut-out.wav"));
    // The byte count is read from disk because it depends on how much pellwick writes before it
    // gives up, which this test does not fix.
    expected += QStringLiteral("\r\nA partial output was left: %1 (%2 bytes).")
                    .arg(qs(dir / "cut-out.wav"))
                    .arg(std::filesystem::file_size(dir / "cut-out.wav"));
    EXPECT_EQ(host.messages()[0].text, expected);
    EXPECT_EQ(find<QLabel>("statusLine")->text(), "Decompression failed.");
    EXPECT_TRUE(host.of(Kind::Viewer).empty());
}

// A stream that ends cleanly one byte short of the size its header states
// (as a damaged one can) is a failure naming both sizes; no viewer opens it.
TEST_F(FrontEnd, ADecodedSizeOtherThanTheHeaderStatesIsAFailure) {
    ASSERT_TRUE(std::filesystem::exists(pellwick()));
    Bytes packed = container(someBytes(500));
    // 501 is 0x01F5, so byte 4 becomes F5 and byte 5 becomes 01. The true size 500 is 0x01F4, so
    // in effect a single bit of the header changes while the stream stays whole up to its end
    // marker.
    packed[4] = static_cast<Byte>(501 & 0xFF); // 501 stated, 500 in the stream
    packed[5] = static_cast<Byte>(501 >> 8);
    const auto in = dir / "short.tai";
    const auto out = dir / "short-out.tai";
    writeBytes(in, packed);
    choose(in, out);
    host.expectMessage();
    click("Bo_Uncompress");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].icon, Icon::Warning);
    EXPECT_EQ(host.messages()[0].text,
              "The file was not decompressed whole: 500 bytes were written, but the compressed "
              "file states 501.\r\nWhat was decoded is kept in " +
                  qs(out) + ".");
    EXPECT_EQ(find<QLabel>("statusLine")->text(),
              "Decompression failed: 500 bytes were written, but the compressed file states 501.");
    // All 500 decoded bytes are kept although the result counts as a failure; the message tells
    // the user where they are.
    EXPECT_TRUE(readBytes(out) == someBytes(500));
    EXPECT_TRUE(host.of(Kind::Viewer).empty());
}

TEST_F(FrontEnd, OutputOverInputIsRefused) {
    const auto in = dir / "x.wav";
    writeBytes(in, container(someBytes(10)));
    // The same path is given to both dialogs. The refusal must come before pellwick starts, since
    // opening the output for writing could destroy the input; the packed bytes are compared
    // afterwards to prove they are untouched.
    choose(in, in);
    host.expectMessage();
    click("Bo_Uncompress");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, "The output file must not be the input file.");
    EXPECT_TRUE(readBytes(in) == container(someBytes(10)));
    EXPECT_TRUE(host.of(Kind::Run).empty());
}

TEST_F(FrontEnd, AnExistingOutputIsReplacedOnlyAfterAYes) {
    ASSERT_TRUE(std::filesystem::exists(pellwick()));
    const auto in = dir / "in.dat";
    const auto out = dir / "out.dat";
    writeBytes(in, container(someBytes(10)));
    const Bytes mine = {'m', 'i', 'n', 'e'};
    writeBytes(out, mine);
    choose(in, out);
    // A No must stop the work before pellwick runs, which is why both the absence of a Run call
    // and the old content are checked. The second half needs no new choose(), because the window
    // keeps the pair.
    host.expectMessage(Answer::No);
    click("Bo_Uncompress");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, qs(out) + " already exists. Replace it?");
    EXPECT_EQ(host.messages()[0].buttons, Buttons::YesNo);
    EXPECT_TRUE(host.of(Kind::Run).empty());
    EXPECT_EQ(readBytes(out), mine);

    host.clear();
    host.expectMessage(Answer::Yes);
    click("Bo_Uncompress");
    EXPECT_EQ(host.of(Kind::Run).size(), 1u);
    EXPECT_TRUE(readBytes(out) == someBytes(10));
}

#ifndef _WIN32
// A decompressor that takes a second: the real pellwick behind a pause, in
// a program folder of its own.
class SlowFrontEnd : public ::testing::Test {
  protected:
    // `host` already names the program folder before it exists; the folder and the script just
    // have to be there before Decompress is clicked. The stream object is a temporary, so the
    // script is flushed and closed at the end of that statement, before its permissions change and
    // long before it is run.
    SlowFrontEnd() {
        std::filesystem::create_directories(dir / "program");
        const auto script = dir / "program" / "pellwick";
        // `exec` replaces the shell with pellwick, so the process being waited for ends with
        // pellwick's own exit code. "$@" in double quotes passes the paths on unsplit.
        std::ofstream(script) << "#!/bin/sh\nsleep 1\nexec '" << binDir().toStdString()
                              << "/pellwick\' \"$@\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // Runs before the members are destroyed, so the window goes while the host is still there. If
    // the window has already deleted itself the QPointer is null, and deleting null does nothing.
    ~SlowFrontEnd() override { delete window; }

    QPushButton* button(const char* name) {
        return window->findChild<QPushButton*>(QLatin1String(name));
    }
    void choose(const std::filesystem::path& in, const std::filesystem::path& out) {
        host.expectOpenFile(qs(in));
        button("Bo_ssainput")->click();
        host.expectSaveFile(qs(out));
        button("Bo_output")->click();
    }

    TempFolder dir;
    ScriptedHost host{qs(dir / "program"), qs(dir.path())};
    // A QPointer turns null when the window is deleted, which is how the tests tell a closed and
    // discarded window from an open one.
    QPointer<Form1> window = new Form1;
};

TEST_F(SlowFrontEnd, ClicksAndKeysWhileWaitingAreDroppedNotReplayed) {
    const auto in = dir / "song.wav";
    const auto out = dir / "song-out.wav";
    writeBytes(in, container(someBytes(700)));
    choose(in, out);
    bool tried = false;
    // The timer fires from the events the window handles while it waits, about 300 ms into the
    // script's one-second sleep. The events go through QTest because click() would call the button
    // directly and bypass the event handling under test.
    QTimer::singleShot(300, [&] {
        // The user clicks Decompress again, presses Space on it and clicks Close.
        QTest::mouseClick(button("Bo_Uncompress"), Qt::LeftButton);
        QTest::keyClick(button("Bo_Uncompress"), Qt::Key_Space);
        QTest::mouseClick(button("Command1"), Qt::LeftButton);
        tried = true;
    });
    QTest::mouseClick(button("Bo_Uncompress"), Qt::LeftButton);
    ASSERT_TRUE(tried) << "the clicks came while pellwick ran";
    // Gives input that was merely postponed a chance to act. Deferred deletions have to be sent
    // explicitly, since processEvents() does not carry them out here; without that line a wrongly
    // accepted Close could pass unseen.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window.isNull()) << "the Close click was dropped";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(host.of(Kind::Run).size(), 1u) << "pellwick ran once";
    EXPECT_EQ(host.of(Kind::Viewer).size(), 1u) << "the media player opened once";
    EXPECT_TRUE(host.messages().empty());
    EXPECT_EQ(window->findChild<QLabel*>("statusLine")->text(),
              "Decompressed: " + qs(out) + " written (700 bytes).");
    EXPECT_TRUE(readBytes(out) == someBytes(700));
}

TEST_F(SlowFrontEnd, CloseWhileWaitingAsksNothingAndActsAfterPellwickEnded) {
    const auto in = dir / "song.wav";
    const auto out = dir / "song-out.wav";
    writeBytes(in, container(someBytes(700)));
    choose(in, out);
    bool stillOpen = false;
    QTimer::singleShot(300, [&] {
        window->close(); // the window's own close button
        // `window` is tested first because the close could have deleted it, and the other two
        // calls need a live object.
        stillOpen = window && window->isVisible() && window->isWaiting();
    });
    // Returns once the wait is over, so `stillOpen` has been set by then. The input is a .wav,
    // which would open the media player after a normal run; here the pending close must suppress
    // it.
    QTest::mouseClick(button("Bo_Uncompress"), Qt::LeftButton);
    EXPECT_TRUE(stillOpen) << "the close waited for pellwick";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "closed once pellwick had ended";
    EXPECT_TRUE(host.messages().empty()) << "nothing was asked";
    EXPECT_TRUE(host.of(Kind::Viewer).empty());
    EXPECT_TRUE(readBytes(out) == someBytes(700)) << "pellwick finished its work";
}
#endif

TEST(FrontEndAlone, MissingPellwickIsNamed) {
    TempFolder dir;
    // The folder dir / "program" is never created, so no pellwick can be found there. The message
    // must contain the full path that was tried, and no Run call may be recorded.
    ScriptedHost host(qs(dir / "program"), qs(dir.path()));
    Form1 window;
    const auto in = dir / "x.wav";
    writeBytes(in, container(someBytes(10)));
    host.expectOpenFile(qs(in));
    window.findChild<QPushButton*>("Bo_ssainput")->click();
    host.expectSaveFile(qs(dir / "y.wav"));
    window.findChild<QPushButton*>("Bo_output")->click();
    host.expectMessage();
    window.findChild<QPushButton*>("Bo_Uncompress")->click();
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_TRUE(host.messages()[0].text.contains(
        qs(dir / "program" / executableName("pellwick").toStdString())));
    EXPECT_TRUE(host.of(Kind::Run).empty());
    EXPECT_TRUE(host.of(Kind::Viewer).empty());
}

// Adds nothing to StudioTest; it gives the front-end tests that start from the studio window a
// suite of their own.
class FrontEndFromStudio : public StudioTest {};

TEST_F(FrontEndFromStudio, CloseAndReopenStartsAfresh) {
    click("Bo_PK01");
    Form1* first = window->decompressorWindow();
    ASSERT_NE(first, nullptr);
    host.expectOpenFile(qs(dir / "a.wav"));
    first->findChild<QPushButton*>("Bo_ssainput")->click();
    EXPECT_EQ(first->findChild<QLineEdit*>("Te_Input")->text(), qs(dir / "a.wav"));
    // Close leads to a deferred deletion, so the pending event has to be sent before the studio
    // can report a null window. `first` must not be used after that.
    first->findChild<QPushButton*>("Command1")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->decompressorWindow(), nullptr) << "discarded on Close";
    click("Bo_PK01");
    Form1* second = window->decompressorWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->findChild<QLineEdit*>("Te_Input")->text(), "Input file");
    EXPECT_EQ(second->findChild<QLineEdit*>("Te_Output")->text(), "Output file");
}

// Paths that come back from a dialog with "/" (as Qt's own dialogs give
// them on Windows) are shown in the fields, given to pellwick and to the
// text editor with the system's separators.
TEST_F(FrontEnd, PathsAreShownAndPassedWithTheSystemsSeparators) {
    ASSERT_TRUE(std::filesystem::exists(pellwick()));
    const auto in = dir / "archer.tai";
    const auto out = dir / "archer decoded.tai";
    writeBytes(in, container(someBytes(200)));
    // On Windows the two conversions differ, so the dialog returns "/" and the window must turn it
    // back. Elsewhere both leave the path unchanged, and the test checks just the plain passage of
    // names.
    const QString nativeIn = QDir::toNativeSeparators(qs(in));
    const QString nativeOut = QDir::toNativeSeparators(qs(out));
    host.expectOpenFile(QDir::fromNativeSeparators(qs(in)));
    click("Bo_ssainput");
    host.expectSaveFile(QDir::fromNativeSeparators(qs(out)));
    click("Bo_output");
    EXPECT_EQ(find<QLineEdit>("Te_Input")->text(), nativeIn);
    EXPECT_EQ(find<QLineEdit>("Te_Output")->text(), nativeOut);
    click("Bo_Uncompress");
    ASSERT_EQ(host.of(Kind::Run).size(), 1u);
    EXPECT_EQ(host.of(Kind::Run)[0].arguments, QStringList({nativeIn, nativeOut}));
    ASSERT_EQ(host.of(Kind::Viewer).size(), 1u);
    EXPECT_EQ(host.of(Kind::Viewer)[0].text, nativeOut);
}

#ifndef _WIN32
// The window stays answering while a program runs, so the news that the
// program ended may be handled by the window's own events rather than by
// the wait: the wait must still end. (It used to spin for ever, the window
// frozen: seen under Wine, where the news comes that way more often.)
TEST(RunAndWait, AProgramThatEndsWhileTheWindowHandlesEventsIsSeenToEnd) {
    std::atomic<bool> returned{false};
    // 200 rounds of 100 ms make the 20-second limit. A wait that hangs blocks the main thread, so
    // this thread has to end the process itself; _Exit does so without running destructors or exit
    // handlers.
    std::thread watchdog([&] {
        for (int i = 0; i < 200 && !returned; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!returned) {
            std::fprintf(stderr, "runAndWait did not return within 20 s\n");
            std::_Exit(1);
        }
    });
    // Handled by the first round of events after the wait's first 25 ms:
    // the program ends meanwhile, and the nested round sees it end.
    QTimer::singleShot(0, [] {
        // 600 ms is well over the program's 0.2 s, so the program is sure to be over when the
        // nested events run. Shortening this sleep below the program's own would no longer set up
        // the case.
        QThread::msleep(600);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    });
    const ProcessResult result = runAndWait(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.2; exit 7")});
    // Must be set before join(): the watchdog reads it within 100 ms and leaves its loop. Joining
    // first would keep the main thread waiting until the limit ended the process. Exit code 7 is
    // used because it cannot be confused with a plain success or a default of 0.
    returned = true;
    watchdog.join();
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.exitCode, 7);
}
#endif
