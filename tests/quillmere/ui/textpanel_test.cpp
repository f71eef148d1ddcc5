// The text panels keep every character and line ending of a file through
// the editor: a character typed at the top changes only that line's bytes.

#include "studio_fixture.h"
#include "text/textfile.h"
#include "ui/textpanel.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace quillmere;
using namespace quillmere::testsupport;
using Kind = HostCall::Kind;

// The QApplication comes from form2_test.cpp, in the same executable.

namespace {

QByteArray bytesOf(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

// `text` as UTF-16 bytes in either order.
QByteArray utf16(std::u16string_view text, bool bigEndian) {
    QByteArray out;
    for (const char16_t u : text) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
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
        {"UTF-16 LE (Notepad's Unicode)", "Bo_TAI",
         utf16(u"\uFEFF; Note\r\nw\u0151\u2029rd\r\n", false),
         utf16(u"\uFEFFX; Note\r\nw\u0151\u2029rd\r\n", false)},
        {"UTF-16 BE", "Bo_Log", utf16(u"\uFEFFa\U0001F600\nb\rc", true),
         utf16(u"\uFEFFXa\U0001F600\nb\rc", true)},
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

namespace {

// A log of `count` lines with the endings in turn CR LF, LF, CR LF, CR, a
// line separator and a paragraph separator in two of its lines.
QByteArray manyLines(int count) {
    static const char* const endings[] = {"\r\n", "\n", "\r\n", "\r"};
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        bytes += "line " + QByteArray::number(i);
        if (i == 3) bytes += "\xE2\x80\xA8sep";
        if (i == 70) bytes += "\xE2\x80\xA9par";
        if (i + 1 < count) bytes += endings[i % 4];
    }
    return bytes;
}

} // namespace

// A file of many lines is shown with several lines in a block; what is saved
// is the same as for a small file: untouched lines keep their bytes and
// endings, a new line takes the common ending, and a line separator typed
// (Shift+Enter) is saved as the line break it shows.
TEST_F(TextPanel, AFileOfManyLinesKeepsEveryUntouchedLine) {
    const int count = static_cast<int>(kGroupLinesFrom) + 100;
    const QByteArray bytes = manyLines(count);
    int blocks = 0;
    const QByteArray unedited =
        roundTrip("Bo_Log", bytes, [&](QPlainTextEdit* e) { blocks = e->blockCount(); });
    EXPECT_LT(blocks, count / 2) << "the lines were not grouped into blocks";
    EXPECT_TRUE(unedited == bytes) << "an unedited file of many lines changed";

    const QByteArray edited = roundTrip("Bo_Log", bytes, [](QPlainTextEdit* e) {
        e->setFocus();
        e->moveCursor(QTextCursor::Start);
        QTest::keyClicks(e, QStringLiteral("X")); // "Xline 0"
        // To the end of "line 5" (inside the first block), then a new line.
        QTextCursor c = e->textCursor();
        c.setPosition(e->document()->toPlainText().indexOf(QStringLiteral("line 6")) - 1);
        e->setTextCursor(c);
        QTest::keyClick(e, Qt::Key_Return);
        QTest::keyClicks(e, QStringLiteral("new"));
        // "line 40" split in two by a line separator.
        c.setPosition(e->document()->toPlainText().indexOf(QStringLiteral("line 40")) + 4);
        e->setTextCursor(c);
        QTest::keyClick(e, Qt::Key_Return, Qt::ShiftModifier);
    });
    QByteArray expected = bytes;
    expected.replace("line 40\r\n", "line\r\n 40\r\n"); // line 40 ends with CR LF
    expected.replace("line 5\n", "line 5\nnew\r\n");    // line 5 keeps LF
    expected.prepend('X');
    EXPECT_TRUE(edited == expected) << "the edited file of many lines differs from the expected";
}

// A file in an encoding the panels cannot write back whole is refused with
// the reason; the text shown and Save stay as they were.
TEST_F(TextPanel, AnEncodingThePanelsCannotKeepIsRefused) {
    const auto good = dir / "good.tai";
    writeBytes(good, Bytes{'o', 'k'});
    click("Bo_TAI");
    host.expectOpenFile(qs(good));
    click("Bo_Open");
    const QByteArray bytes("\xFF\xFE\0\0;\0\0\0", 8);
    const auto utf32 = dir / "wide.tai";
    writeBytes(utf32, Bytes(bytes.begin(), bytes.end()));
    host.expectOpenFile(qs(utf32));
    host.expectMessage();
    click("Bo_Open");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text,
              qs(utf32) + " cannot be opened in the text panels. It is written in UTF-32 "
                          "(little-endian), which the text panels cannot save as it came. Open it "
                          "in another text editor.");
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("ok"));
    EXPECT_TRUE(find<QAbstractButton>("Bo_Save")->isEnabled());
    EXPECT_TRUE(readBytes(utf32) == Bytes(bytes.begin(), bytes.end()));
}

