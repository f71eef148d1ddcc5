#pragma once
// The texture browser's export of one texture: where it goes under the
// chosen folder, and writing it as a TGA image (the texture's bytes from
// offset 15 on) or as a PNG picture. Both are written through the cores'
// safe write. Safe to call from worker threads.

#include <QString>

namespace quillmere {

enum class ExportFormat { Tga, Png };

// The file for the texture `name` (relative to the browsed folder, ending in
// ".sst") under `targetFolder`, subfolders kept, with the format's extension.
QString exportTarget(const QString& targetFolder, const QString& name, ExportFormat format);

// Writes the texture `source` to `target` (its folder made when needed).
// Empty on success, otherwise a sentence naming the file and the reason.
QString exportTexture(const QString& source, const QString& name, const QString& target,
                      ExportFormat format);

} // namespace quillmere
