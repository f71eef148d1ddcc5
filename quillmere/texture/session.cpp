/*
 * Carries one texture from opening to export, and one image through conversion, by way of working
 * files. Each operation writes the session's own file first and then publishes it under the fixed
 * name. Flags keep the steps in order: open sets shown_, prepareExport needs it and sets
 * exportReady_, and finishExport needs both. Conversion stands apart from these flags and leaves
 * the shown texture alone until open is called on its result.
 */
#include "texture/session.h"

namespace quillmere::texture {

namespace fs = std::filesystem;

// The working files are built from workFolder_, which must stay declared before them in the class,
// since members are initialised in order of declaration.
TextureSession::TextureSession(fs::path workFolder)
    : workFolder_(std::move(workFolder)), previewCopy_(workFolder_ / kPreviewCopyName),
      exportFile_(workFolder_ / kExportName), convertFile_(workFolder_ / kConvertName) {}

// Dropping exportReady_ keeps finishExport from handing out the previous texture's image.
// imported_ is left alone, so lastImport still answers after the converted texture is opened.
void TextureSession::clear() {
    shown_ = false;
    source_.clear();
    copySize_ = 0;
    preview_ = Preview{};
    bitmap_.clear();
    tooLarge_ = false;
    exportReady_ = false;
}

// Both sets of names count: overwriting a session file would spoil the current work, and
// overwriting a fixed one would spoil what is kept between runs.
bool TextureSession::isWorkFile(const fs::path& path) const {
    for (const char* name : {kPreviewCopyName, kExportName, kConvertName})
        if (files::sameFile(path, fixedFile(name))) return true;
    return files::sameFile(path, previewCopy()) || files::sameFile(path, exportFile()) ||
           files::sameFile(path, convertFile());
}

// Everything is cleared first and shown_ is set last, so a return at any failed step in between
// leaves no texture shown.
Status TextureSession::open(const fs::path& path, View view) {
    clear();
    Header header;
    std::uint64_t size = 0;
    // Comes before the copy, so a file too short to be a texture does not replace the working
    // copy.
    if (Status s = checkTexture(path, header, size); !s) return s;
    // The working copy is what the export writes out, so the picture is built
    // from it: what is shown is what gets written.
    if (!files::sameFile(path, previewCopy()))
        if (Status s = files::copyReplacing(path, previewCopy()); !s) return s;
    if (Status s = files::publish(previewCopy(), fixedFile(kPreviewCopyName)); !s) return s;
    // Measured on the copy rather than taken from `size`, because prepareExport later compares the
    // copy with this length.
    std::uint64_t copied = 0;
    if (Status s = files::fileSize(previewCopy(), copied); !s) return s;

    // Negative sizes must not reach the product: -2 x -3 would otherwise pass for 6 pixels.
    const std::uint64_t pixels =
        header.width > 0 && header.height > 0
            ? static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.height)
            : 0;
    // Only the header's facts are filled in here; the bitmap stays empty and preview_.rows is not
    // set. The texture still counts as shown, so it can be exported.
    if (pixels > kMaxPreviewPixels) {
        preview_.width = header.width;
        preview_.height = header.height;
        preview_.bitsPerPixel = header.bitsPerPixel;
        preview_.hasAlpha = header.bitsPerPixel == 32;
        tooLarge_ = true;
    } else {
        auto built = previewFileInto(previewCopy(), view, bitmap_);
        if (!built) {
            bitmap_.clear();
            return Status::failure("Cannot read " + files::displayPath(previewCopy()) +
                                   ": it changed while the preview was built.");
        }
        preview_ = *built;
    }
    shown_ = true;
    source_ = path;
    copySize_ = copied;
    return Status::success();
}

