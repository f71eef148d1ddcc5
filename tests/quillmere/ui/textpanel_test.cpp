// The text panels keep every character and line ending of a file through
// the editor: a character typed at the top changes only that line's bytes.

#include "studio_fixture.h"

#include <QPlainTextEdit>

using namespace quillmere;
using namespace quillmere::testsupport;
using Kind = HostCall::Kind;

// The QApplication comes from form2_test.cpp, in the same executable.

namespace {

QByteArray bytesOf(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

} // namespace

class TextPanel : public StudioTest {
  protected:
    QPlainTextEdit* editor() const { return find<QPlainTextEdit>("RTF_Viewer"); }

    // Opens `bytes` in `panel`, lets `edit` work on the editor, saves and
    // returns the saved bytes.
    QByteArray roundTrip(const char* panel, const QByteArray& bytes,
                         const std::function<void(QPlainTextEdit*)>& edit) {
        const bool script = std::string(panel) == "Bo_TAI";
        const auto in = dir / numbered("in", count, script ? ".tai" : ".log");
        const auto out = dir / numbered("out", count++, script ? ".tai" : ".txt");
        writeBytes(in, Bytes(bytes.begin(), bytes.end()));
        click(panel);
        host.expectOpenFile(qs(in));
        click("Bo_Open");
        if (edit) edit(editor());
        host.expectSaveFile(qs(out));
        click("Bo_Save");
        return bytesOf(readBytes(out));
    }
    int count = 0;
};

TEST_F(TextPanel, TypingAtTheTopChangesOnlyTheFirstLine) {
    const auto typeAtTop = [](QPlainTextEdit* e) {
        e->setFocus();
        e->moveCursor(QTextCursor::Start);
        QTest::keyClicks(e, QStringLiteral("X"));
    };
    struct Case {
        const char* what;
        const char* panel;
        QByteArray bytes;
        QByteArray expected;
    };
    const Case cases[] = {
        {"no-break spaces", "Bo_TAI",
         QByteArray("a\xC2\xA0"
                    "b\r\nc\xC2\xA0\xC2\xA0"
                    "d\r\n"),
         QByteArray("Xa\xC2\xA0"
                    "b\r\nc\xC2\xA0\xC2\xA0"
                    "d\r\n")},
        {"U+2028", "Bo_Log", QByteArray("top\nline\xE2\x80\xA8sep\n"),
         QByteArray("Xtop\nline\xE2\x80\xA8sep\n")},
        {"U+2029", "Bo_TAI", QByteArray("top\r\npara\xE2\x80\xA9graph\r\nend"),
         QByteArray("Xtop\r\npara\xE2\x80\xA9graph\r\nend")},
        {"U+2029, the editor's frame marks and the first stand-in", "Bo_Log",
         QByteArray("a\xE2\x80\xA9\xEF\xB7\x90\xEF\xB7\x91\xEF\xB7\x92z\n"),
         QByteArray("Xa\xE2\x80\xA9\xEF\xB7\x90\xEF\xB7\x91\xEF\xB7\x92z\n")},
        {"lone CR", "Bo_TAI", QByteArray("one\rtwo\rthree"), QByteArray("Xone\rtwo\rthree")},
        {"mixed endings", "Bo_Log", QByteArray("a\r\nb\nc\rd\r\n"),
         QByteArray("Xa\r\nb\nc\rd\r\n")},
        {"Windows-1252 with a no-break space", "Bo_TAI", QByteArray("caf\xE9\xA0!\r\n\x93q\x94"),
         QByteArray("Xcaf\xE9\xA0!\r\n\x93q\x94")},
        {"UTF-8 with BOM", "Bo_Log", QByteArray("\xEF\xBB\xBFhi\xC2\xA0there\r\nx"),
         QByteArray("\xEF\xBB\xBFXhi\xC2\xA0there\r\nx")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roundTrip(c.panel, c.bytes, nullptr).toHex(' '), c.bytes.toHex(' '))
            << c.what << ": unedited";
        EXPECT_EQ(roundTrip(c.panel, c.bytes, typeAtTop).toHex(' '), c.expected.toHex(' '))
            << c.what;
    }
}

TEST_F(TextPanel, LinesTypedInTheMiddleTakeTheFilesCommonEnding) {
    const QByteArray bytes("a\r\nb\r\nc\nd");
    const QByteArray saved = roundTrip("Bo_TAI", bytes, [](QPlainTextEdit* e) {
        e->setFocus();
        e->moveCursor(QTextCursor::Start);
        e->moveCursor(QTextCursor::EndOfLine);
        QTest::keyClicks(e, QStringLiteral("1"));
        QTest::keyClick(e, Qt::Key_Return);
        QTest::keyClicks(e, QStringLiteral("new"));
    });
    EXPECT_EQ(saved, QByteArray("a1\r\nnew\r\nb\r\nc\nd"));
}

TEST_F(TextPanel, AFileThatCannotBeReadOrWrittenIsNamedWithTheReason) {
    std::filesystem::create_directories(dir / "folder.log");
    click("Bo_Log");
    host.expectOpenFile(qs(dir / "folder.log"));
    host.expectMessage();
    click("Bo_Open");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text,
              "Cannot read " + qs(dir / "folder.log") + ": it is a folder.");

    host.clear();
    writeBytes(dir / "a.tai", Bytes{'x'});
    click("Bo_TAI");
    host.expectOpenFile(qs(dir / "a.tai"));
    click("Bo_Open");
    host.expectSaveFile(qs(dir / "nowhere" / "b.tai"));
    host.expectMessage();
    click("Bo_Save");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text,
              "Cannot write " + qs(dir / "nowhere" / "b.tai") + ": it does not exist.");
}
