#pragma once
// A plain text file as the text panels edit it: its lines, each with the
// bytes it had and the line ending that followed it, so that a save writes
// back every byte the user did not change.
//
// A file that starts with a UTF-16 byte order mark (little- or big-endian,
// as Notepad's "Unicode" saves write) is read as UTF-16; otherwise the
// bytes are read as UTF-8 when they are valid UTF-8 (a byte order mark is
// kept), else as Windows-1252, the game's single-byte code page. Files in
// an encoding the document cannot write back whole (UTF-32, UTF-7, UTF-16
// cut short or with a broken pair of surrogates, ...) are told apart by
// keepProblem() before they are opened.
// Lines end at CR LF, LF or a lone CR (in UTF-16: those characters as
// 16-bit units); the last line has no ending (it is empty when the file
// ends with a line ending). Characters such as the no-break space or U+2028
// are ordinary characters of a line.
//
// A save compares the lines the editor shows with the lines read: lines
// that are still there keep their bytes and endings; a changed line is
// written in the file's encoding and keeps the ending of the line it
// replaced; a new line takes the file's most common ending. Everything is
// written in the encoding the file came in, with its byte order mark.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::text {

enum class Encoding { Utf8, Utf16Le, Utf16Be, Windows1252 };
enum class LineEnding { None, Lf, CrLf, Cr };

// The bytes of an ending: "", "\n", "\r\n" or "\r".
const char* endingBytes(LineEnding ending);
// The same in `encoding` (two bytes a character in UTF-16).
std::string_view endingBytes(LineEnding ending, Encoding encoding);

// The name of an encoding as messages give it: "UTF-8", "UTF-16 LE", ...
const char* encodingName(Encoding encoding);

// Why a file of these bytes cannot be opened and saved whole, or empty when
// it can: its byte order mark names an encoding the document does not
// write, or its UTF-16 is not whole (an odd length, a surrogate without its
// pair). The reason is a sentence for a message.
std::string keepProblem(std::string_view bytes);

// What a save produces: the bytes, or why there are none.
struct Encoded {
    std::optional<std::string> bytes;
    std::string problem; // set when bytes is empty
};

// Receives the bytes of a save piece by piece; false stops the save.
using TextWriter = std::function<bool(std::string_view bytes)>;

// What a save writes, worked out before a byte of it is written: runs of
// lines kept from the file, and the changed lines, encoded, with the ending
// each takes.
struct SavePlan {
    struct Step {
        enum Kind { Kept, Changed } kind;
        std::size_t first; // Kept: the first line of the file; Changed: offset in `changed`
        std::size_t count; // Kept: lines; Changed: bytes
        LineEnding ending; // Changed: the ending it takes
    };
    std::vector<Step> steps;
    std::string changed;
    std::size_t lines = 0; // lines written
    LineEnding common = LineEnding::Lf;
};

// The file is kept as its bytes and one small record per line (where it
// starts, how long it is, how it ends), so that a big file costs little
// more than its own size.
class TextDocument {
  public:
    TextDocument(); // an empty file
    static TextDocument fromBytes(std::string bytes);

    Encoding encoding() const { return encoding_; }
    bool byteOrderMark() const { return bomSize_ != 0; }

    std::size_t lineCount() const { return lines_.size(); }
    // The line's bytes in the file, without its ending.
    std::string_view lineBytes(std::size_t line) const;
    LineEnding lineEnding(std::size_t line) const { return lines_[line].ending; }
    // The line as UTF-8.
    std::string lineText(std::size_t line) const;
    // The line as UTF-16 code units (native order), for an editor that holds
    // UTF-16; nothing is lost for any encoding.
    std::u16string lineUtf16(std::size_t line) const;
    // The bytes after the byte order mark, line endings included.
    std::string_view body() const;
    // Whether the text holds the character `c` (U+0800 to U+FFFF).
    bool holds(char16_t c) const;

    // The lines' texts (UTF-8), one per line, as an editor shows them.
    std::vector<std::string> texts() const;

    // The ending most lines have (LF for a file without any).
    LineEnding commonEnding() const;

    // The file with its lines replaced by `edited` (UTF-8 texts, one per
    // line). Identical lines keep their bytes; nothing when a character
    // cannot be written in the file's encoding.
    Encoded save(const std::vector<std::string>& edited) const;
    // The same with the edited lines in one UTF-8 text, separated by LF.
    Encoded save(std::string_view editedText) const;

    // A save in two steps, for files too large to be held twice: matches the
    // lines and encodes the changed ones (false, with the reason, when a
    // character cannot be written), then hands the bytes to `writer`
    // (false when the writer stopped).
    bool prepare(std::string_view editedText, SavePlan& plan, std::string& problem) const;
    bool write(const SavePlan& plan, const TextWriter& writer) const;

    // The file's bytes as read.
    std::string originalBytes() const;

  private:
    struct LineSpan {
        std::size_t start = 0;    // offset in bytes_
        std::uint32_t length = 0; // without the ending
        LineEnding ending = LineEnding::None;
    };
    void splitUtf16Lines();
    // `line` (0-based) names the line in messages.
    std::optional<std::string> encode(std::string_view utf8, std::size_t line,
                                      std::string& problem) const;

    Encoding encoding_ = Encoding::Utf8;
    std::size_t bomSize_ = 0; // bytes of the byte order mark at the start
    std::string bytes_;       // the whole file as read
    std::vector<LineSpan> lines_;
};

// Windows-1252 on its own. Bytes the code page leaves undefined map to the
// control character of the same number, so every byte survives.
std::string windows1252ToUtf8(std::string_view bytes);
// The character of one Windows-1252 byte.
char32_t windows1252Character(unsigned char byte);
// Nothing when a character has no Windows-1252 byte; `bad` receives it as
// the character in quotes and its number: "\"ő\" (U+0151)".
std::optional<std::string> utf8ToWindows1252(std::string_view utf8, std::string* bad = nullptr);
// UTF-8 as UTF-16 bytes in either order; nothing for malformed UTF-8.
std::optional<std::string> utf8ToUtf16(std::string_view utf8, bool bigEndian);
bool isValidUtf8(std::string_view bytes);

} // namespace quillmere::text
