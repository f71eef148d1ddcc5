#include "ui/textpanel.h"

#include "texture/files.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace quillmere {

namespace {

// The editor starts a new block at a paragraph separator (U+2029) and at
// its own frame marks (U+FDD0, U+FDD1), so a line holding one of them is
// shown with a stand-in for it: a noncharacter (U+FDD2 ... U+FDEF) that the
// text does not hold. When the lines are grouped into blocks (below), the
// line separator U+2028 of a line gets one too. The pairs are kept on the
// editor for the way back.
const char* const kStandInsProperty = "blockBreakStandIns";
const char* const kGroupedProperty = "linesGrouped";
constexpr char16_t kBreaking[] = {u'\u2029', u'\uFDD0', u'\uFDD1', u'\u2028'};

// The mark on the separator of a block that goes on the line of the block
// before it.
constexpr int kPieceProperty = QTextFormat::UserProperty + 0x51;

bool continuesLine(const QTextBlock& block) {
    return block.charFormat().boolProperty(kPieceProperty);
}

// "<breaking><stand-in>..." for the characters of the document that need
// one.
QString standInsFor(const text::TextDocument& document, bool grouped) {
    QString pairs;
    char16_t next = u'\uFDD2';
    for (const char16_t breaking : kBreaking) {
        if (breaking == u'\u2028' && !grouped) continue;
        if (!document.holds(breaking)) continue;
        while (next <= u'\uFDEF' && document.holds(next))
            ++next;
        if (next > u'\uFDEF') break; // every one is taken: the rest stay as they are
        pairs += QChar(breaking);
        pairs += QChar(next++);
    }
    return pairs;
}

// Marks the blocks that start at `pieces` (positions of their first
// character) as pieces of the line before them: in one edit without undo,
// on a document no editor shows yet, so that nothing is laid out between
// the marks.
void markPieces(QTextDocument* document, const std::vector<int>& pieces) {
    if (pieces.empty()) return;
    QTextCharFormat mark;
    mark.setProperty(kPieceProperty, true);
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (const int at : pieces) {
        cursor.setPosition(at - 1);
        cursor.setPosition(at, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(mark);
    }
    cursor.endEditBlock();
    document->setUndoRedoEnabled(true);
}

} // namespace

void showDocument(QPlainTextEdit* editor, const text::TextDocument& document) {
    const std::size_t lines = document.lineCount();
    const bool grouped = lines >= kGroupLinesFrom;
    const QString pairs = standInsFor(document, grouped);
    QString shown;
    shown.reserve(static_cast<qsizetype>(document.body().size() + lines));
    std::vector<int> pieces; // where a block continues the line before it
    for (std::size_t i = 0; i < lines; ++i) {
        QString line;
        if (document.encoding() == text::Encoding::Utf8) {
            const std::string_view bytes = document.lineBytes(i);
            line = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
        } else {
            const std::u16string units = document.lineUtf16(i);
            line = QString(reinterpret_cast<const QChar*>(units.data()),
                           static_cast<qsizetype>(units.size()));
        }
        for (qsizetype k = 0; k + 1 < pairs.size(); k += 2)
            line.replace(pairs[k], pairs[k + 1]);
        qsizetype from = 0;
        while (line.size() - from > static_cast<qsizetype>(kPieceLength)) {
            qsizetype cut = from + static_cast<qsizetype>(kPieceLength);
            if (line[cut].isLowSurrogate()) --cut; // a pair stays in one block
            shown += QStringView(line).mid(from, cut - from);
            shown += QChar(u'\n');
            pieces.push_back(static_cast<int>(shown.size()));
            from = cut;
        }
        shown += QStringView(line).mid(from);
        if (i + 1 == lines) break;
        shown += grouped && (i + 1) % kLinesPerBlock != 0 ? QChar(u'\u2028') : QChar(u'\n');
    }
    editor->setProperty(kStandInsProperty, pairs);
    editor->setProperty(kGroupedProperty, grouped);
    // A new document, filled before the editor shows it; the editor deletes
    // the one it showed.
    auto* filled = new QTextDocument(editor);
    filled->setDefaultFont(editor->document()->defaultFont());
    filled->setPlainText(shown);
    markPieces(filled, pieces);
    filled->setDocumentLayout(new QPlainTextDocumentLayout(filled));
    filled->setModified(false);
    editor->setDocument(filled);
}

std::string editorText(const QPlainTextEdit* editor) {
    // Block by block, with the raw characters of each. Blocks are separated
    // by LF unless a block continues the line before it, and so are the
    // lines inside a block of grouped lines (U+2028).
    const bool grouped = editor->property(kGroupedProperty).toBool();
    const QString pairs = editor->property(kStandInsProperty).toString();
    const QTextDocument* document = editor->document();
    std::string out;
    out.reserve(static_cast<std::size_t>(document->characterCount()) * 5 / 4);
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
        if (block != document->firstBlock() && !continuesLine(block)) out += '\n';
        QString text = block.text();
        if (grouped) text.replace(QChar(u'\u2028'), QLatin1Char('\n'));
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
            text.replace(pairs[i + 1], pairs[i]);
        const QByteArray utf8 = text.toUtf8();
        out.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }
    return out;
}

