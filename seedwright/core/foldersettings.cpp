/*
 * Converts a one-value settings file between Windows-1252 bytes on disk and UTF-8 in memory.
 * Reading cuts the value out of the raw bytes and decodes only that part. Writing converts the
 * value before it touches the file, so an unstorable character changes nothing on disk.
 */
#include "core/foldersettings.h"

#include "host/safewrite.h"

#include <fstream>
#include <iterator>

namespace seedwright::settings {

std::string parseFirstValue(const std::string& content) {
    std::size_t i = 0;
    while (i < content.size() && (content[i] == ' ' || content[i] == '\t'))
        ++i;
    const std::size_t lineEnd = content.find_first_of("\r\n", i);
    const std::size_t end = lineEnd == std::string::npos ? content.size() : lineEnd;
    if (i < end && content[i] == '"') {
        const std::size_t close = content.find('"', i + 1);
        // A closing quote beyond the line end does not count. For "D:\Maps" old, the quotes are at
        // 0 and 8, so the 7 characters between them are returned and the rest is dropped.
        const std::size_t stop = close == std::string::npos || close > end ? end : close;
        return content.substr(i + 1, stop - i - 1);
    }
    return content.substr(i, end - i);
}

std::optional<std::string> readFolderSetting(const host::fs::path& file) {
    std::error_code ec;
    if (!host::fs::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // Only the first line matters; a settings file is never large, but a
    // stray big file must not be read whole.
    std::string head;
    head.resize(64 * 1024);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than the buffer sets the fail and end-of-file bits but not the bad bit, so it
    // passes here and gcount() gives its real length.
    if (in.bad()) return std::nullopt;
    head.resize(static_cast<std::size_t>(in.gcount()));
    return host::cp1252ToUtf8(parseFirstValue(head));
}

host::FileResult writeFolderSetting(const host::fs::path& file, const std::string& folder) {
    const auto bytes = host::utf8ToCp1252(folder);
    if (!bytes)
        return host::FileResult::failure("the folder name holds a character that " +
                                         host::utf8FromPath(file.filename()) +
                                         " cannot store (Windows-1252)");
    return host::writeFileReplacing(file, *bytes + "\r\n");
}

} // namespace seedwright::settings