std::string TextureSession::infoLine() const {
    if (!shown_) return {};
    const Preview& p = preview_;
    std::string info = std::to_string(p.width) + " x " + std::to_string(p.height) + " pixels, " +
                       std::to_string(p.bitsPerPixel) + " bits per pixel";
    // Returns before the row test below, which would compare the height with a row count that open
    // did not fill in.
    if (tooLarge_)
        return info + ": too large to preview (the preview shows at most " +
               std::to_string(kMaxPreviewPixels >> 20) + " megapixels). Export to TGA still works.";
    if (p.width <= 0 || p.height <= 0)
        info += " (no picture)";
    else if (p.rows < p.height)
        info += " (the file holds " + std::to_string(p.rows) + " whole rows)";
    if (!p.hasAlpha) info += " - No Alpha Channel Present";
    return info;
}

// The flag drops at the start and rises only after publishing, so a failure at any step makes
// finishExport refuse instead of copying an older or partial image.
Status TextureSession::prepareExport() {
    exportReady_ = false;
    if (!shown_) return Status::failure("No texture is shown. Open a texture first.");
    std::uint64_t size = 0;
    if (Status s = files::fileSize(previewCopy(), size); !s) return s;
    if (size != copySize_)
        return Status::failure("The working copy " + files::displayPath(previewCopy()) +
                               " was changed by another program. Open the texture again.");
    // source_ is passed along so that a complaint about an incomplete picture names the file the
    // user opened, not the working copy.
    if (Status s = exportTga(previewCopy(), exportFile(), source_); !s) return s;
    if (Status s = files::publish(exportFile(), fixedFile(kExportName)); !s) return s;
    exportReady_ = true;
    return Status::success();
}

// Leaves exportReady_ set, so one prepared image can be copied to several targets.
Status TextureSession::finishExport(const fs::path& target) {
    if (!shown_) return Status::failure("No texture is shown. Open a texture first.");
    if (!exportReady_)
        return Status::failure("The TGA image of the shown texture has not been written to " +
                               files::displayPath(exportFile()) + ".");
    if (Status s = checkExportTarget(target); !s) return s;
    return files::copyReplacing(exportFile(), target);
}

// Changes nothing, so it can be asked ahead of time; finishExport asks again just before it
// copies.
Status TextureSession::checkExportTarget(const fs::path& target) const {
    if (files::sameFile(target, source_))
        return Status::failure("Cannot write " + files::displayPath(target) +
                               ": it is the texture being exported.");
    if (isWorkFile(target))
        return Status::failure("Cannot write " + files::displayPath(target) +
                               ": it is one of the studio's working files.");
    return Status::success();
}

// The old import result is dropped first, so a refused conversion does not leave the previous
// one's details in lastImport.
Status TextureSession::convert(const fs::path& image) {
    imported_ = image::Imported{};
    const fs::path fixed = fixedFile(kConvertName);
    // The fixed file is handed to the import beside the image and is replaced by the publish at
    // the end, so it cannot also be the image.
    if (files::sameFile(image, fixed))
        return Status::failure("Cannot write " + files::displayPath(fixed) +
                               ": it is the image being converted.");
    if (Status s = image::importImage(image, convertFile(), fixed, imported_); !s) return s;
    return files::publish(convertFile(), fixed);
}

// Works from the session's own conversion file, not the fixed one, which another studio may have
// replaced since.
Status TextureSession::saveConverted(const fs::path& tga, const fs::path& target) {
    if (Status s = checkConvertTarget(tga, target); !s) return s;
    return files::copyReplacing(convertFile(), target);
}

// The caller has to pass the image's path again as `tga`; it is tested first so that the message
// names the closer reason.
Status TextureSession::checkConvertTarget(const fs::path& tga, const fs::path& target) const {
    if (files::sameFile(target, tga))
        return Status::failure("Cannot write " + files::displayPath(target) +
                               ": it is the TGA image being converted.");
    if (isWorkFile(target))
        return Status::failure("Cannot write " + files::displayPath(target) +
                               ": it is one of the studio's working files.");
    return Status::success();
}

} // namespace quillmere::texture
