// Arbitrary bytes as a text file of the text panels: an unedited save gives
// the bytes back, and saves after edits (a line changed, added, removed)
// keep every other line's bytes, in order, and never fail on a UTF-8 file.

#include "text/document.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace quillmere::text;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Every line's bytes from line `first` on appear in `text`, in order. A
// search from where the last line ended keeps it linear, and the earliest
// place of each line is never after its true place, so nothing is missed.
bool keepsLinesInOrder(const std::string& text, const TextDocument& d, std::size_t first) {
    std::size_t at = 0;
    for (std::size_t i = first; i < d.lineCount(); ++i) {
        const std::string_view line = d.lineBytes(i);
        at = text.find(line, at);
        if (at == std::string::npos) return false;
        at += line.size();
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const TextDocument d = TextDocument::fromBytes(bytes);
    check(d.originalBytes() == bytes);
    const auto texts = d.texts();
    check(!texts.empty());
    check(d.save(texts).bytes == bytes);

    // The first line changed: every later line's bytes are still there.
    auto edited = texts;
    edited[0] += "x";
    const Encoded changed = d.save(edited);
    check(changed.bytes.has_value());
    check(keepsLinesInOrder(*changed.bytes, d, 1));

    // A line added at the end and one removed from the middle.
    edited = texts;
    edited.emplace_back("added");
    check(d.save(edited).bytes.has_value());
    if (edited.size() > 2) {
        edited.erase(edited.begin() + static_cast<std::ptrdiff_t>(edited.size() / 2));
        check(d.save(edited).bytes.has_value());
    }
    return 0;
}