// A line longer than the editor lays out quickly is shown in pieces of
// kPieceLength characters; the breaks between the pieces are no line breaks
// for any edit, Undo included, while a break typed inside a piece is one.
TEST_F(TextPanel, ALongLineIsShownInPiecesAndSavedAsOneLine) {
    const int length = 2 * static_cast<int>(kPieceLength) + 10;
    QByteArray line;
    for (int i = 0; i < length; ++i)
        line += static_cast<char>('a' + i % 26);
    const QByteArray bytes = line + "\r\nend\r\n";
    const int piece = static_cast<int>(kPieceLength);
    const auto at = [](QPlainTextEdit* e, int position) {
        e->setFocus();
        QTextCursor c = e->textCursor();
        c.setPosition(position);
        e->setTextCursor(c);
    };
    const auto undo = [](QPlainTextEdit* e) { QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier); };
    struct Case {
        const char* what;
        std::function<void(QPlainTextEdit*)> edit;
        QByteArray expected;
    };
    const Case cases[] = {
        {"unedited", nullptr, bytes},
        {"Return inside the second piece",
         [&](QPlainTextEdit* e) {
             at(e, piece + 1 + 5);
             QTest::keyClick(e, Qt::Key_Return);
         },
         QByteArray(line).insert(piece + 5, "\r\n") + "\r\nend\r\n"},
        {"Return at the start of the second piece",
         [&](QPlainTextEdit* e) {
             at(e, piece + 1);
             QTest::keyClick(e, Qt::Key_Return);
         },
         QByteArray(line).insert(piece, "\r\n") + "\r\nend\r\n"},
        {"Delete at the end of the first piece",
         [&](QPlainTextEdit* e) {
             at(e, piece);
             QTest::keyClick(e, Qt::Key_Delete);
         },
         bytes},
        {"Backspace at the start of the second piece, then Undo",
         [&](QPlainTextEdit* e) {
             at(e, piece + 1);
             QTest::keyClick(e, Qt::Key_Backspace);
             undo(e);
         },
         bytes},
        {"Return inside a piece, then Undo",
         [&](QPlainTextEdit* e) {
             at(e, 7);
             QTest::keyClick(e, Qt::Key_Return);
             undo(e);
         },
         bytes},
        {"a letter typed at the start of the second piece",
         [&](QPlainTextEdit* e) {
             at(e, piece + 1);
             QTest::keyClicks(e, QStringLiteral("Z"));
         },
         QByteArray(line).insert(piece, 'Z') + "\r\nend\r\n"},
        {"the line break before \"end\" removed",
         [&](QPlainTextEdit* e) {
             at(e, length + 2 + 1);
             QTest::keyClick(e, Qt::Key_Backspace);
         },
         line + "end\r\n"},
    };
    for (const Case& c : cases) {
        int blocks = 0;
        const QByteArray saved = roundTrip("Bo_Log", bytes, [&](QPlainTextEdit* e) {
            blocks = e->blockCount();
            if (c.edit) c.edit(e);
        });
        EXPECT_EQ(blocks, 5) << c.what << ": three pieces, \"end\" and the empty last line";
        EXPECT_TRUE(saved == c.expected) << c.what;
    }

    // NUL bytes are characters like any other: a file of nothing else opens
    // in pieces and keeps every byte.
    const QByteArray nuls(3 * piece, '\0');
    const QByteArray saved = roundTrip("Bo_TAI", nuls, [](QPlainTextEdit* e) {
        e->setFocus();
        e->moveCursor(QTextCursor::End);
        QTest::keyClicks(e, QStringLiteral("!"));
    });
    EXPECT_TRUE(saved == nuls + "!");
}

// A file larger than the panels open is refused before it is read, with
// its size named; the panel stays as it was.
TEST_F(TextPanel, AFileTooLargeIsRefusedWithItsSize) {
    const auto big = dir / "huge.log";
    writeBytes(big, Bytes{});
    std::filesystem::resize_file(big, text::kMaxTextFileBytes + 7);
    click("Bo_Log");
    host.expectOpenFile(qs(big));
    host.expectMessage();
    click("Bo_Open");
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text,
              qs(big) + " is too large for the text panels: it holds 32,000,007 bytes, and they "
                        "open files of up to 32,000,000 bytes. Open it in another text editor, or "
                        "split it first.");
    EXPECT_FALSE(find<QAbstractButton>("Bo_Save")->isEnabled());
    EXPECT_TRUE(editor()->document()->isEmpty());
}

// The save runs beside the window: while the save dialog is open the lines
// are being matched, and every key typed into the dialog arrives. A
// cancelled dialog writes nothing and gives Save back.
TEST_F(TextPanel, KeysTypedIntoTheSaveDialogWhileASaveRunsAreKept) {
    const QByteArray bytes = manyLines(static_cast<int>(kGroupLinesFrom) * 2);
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "saved");
        const auto in = dir / "keys.log";
        const auto out = dir / (cancelled ? "none.log" : "keys-out.log");
        writeBytes(in, Bytes(bytes.begin(), bytes.end()));
        click("Bo_Log");
        host.expectOpenFile(qs(in));
        click("Bo_Open");
        editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor(), QStringLiteral("!"));

        const QString typed = QStringLiteral("a name typed in the dialog");
        QLineEdit field; // the dialog's name field
        field.show();
        bool ranBeside = false;
        host.whileSaveDialogOpen = [&] {
            ranBeside = window->textSaveRunning();
            for (const QChar ch : typed) { // keys as the system delivers them: queued
                QCoreApplication::postEvent(
                    &field, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch)));
                QCoreApplication::postEvent(
                    &field, new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch)));
            }
            QCoreApplication::processEvents();
        };
        host.expectSaveFile(cancelled ? std::nullopt : std::optional<QString>(qs(out)));
        click("Bo_Save");
        host.whileSaveDialogOpen = nullptr;
        EXPECT_TRUE(ranBeside) << "the save did not run while the dialog was open";
        EXPECT_EQ(field.text(), typed);
        EXPECT_FALSE(window->textSaveRunning());
        EXPECT_TRUE(find<QAbstractButton>("Bo_Save")->isEnabled());
        if (cancelled) {
            EXPECT_FALSE(std::filesystem::exists(out));
        } else {
            EXPECT_TRUE(bytesOf(readBytes(out)) == bytes + "!");
        }
        EXPECT_TRUE(host.messages().empty());
    }
}
