/*
 * Reads the text that a pellwick folder run prints and looks through the folders it works on.
 * LineSplitter turns chunks of output into whole lines, and FolderRunLines sorts them into
 * progress counts, failures with their reasons, and the number of files an interrupt left
 * unwritten. Progress lines have to arrive before the failure lines, because the names they report
 * as failed show where a name ends in the later text. The folder functions count files and list
 * the part files of one process.
 */
#include "decompressor/folderlines.h"

#include <charconv>
#include <system_error>

namespace quillmere::decompressor {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPartSuffix = ".pellwick-part";

// A decimal count at the start of `text`, which it then starts after.
bool takeNumber(std::string_view& text, std::uint64_t& n) {
    // Only plain digits count: a sign, a space or a number too large for 64 bits is refused, and
    // text is then left unchanged.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end == text.data()) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

bool takeWord(std::string_view& text, std::string_view word) {
    if (text.substr(0, word.size()) != word) return false;
    text.remove_prefix(word.size());
    return true;
}

std::string utf8(const fs::path& p) {
    const std::u8string u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

} // namespace

std::string unescapeName(std::string_view escaped) {
    const auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\' && i + 1 < escaped.size()) {
            if (escaped[i + 1] == '\\') {
                out += '\\';
                ++i;
                continue;
            }
            // Two upper-case hex digits make one byte: \x41 gives 4 * 16 + 1 = 65, the letter A. A
            // sequence that does not fit, such as \xe9 or a cut-off \x4, is copied as it stands,
            // backslash included.
            if (escaped[i + 1] == 'x' && i + 3 < escaped.size() && hex(escaped[i + 2]) >= 0 &&
                hex(escaped[i + 3]) >= 0) {
                out += static_cast<char>(hex(escaped[i + 2]) * 16 + hex(escaped[i + 3]));
                i += 3;
                continue;
            }
        }
        out += escaped[i];
    }
    return out;
}

std::optional<Progress> parseProgress(std::string_view line) {
    Progress p;
    if (!takeWord(line, "progress ")) return std::nullopt;
    // Each of the four counts needs one space behind it. The line "progress 3 10 4096 9000 decoded
    // a b.sst" gives 3 of 10 files, 4096 of 9000 bytes and the name "a b.sst", since the name runs
    // to the end of the line.
    for (std::uint64_t* n : {&p.done, &p.total, &p.bytesDone, &p.bytesTotal})
        if (!takeNumber(line, *n) || !takeWord(line, " ")) return std::nullopt;
    static const std::pair<std::string_view, Result> words[] = {
        {"decoded ", Result::Decoded},
        {"copied ", Result::Copied},
        {"skipped ", Result::Skipped},
        {"failed ", Result::Failed},
    };
    for (const auto& [word, result] : words) {
        if (!takeWord(line, word)) continue;
        if (line.empty()) return std::nullopt;
        p.result = result;
        p.name = unescapeName(line);
        return p;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> existingOutputs(std::string_view errors) {
    std::uint64_t n = 0;
    if (!takeWord(errors, "pellwick: ") || !takeNumber(errors, n)) return std::nullopt;
    if (!takeWord(errors, n == 1 ? " output file exists (" : " output files exist ("))
        return std::nullopt;
    if (errors.find("; nothing was written") == std::string_view::npos) return std::nullopt;
    return n;
}

std::vector<std::string> LineSplitter::feed(std::string_view bytes) {
    std::vector<std::string> lines;
    for (;;) {
        const std::size_t lf = bytes.find('\n');
        if (lf == std::string_view::npos) break;
        pending_.append(bytes.substr(0, lf));
        // The carriage return is dropped after the pieces are joined, so a CR LF pair split
        // between two chunks still ends one line: "ab" CR, then LF "cd", gives "ab" and keeps "cd"
        // pending.
        if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
        lines.push_back(std::move(pending_));
        // A moved-from string may hold anything, so it is cleared before it takes the next line.
        pending_.clear();
        bytes.remove_prefix(lf + 1);
    }
    pending_.append(bytes);
    return lines;
}

std::optional<std::string> LineSplitter::finish() {
    if (pending_.empty()) return std::nullopt;
    std::string rest = std::move(pending_);
    pending_.clear();
    if (rest.back() == '\r') rest.pop_back();
    return rest;
}

void FolderRunLines::take(std::string_view line) {
    if (auto p = parseProgress(line)) {
        ++counts_[static_cast<int>(p->result)];
        // The name is kept escaped, the form in which failure lines are compared with it. Only
        // numbers stand before the result word, so the first " failed " is that word, and 8 is its
        // length with both spaces.
        if (p->result == Result::Failed)
            failedNames_.insert(std::string(line.substr(line.find(" failed ") + 8)));
        last_ = std::move(p);
        return;
    }
    std::string_view rest = line;
    if (takeWord(rest, "failed: ")) {
        // The name is the longest one counted as failed that the line starts
        // with; else the text before the first ": ".
        std::size_t nameLength = std::string_view::npos;
        // With "a" and "a: b" both counted as failed, the text "a: b: no access" belongs to "a: b"
        // with the reason "no access"; the shorter match would make "b: no access" the reason.
        for (auto it = failedNames_.begin(); it != failedNames_.end(); ++it)
            if (rest.size() > it->size() + 1 && rest.substr(0, it->size()) == *it &&
                rest.substr(it->size(), 2) == ": " &&
                (nameLength == std::string_view::npos || it->size() > nameLength))
                nameLength = it->size();
        if (nameLength == std::string_view::npos) {
            nameLength = rest.find(": ");
            ++uncounted_;
        }
        if (nameLength == std::string_view::npos) {
            failures_.push_back({unescapeName(rest), std::string()});
            return;
        }
        failures_.push_back(
            {unescapeName(rest.substr(0, nameLength)), std::string(rest.substr(nameLength + 2))});
        return;
    }
    std::uint64_t n = 0;
    if (takeWord(rest, "Interrupted: ") && takeNumber(rest, n) &&
        takeWord(rest, " files not written"))
        interrupted_ = n;
}

std::uint64_t countFiles(const fs::path& folder) {
    std::uint64_t n = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Each entry gets its own error code, so one that cannot be examined is passed over, while
        // an error of the walk itself ends the count at what was found so far.
        std::error_code e;
        if (it->is_symlink(e) && it->is_directory(e)) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(e)) ++n;
    }
    return n;
}

