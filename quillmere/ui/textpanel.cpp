#include "ui/textpanel.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace quillmere {

namespace {

// The editor starts a new block at a paragraph separator (U+2029) and at
// its own frame marks (U+FDD0, U+FDD1), so a line holding one of them is
// shown with a stand-in for it: a noncharacter (U+FDD2 ... U+FDEF) that the
// text does not hold. The pairs are kept on the editor for the way back.
const char* const kStandInsProperty = "blockBreakStandIns";
constexpr char16_t kBreaking[] = {u'\u2029', u'\uFDD0', u'\uFDD1'};

// "<breaking><stand-in>..." for the characters of `text` that need one.
QString standInsFor(const QString& text) {
    QString pairs;
    char16_t next = u'\uFDD2';
    for (const char16_t breaking : kBreaking) {
        if (!text.contains(QChar(breaking))) continue;
        while (next <= u'\uFDEF' && text.contains(QChar(next)))
            ++next;
        if (next > u'\uFDEF') break; // every one is taken: the rest stay as they are
        pairs += QChar(breaking);
        pairs += QChar(next++);
    }
    return pairs;
}

} // namespace

void showDocument(QPlainTextEdit* editor, const text::TextDocument& document) {
    QString shown;
    bool first = true;
    for (const text::Line& line : document.lines()) {
        if (!first) shown += QLatin1Char('\n');
        shown += QString::fromStdString(line.text);
        first = false;
    }
    const QString pairs = standInsFor(shown);
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
        shown.replace(pairs[i], pairs[i + 1]);
    editor->setProperty(kStandInsProperty, pairs);
    editor->setPlainText(shown);
    editor->document()->setModified(false);
}

std::vector<std::string> editorLines(const QPlainTextEdit* editor) {
    const QString pairs = editor->property(kStandInsProperty).toString();
    std::vector<std::string> lines;
    const QTextDocument* document = editor->document();
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
        QString text = block.text();
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
            text.replace(pairs[i + 1], pairs[i]);
        lines.push_back(text.toStdString());
    }
    return lines;
}

} // namespace quillmere
