#pragma once
// The texture the studio shows, from opening to export, as one object.
//
//   open a texture  ->  its working copy ("tmptga2.sst")  ->  the preview
//   export          ->  the working copy from offset 15 on ("tmpsst.tga")
//                       ->  the file the user chose
//   convert an image -> the working texture ("tmptga.sst"), then opened as above
//
// The bytes of a session travel only through working files of its own
// (files::PrivateFile: the fixed name followed by the process id and a
// counter), so that two studios, or a studio and a batch conversion, never
// see each other's pictures. Each step then puts its result in place under
// the fixed name as well (files::publish), where the studio keeps its
// working files between runs; the conversion takes its texture prefix from
// the fixed "tmptga.sst". The session's own files go when it ends.
//
// Every step reports success or a sentence saying what failed and why. A
// failed open leaves no texture behind: the picture, the information line
// and the working copy are forgotten, so a later export refuses instead of
// writing a texture that is not on screen.

#include "texture/files.h"
#include "texture/image/imageimport.h"
#include "texture/texture.h"

#include <filesystem>
#include <string>

namespace quillmere::texture {

class TextureSession {
  public:
    explicit TextureSession(std::filesystem::path workFolder);

    // Shows the texture `path`: checks it, copies it to the working copy and
    // builds its preview under `view` from that copy. On failure the session
    // is empty afterwards.
    Status open(const std::filesystem::path& path, View view);

    // Forgets the shown texture.
    void clear();

    // Writes the TGA of the shown texture to the export working file. Refused
    // when no texture is shown or its working copy changed since.
    Status prepareExport();

    // Copies the export working file to `target`, replacing it; refused when
    // `target` is the shown texture's own file or one of the working files.
    Status finishExport(const std::filesystem::path& target);
    // The refusals of finishExport alone, for a window to give before it asks
    // about replacing `target`.
    Status checkExportTarget(const std::filesystem::path& target) const;

    // Builds the working texture from the image `image` (TGA, PNG or BMP;
    // nothing is shown yet: open() the working texture to show it).
    Status convert(const std::filesystem::path& image);
    // What the last convert() read and made.
    const image::Imported& lastImport() const { return imported_; }

    // Copies the working texture to `target`; refused when `target` is the
    // TGA it was built from or one of the working files.
    Status saveConverted(const std::filesystem::path& tga, const std::filesystem::path& target);
    // The refusals of saveConverted alone.
    Status checkConvertTarget(const std::filesystem::path& tga,
                              const std::filesystem::path& target) const;

    bool hasTexture() const { return shown_; }
    const std::filesystem::path& source() const { return source_; }
    const Preview& preview() const { return preview_; }
    // The preview bitmap; empty when there is no picture or it is too large.
    const Bytes& bitmap() const { return bitmap_; }
    bool tooLargeToPreview() const { return tooLarge_; }
    // "W x H pixels, B bits per pixel" and what else the picture needs said;
    // empty when no texture is shown.
    std::string infoLine() const;

    // The session's own working files.
    const std::filesystem::path& previewCopy() const { return previewCopy_.path(); }
    const std::filesystem::path& exportFile() const { return exportFile_.path(); }
    const std::filesystem::path& convertFile() const { return convertFile_.path(); }
    // The working files under their fixed names.
    std::filesystem::path fixedFile(const char* name) const { return workFolder_ / name; }

  private:
    bool isWorkFile(const std::filesystem::path& path) const;

    std::filesystem::path workFolder_; // holds the working files
    files::PrivateFile previewCopy_;   // the texture shown, as copied at its open
    files::PrivateFile exportFile_;    // the TGA of the last export
    files::PrivateFile convertFile_;   // the texture of the last conversion
    bool shown_ = false;               // a texture is on screen
    std::filesystem::path source_;     // the file it was opened from
    std::uint64_t copySize_ = 0;       // length of its working copy when it was made
    Preview preview_;                  // its sizes (the bitmap is kept in bitmap_)
    Bytes bitmap_;                     // its preview bitmap; memory reused by the next
    bool tooLarge_ = false;            // larger than kMaxPreviewPixels: no bitmap built
    bool exportReady_ = false;         // the export file holds the shown texture's TGA
    image::Imported imported_;         // what the last conversion read and made
};

} // namespace quillmere::texture
