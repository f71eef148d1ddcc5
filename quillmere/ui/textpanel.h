#pragma once
// Between a text document and the editor of the text panels. The editor
// gets one block per line of the file; the lines are read back block by
// block with their raw characters (no-break spaces, U+2028, U+2029 and the
// editor's own frame marks included), not through the editor's plain-text
// conversion.

#include "text/document.h"

#include <string>
#include <vector>

class QPlainTextEdit;

namespace quillmere {

// Shows the document's lines in `editor`, one block per line.
void showDocument(QPlainTextEdit* editor, const text::TextDocument& document);

// The editor's lines as UTF-8, one per block, characters as typed.
std::vector<std::string> editorLines(const QPlainTextEdit* editor);

} // namespace quillmere
