/*
 * Turns the window's strings into file-system paths for the core's export functions and their
 * results back into strings, keeping no state between calls.
 */
#include "ui/textureexport.h"

#include "platform/host.h"

namespace quillmere {

QString exportTarget(const QString& targetFolder, const QString& name, ExportFormat format) {
    return fromFsPath(texture::exportTarget(toFsPath(targetFolder), toFsPath(name), format));
}

QString exportTexture(const QString& source, const QString& target, ExportFormat format) {
    const files::Status s = texture::exportTexture(toFsPath(source), toFsPath(target), format);
    // fromStdString decodes UTF-8, so the core's message must be in that encoding.
    return s ? QString() : QString::fromStdString(s.message);
}

} // namespace quillmere
