#include "ui/textureexport.h"

#include "platform/host.h"
#include "texture/files.h"
#include "texture/image/imageexport.h"
#include "texture/texture.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace quillmere {

namespace {

// Makes the folder `target` goes into, with the folders above it. Empty
// when it is there, else a sentence naming the folder and the reason.
QString makeFolderOf(const QString& target) {
    namespace fs = std::filesystem;
    const fs::path folder = toFsPath(QFileInfo(target).absolutePath());
    std::error_code error;
    fs::create_directories(files::longPathForm(folder), error);
    if (!error) return QString();
    if (error == std::errc::file_exists) // a link that leads nowhere, say
        return QString::fromStdString("Cannot make the folder " + files::displayPath(folder) +
                                      ": something that is not a folder has that name.");
    return QString::fromStdString(files::describe("make the folder", folder, error));
}

} // namespace

QString exportTarget(const QString& targetFolder, const QString& name, ExportFormat format) {
    QString out = QDir(targetFolder).filePath(name);
    out.chop(4); // ".sst"
    out += format == ExportFormat::Tga ? QStringLiteral(".tga") : QStringLiteral(".png");
    return out;
}

QString exportTexture(const QString& source, const QString& /*name*/, const QString& target,
                      ExportFormat format) {
    if (const QString failure = makeFolderOf(target); !failure.isEmpty()) return failure;
    if (format == ExportFormat::Tga) {
        const texture::Status s = texture::exportTga(toFsPath(source), toFsPath(target));
        return s ? QString() : QString::fromStdString(s.message);
    }
    // The same PNG writer as quillmere-cli --export-png.
    const texture::Status s = texture::image::exportPng(toFsPath(source), toFsPath(target));
    return s ? QString() : QString::fromStdString(s.message);
}

} // namespace quillmere
