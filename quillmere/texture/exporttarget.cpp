/*
 * Works out where a texture's export goes, makes its folder, passes the writing to the TGA or PNG
 * exporter, and limits how many exports run at once.
 */
#include "texture/exporttarget.h"

#include "texture/image/imageexport.h"
#include "texture/texture.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace quillmere::texture {

namespace fs = std::filesystem;
using files::Status;

fs::path exportTarget(const fs::path& targetFolder, const fs::path& name, ExportFormat format) {
    const char* extension = format == ExportFormat::Tga ? ".tga" : ".png";
    std::u8string file = name.filename().u8string();
    // Changes only A to Z, so the bytes of other UTF-8 characters stay as they are.
    const auto lower = [](char8_t c) {
        return c >= u8'A' && c <= u8'Z' ? static_cast<char8_t>(c - u8'A' + u8'a') : c;
    };
    const std::u8string ending = u8".sst";
    // The size test must come first: in a shorter name, end() - 4 is out of range. For TGA,
    // Wall.SST becomes Wall.tga and wall.dds becomes wall.dds.tga.
    if (file.size() >= ending.size() &&
        std::equal(ending.begin(), ending.end(), file.end() - 4,
                   [&](char8_t a, char8_t b) { return a == lower(b); }))
        file.resize(file.size() - ending.size());
    file += std::u8string(extension, extension + 4);
    // Needs a relative name: joining an absolute one would drop targetFolder.
    return targetFolder / name.parent_path() / fs::path(file);
}

Status makeFolderOf(const fs::path& target) {
    const fs::path folder = target.parent_path();
    if (folder.empty()) return Status::success();
    std::error_code error;
    // A folder that already exists is no error here.
    fs::create_directories(files::longPathForm(folder), error);
    if (!error) return Status::success();
    if (error == std::errc::file_exists) // a link that leads nowhere, say
        return Status::failure("Cannot make the folder " + files::displayPath(folder) +
                               ": something that is not a folder has that name.");
    return Status::failure(files::describe("make the folder", folder, error));
}

Status exportTexture(const fs::path& source, const fs::path& target, ExportFormat format) {
    if (Status s = makeFolderOf(target); !s) return s;
    return format == ExportFormat::Tga ? exportTga(source, target)
                                       : image::exportPng(source, target);
}

int exportThreads(int cores) {
    // 128 MiB over 8 MiB allows 16 exports: 4 cores give 4, 32 give 16, and 0 still gives 1.
    const auto byMemory = static_cast<int>(kExportMemoryBudget / kExportBytesAtMost);
    return std::max(1, std::min(cores, byMemory));
}

} // namespace quillmere::texture
