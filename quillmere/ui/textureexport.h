#pragma once
// The texture browser's export of one texture, in the window's strings:
// the rule and the writing are the core's (texture/exporttarget.h). Safe to
// call from worker threads.

#include "texture/exporttarget.h"

#include <QString>

namespace quillmere {

using texture::ExportFormat;

// The file for the texture `name` (relative to the browsed folder) under
// `targetFolder`, subfolders kept, with the format's extension.
QString exportTarget(const QString& targetFolder, const QString& name, ExportFormat format);

// Writes the texture `source` to `target` (its folder made when needed).
// Empty on success, otherwise a sentence naming the file and the reason.
QString exportTexture(const QString& source, const QString& target, ExportFormat format);

} // namespace quillmere
