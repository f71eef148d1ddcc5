#pragma once
// Between a text document and the editor of the text panels. The editor
// gets one block per line of the file; the lines are read back with their
// raw characters (no-break spaces, U+2028, U+2029 and the editor's own frame
// marks included), not through the editor's plain-text conversion.
//
// A save runs beside the window: the editor's text is taken when Save is
// pressed, the unchanged lines are matched and the changed ones encoded
// while the save dialog is open, and the file is written after it closed,
// so that the window answers (and keeps every key typed into a dialog)
// however large the file is.

#include "text/document.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class QPlainTextEdit;

namespace quillmere {

// The editor keeps a few hundred bytes for each of its blocks, several times
// the size of a line of a log. A file of kGroupLinesFrom lines or more is
// therefore shown with kLinesPerBlock lines in a block, separated there by
// line separators (U+2028), which the editor draws as line breaks; a line
// separator typed into such a file (Shift+Enter) is saved as a line break,
// which is what it shows.
constexpr std::size_t kGroupLinesFrom = 20000;
constexpr std::size_t kLinesPerBlock = 32;

// The editor lays out a whole block each time it shows a part of it, so a
// line of millions of characters (a log written without line breaks, a
// file of NUL bytes) would take seconds and gigabytes. A line longer than
// kPieceLength characters is shown in blocks of kPieceLength characters;
// the block breaks inside a line are told apart from line breaks by a mark
// in the character format of their separator, which the editor's own
// editing keeps (a separator typed or pasted is a line break, one removed
// and brought back by Undo keeps its mark).
constexpr std::size_t kPieceLength = 4096;

// Shows the document's lines in `editor`: one block per line, or
// kLinesPerBlock lines in a block for a file of many lines; long lines in
// pieces.
void showDocument(QPlainTextEdit* editor, const text::TextDocument& document);

// The editor's lines as one UTF-8 text, one line per block (the pieces of a
// long line joined), separated by LF, characters as typed.
std::string editorText(const QPlainTextEdit* editor);

// One save at a time, on a thread of its own.
class TextSaver : public QObject {
    Q_OBJECT
  public:
    explicit TextSaver(QObject* parent = nullptr);
    ~TextSaver() override; // waits for a save that is being written

    // Starts matching and encoding `edited` (the editor's text) against
    // `document` at once.
    void start(std::shared_ptr<const text::TextDocument> document, std::string edited);
    // The encoded text is written to `target` as soon as it is ready.
    void writeTo(const std::filesystem::path& target);
    // No file is written: the save dialog was cancelled.
    void cancel();
    // From start() until finished() was emitted (or cancel()).
    bool running() const { return running_; }

  signals:
    // The file was written (empty `failure`), or why nothing was written.
    void finished(const QString& failure);

  private:
    struct Job;
    void join();

    std::shared_ptr<Job> job_;
    std::thread thread_;
    bool running_ = false;
};

} // namespace quillmere
