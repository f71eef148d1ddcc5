#include "decompressor/decodedsize.h"

#include "text/textfile.h"
#include "texture/files.h"

namespace quillmere::decompressor {

std::optional<std::uint32_t> statedSize(const std::filesystem::path& container) {
    files::Bytes header;
    if (!files::readPart(container, 0, 8, header) || header.size() < 8) return std::nullopt;
    if (header[0] != 'P' || header[1] != 'K' || header[2] != '0' || header[3] != '1')
        return std::nullopt;
    return static_cast<std::uint32_t>(header[4] | header[5] << 8 | header[6] << 16 |
                                      static_cast<std::uint32_t>(header[7]) << 24);
}

std::string sizeMismatch(std::uint32_t stated, const std::filesystem::path& output) {
    std::uint64_t written = 0;
    if (!files::fileSize(output, written)) written = 0;
    if (written == stated) return {};
    return text::groupedNumber(written) + (written == 1 ? " byte was" : " bytes were") +
           " written, but the compressed file states " + text::groupedNumber(stated);
}

} // namespace quillmere::decompressor