std::vector<fs::path> ownPartFiles(const fs::path& inRoot, const fs::path& outRoot,
                                   std::uint64_t pid) {
    std::vector<fs::path> own;
    // The dot in front keeps process 12 from claiming the files of process 412.
    std::string tag(1, '.');
    tag += std::to_string(pid);
    std::error_code ec;
    fs::recursive_directory_iterator it(outRoot, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        if (it->is_symlink(e)) {
            if (it->is_directory(e)) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(e)) continue;
        const std::string name = utf8(it->path().filename());
        if (name.size() <= kPartSuffix.size() ||
            name.compare(name.size() - kPartSuffix.size(), kPartSuffix.size(), kPartSuffix) != 0)
            continue;
        // NAME.PID or NAME.PID-N before the suffix.
        std::string_view stem = std::string_view(name).substr(0, name.size() - kPartSuffix.size());
        // For process 412, map-a.dat.412-2.pellwick-part loses the suffix, then -2, then .412,
        // which leaves map-a.dat. A dash marks an attempt only after the last dot, so the one in
        // map-a stays.
        if (const std::size_t dash = stem.rfind('-');
            dash != std::string_view::npos && dash > stem.rfind('.') && dash + 1 < stem.size()) {
            std::uint64_t attempt = 0;
            std::string_view digits = stem.substr(dash + 1);
            if (takeNumber(digits, attempt) && digits.empty()) stem = stem.substr(0, dash);
        }
        if (stem.size() <= tag.size() ||
            stem.substr(stem.size() - tag.size()) != std::string_view(tag))
            continue;
        const std::string_view target = stem.substr(0, stem.size() - tag.size());
        if (target.empty()) continue;
        // The input it was made for: same folder, a name that is `target` or
        // starts with it.
        const fs::path rel = it->path().parent_path().lexically_relative(outRoot);
        const fs::path inputFolder = rel == "." ? inRoot : inRoot / rel;
        bool hasInput = false;
        // An input folder that cannot be read leaves hasInput false, and the part file is then not
        // listed.
        for (fs::directory_iterator in(inputFolder, e); !e && in != fs::directory_iterator();
             in.increment(e)) {
            std::error_code f;
            if (!in->is_regular_file(f)) continue;
            const std::string inputName = utf8(in->path().filename());
            if (inputName.compare(0, target.size(), target) == 0) {
                hasInput = true;
                break;
            }
        }
        if (hasInput) own.push_back(it->path());
    }
    return own;
}

} // namespace quillmere::decompressor
