#pragma once
// A plain text file as the text panels edit it: its lines, each with the
// bytes it had and the line ending that followed it, so that a save writes
// back every byte the user did not change.
//
// The bytes are read as UTF-8 when they are valid UTF-8 (a byte order mark
// is kept), otherwise as Windows-1252, the game's single-byte code page.
// Lines end at CR LF, LF or a lone CR; the last line has no ending (it is
// empty when the file ends with a line ending). Characters such as the
// no-break space or U+2028 are ordinary characters of a line.
//
// A save compares the lines the editor shows with the lines read: lines
// that are still there keep their bytes and endings; a changed line is
// written in the file's encoding and keeps the ending of the line it
// replaced; a new line takes the file's most common ending.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmere::text {

enum class Encoding { Utf8, Windows1252 };
enum class LineEnding { None, Lf, CrLf, Cr };

// The bytes of an ending: "", "\n", "\r\n" or "\r".
const char* endingBytes(LineEnding ending);

struct Line {
    std::string bytes; // the line's bytes in the file, without its ending
    std::string text;  // the same as UTF-8
    LineEnding ending = LineEnding::None;
};

// What a save produces: the bytes, or why there are none.
struct Encoded {
    std::optional<std::string> bytes;
    std::string problem; // set when bytes is empty
};

class TextDocument {
  public:
    TextDocument(); // an empty file
    static TextDocument fromBytes(const std::string& bytes);

    Encoding encoding() const { return encoding_; }
    bool byteOrderMark() const { return byteOrderMark_; }
    const std::vector<Line>& lines() const { return lines_; }

    // The lines' texts (UTF-8), one per line, as an editor shows them.
    std::vector<std::string> texts() const;

    // The ending most lines have (LF for a file without any).
    LineEnding commonEnding() const;

    // The file with its lines replaced by `edited` (UTF-8 texts, one per
    // line). Identical lines keep their bytes; nothing when a character
    // cannot be written in the file's encoding.
    Encoded save(const std::vector<std::string>& edited) const;

    // The file's bytes as read.
    std::string originalBytes() const;

  private:
    std::optional<std::string> encode(const std::string& utf8, std::string& problem) const;

    Encoding encoding_ = Encoding::Utf8;
    bool byteOrderMark_ = false;
    std::vector<Line> lines_;
};

// Windows-1252 on its own. Bytes the code page leaves undefined map to the
// control character of the same number, so every byte survives.
std::string windows1252ToUtf8(const std::string& bytes);
// Nothing when a character has no Windows-1252 byte; `bad` receives it (U+XXXX).
std::optional<std::string> utf8ToWindows1252(const std::string& utf8, std::string* bad = nullptr);
bool isValidUtf8(const std::string& bytes);

} // namespace quillmere::text