// What the window and the saving thread share.
struct TextSaver::Job {
    std::mutex mutex;
    std::condition_variable decided;
    bool cancelled = false;                      // guarded by mutex
    std::optional<std::filesystem::path> target; // guarded by mutex
};

TextSaver::TextSaver(QObject* parent) : QObject(parent) {}

TextSaver::~TextSaver() {
    cancel();
    join();
}

void TextSaver::join() {
    if (thread_.joinable()) thread_.join();
}

void TextSaver::start(std::shared_ptr<const text::TextDocument> document, std::string edited) {
    cancel();
    join();
    job_ = std::make_shared<Job>();
    running_ = true;
    thread_ = std::thread([job = job_, document = std::move(document), edited = std::move(edited),
                           self = QPointer<TextSaver>(this)] {
        // The lines are matched and the changed ones encoded while the save
        // dialog is open; the file is written once it has a name.
        text::SavePlan plan;
        std::string problem;
        const bool prepared = document->prepare(edited, plan, problem);
        std::unique_lock<std::mutex> lock(job->mutex);
        job->decided.wait(lock, [&] { return job->cancelled || job->target; });
        if (job->cancelled) return;
        const std::filesystem::path target = *job->target;
        lock.unlock();
        QString failure;
        if (!prepared) {
            failure = QString::fromStdString(problem);
        } else {
            files::Status written;
            const files::Status s = files::writeStreamed(target, [&](const files::Sink& sink) {
                document->write(plan, [&](std::string_view bytes) {
                    written =
                        sink(reinterpret_cast<const files::Byte*>(bytes.data()), bytes.size());
                    return static_cast<bool>(written);
                });
                return written;
            });
            if (!s) failure = QString::fromStdString(s.message);
        }
        // Told on the window's thread; a saver that is gone waited for this
        // thread and needs no word.
        QMetaObject::invokeMethod(
            self,
            [self, job, failure] {
                if (!self || self->job_ != job) return;
                self->running_ = false;
                emit self->finished(failure);
            },
            Qt::QueuedConnection);
    });
}

void TextSaver::writeTo(const std::filesystem::path& target) {
    if (!job_) return;
    {
        std::lock_guard<std::mutex> lock(job_->mutex);
        job_->target = target;
    }
    job_->decided.notify_all();
}

void TextSaver::cancel() {
    if (!job_) return;
    {
        std::lock_guard<std::mutex> lock(job_->mutex);
        if (job_->target) return; // being written: it finishes
        job_->cancelled = true;
    }
    job_->decided.notify_all();
    running_ = false;
}

} // namespace quillmere
