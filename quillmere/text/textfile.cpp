/*
 * Opens a text file in stages, size, bytes, then encoding, each of which can end with a message
 * for the player.
 */
#include "text/textfile.h"

namespace quillmere::text {

std::string groupedNumber(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // Works from the right, so no comma shifts the places still to come: 32000007 gets commas at
    // 5, then at 2, giving 32,000,007.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

files::Status openTextFile(const std::filesystem::path& path,
                           std::shared_ptr<const TextDocument>& document) {
    std::uint64_t size = 0;
    if (files::Status s = files::fileSize(path, size); !s) return s;
    if (size > kMaxTextFileBytes)
        return files::Status::failure(
            files::displayPath(path) + " is too large for the text panels: it holds " +
            groupedNumber(size) + " bytes, and they open files of up to " +
            groupedNumber(kMaxTextFileBytes) +
            " bytes. Open it in another text editor, or split it first.");
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    // Asks for exactly the size measured above: a file that shrank since then fails as ended
    // early.
    const files::Status read =
        files::readBlocks(path, 0, size, 1, [&](const files::Byte* data, std::size_t count) {
            bytes.append(reinterpret_cast<const char*>(data), count);
            return files::Status::success();
        });
    if (!read) return read;
    if (const std::string problem = keepProblem(bytes); !problem.empty())
        return files::Status::failure(files::displayPath(path) +
                                      " cannot be opened in the text panels. " + problem +
                                      " Open it in another text editor.");
    // Set only here, so a failed open leaves the caller's document as it was.
    document = std::make_shared<const TextDocument>(TextDocument::fromBytes(std::move(bytes)));
    return files::Status::success();
}

} // namespace quillmere::text
