// Arbitrary bytes as a texture (preview in every view, the TGA export the
// studio and the console program run) and as an image to convert (the
// conversion the studio runs, on top of a previous working texture, then the
// preview of what it built). Besides the sanitizers, the sizes the code
// promises are checked.

#include "texture/image/imageimport.h"
#include "texture/texture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

using namespace quillmere;
using namespace quillmere::texture;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Pictures of up to 4096 pixels: larger ones only take longer.
const image::Limits kLimits{std::uint64_t(1) << 12};

void previewAll(const Bytes& bytes) {
    for (View view : {View::Picture, View::MaskedPicture, View::AlphaMask}) {
        const Preview p = buildPreview(bytes, view);
        if (p.bitmap.empty()) {
            check(p.rows == 0);
            continue;
        }
        check(p.rows > 0 && p.rows <= p.height && p.width > 0);
        const std::size_t stride = (std::size_t(p.width) * 3 + 3) / 4 * 4;
        check(p.bitmap.size() == kBitmapHeaderSize + stride * std::size_t(p.rows));
        const std::size_t perPixel = p.hasAlpha ? 4 : 3;
        check(std::size_t(p.width) * perPixel * std::size_t(p.rows) <= bytes.size() - kPixelsAt);
    }
}

// The export writes files: they go into a folder of this process's own,
// removed when the process ends.
struct ExportFolder {
    std::filesystem::path path;
    ExportFolder() {
        std::error_code error;
        path = std::filesystem::temp_directory_path(error) /
               ("quillmere-texture-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path, error);
    }
    ~ExportFolder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
};
const std::filesystem::path& exportFolder() {
    static const ExportFolder folder;
    return folder.path;
}

// The TGA export of the texture: refused (nothing written) unless every row
// of the picture is there; when written, the image holds all of the texture
// from its TGA header on (rows turned round where the origin bits say, the
// bits then cleared).
void exportAsTga(const Bytes& bytes) {
    const std::filesystem::path texture = exportFolder() / "in.sst";
    const std::filesystem::path tga = exportFolder() / "out.tga";
    {
        std::ofstream out(texture, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        check(static_cast<bool>(out));
    }
    const RowLayout layout =
        layoutOf(bytes.data(), std::min<std::size_t>(bytes.size(), kPixelsAt), bytes.size());
    std::error_code error;
    const files::Status exported = exportTga(texture, tga);
    const bool written = std::filesystem::exists(tga, error);
    check(written == exported.ok);
    check(exported.ok == wholePictureProblem(layout).empty());
    if (exported.ok) {
        check(std::filesystem::file_size(tga, error) == bytes.size() - kTgaStart);
        std::ifstream in(tga, std::ios::binary);
        char header[kTgaHeaderSize] = {};
        in.read(header, sizeof header);
        check(in.gcount() == static_cast<std::streamsize>(kTgaHeaderSize));
        check((static_cast<Byte>(header[kTgaDescriptorAt]) & kOriginBits) == 0);
        std::filesystem::remove(tga, error);
    } else {
        check(!exported.message.empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, data + size);
    previewAll(bytes);
    (void)isCompressed(data, size);

    exportAsTga(bytes);

    // The input as an image file, converted over a previous texture made of
    // the input's own first bytes: in memory, as image::importImage converts
    // a file (the image tests hold the two to the same bytes).
    const Bytes previous(data, data + std::min<std::size_t>(size, 40));
    const image::Built built = image::buildTexture(bytes, previous, kLimits);
    check(built.ok != built.texture.empty());
    if (built.ok) {
        check(built.texture.size() >= kPixelsAt);
        previewAll(built.texture);
    }
    return 0;
}
