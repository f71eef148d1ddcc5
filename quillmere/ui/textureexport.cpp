#include "ui/textureexport.h"

#include "platform/host.h"
#include "texture/texture.h"
#include "texture/thumbnail.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace quillmere {

QString exportTarget(const QString& targetFolder, const QString& name, ExportFormat format) {
    QString out = QDir(targetFolder).filePath(name);
    out.chop(4); // ".sst"
    out += format == ExportFormat::Tga ? QStringLiteral(".tga") : QStringLiteral(".png");
    return out;
}

namespace {

// The PNG file of the whole texture, in memory.
QString encodePng(const QString& source, const QString& name, QByteArray& png) {
    const texture::Thumbnail t = texture::makeThumbnail(toFsPath(source), 0);
    if (t.kind == texture::Thumbnail::Kind::Compressed)
        return QStringLiteral("%1 is still compressed.").arg(name);
    if (t.kind == texture::Thumbnail::Kind::Broken) return QString::fromStdString(t.problem);
    const QImage image(t.rgba.data(), t.pictureWidth, t.pictureHeight, t.pictureWidth * 4,
                       QImage::Format_RGBA8888);
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return QStringLiteral("Cannot make the PNG picture of %1.").arg(name);
    return {};
}

} // namespace

QString exportTexture(const QString& source, const QString& name, const QString& target,
                      ExportFormat format) {
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (format == ExportFormat::Tga) {
        const texture::Status s = texture::exportTga(toFsPath(source), toFsPath(target));
        return s ? QString() : QString::fromStdString(s.message);
    }
    QByteArray png;
    if (QString failure = encodePng(source, name, png); !failure.isEmpty()) return failure;
    const auto* data = reinterpret_cast<const files::Byte*>(png.constData());
    const files::Status s =
        files::writeAll(toFsPath(target), files::Bytes(data, data + png.size()));
    return s ? QString() : QString::fromStdString(s.message);
}

} // namespace quillmere
