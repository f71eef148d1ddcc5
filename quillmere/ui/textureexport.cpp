#include "ui/textureexport.h"

#include "platform/host.h"
#include "texture/image/imageexport.h"
#include "texture/texture.h"

#include <QDir>
#include <QFileInfo>

namespace quillmere {

QString exportTarget(const QString& targetFolder, const QString& name, ExportFormat format) {
    QString out = QDir(targetFolder).filePath(name);
    out.chop(4); // ".sst"
    out += format == ExportFormat::Tga ? QStringLiteral(".tga") : QStringLiteral(".png");
    return out;
}

QString exportTexture(const QString& source, const QString& /*name*/, const QString& target,
                      ExportFormat format) {
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (format == ExportFormat::Tga) {
        const texture::Status s = texture::exportTga(toFsPath(source), toFsPath(target));
        return s ? QString() : QString::fromStdString(s.message);
    }
    // The same PNG writer as quillmere-cli --export-png.
    const texture::Status s = texture::image::exportPng(toFsPath(source), toFsPath(target));
    return s ? QString() : QString::fromStdString(s.message);
}

} // namespace quillmere
