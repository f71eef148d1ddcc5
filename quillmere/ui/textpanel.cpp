#include "ui/textpanel.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace quillmere {

void showDocument(QPlainTextEdit* editor, const text::TextDocument& document) {
    QString shown;
    bool first = true;
    for (const text::Line& line : document.lines()) {
        if (!first) shown += QLatin1Char('\n');
        shown += QString::fromStdString(line.text);
        first = false;
    }
    editor->setPlainText(shown);
    editor->document()->setModified(false);
}

std::vector<std::string> editorLines(const QPlainTextEdit* editor) {
    std::vector<std::string> lines;
    const QTextDocument* document = editor->document();
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
        lines.push_back(block.text().toStdString());
    return lines;
}

} // namespace quillmere
