/*
 * Compares the size a compressed container states in its header with the size of the decoded file
 * on disk.
 */
#include "decompressor/decodedsize.h"

#include "text/textfile.h"
#include "texture/files.h"
#include "texture/texture.h"

namespace quillmere::decompressor {

std::optional<std::uint32_t> statedSize(const std::filesystem::path& container) {
    files::Bytes header;
    if (!files::readPart(container, 0, 8, header) || header.size() < 8) return std::nullopt;
    if (!texture::isCompressed(header.data(), header.size())) return std::nullopt;
    return le32(header.data() + 4);
}

std::string sizeMismatch(std::uint32_t stated, const std::filesystem::path& output) {
    std::uint64_t written = 0;
    // An output whose size cannot be read counts as 0 bytes, so a stated size of 86,636 then gives
    // a mismatch.
    if (!files::fileSize(output, written)) written = 0;
    if (written == stated) return {};
    return text::groupedNumber(written) + (written == 1 ? " byte was" : " bytes were") +
           " written, but the compressed file states " + text::groupedNumber(stated);
}

} // namespace quillmere::decompressor
