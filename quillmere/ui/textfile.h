#pragma once
// Plain text files of the text panels, read as bytes: UTF-8 when the bytes
// are valid UTF-8, otherwise Windows-1252, the game's single-byte code page.
// A file is written back in the encoding and with the line ending it was
// read with.

#include <QByteArray>
#include <QString>
#include <optional>

namespace quillmere {

enum class TextEncoding { Utf8, Windows1252 };

struct DecodedText {
    QString text; // lines separated by "\n" alone
    TextEncoding encoding = TextEncoding::Utf8;
    bool byteOrderMark = false;                // the UTF-8 file began with a BOM
    QString lineEnding = QStringLiteral("\n"); // "\r\n" when the file used it
};

DecodedText decodeText(const QByteArray& bytes);

// The text in the encoding and line ending of `like`; nothing when a
// character cannot be written in that encoding.
std::optional<QByteArray> encodeText(const QString& text, const DecodedText& like);

// Windows-1252 on its own, for tests and for the texts above.
QString fromWindows1252(const QByteArray& bytes);
std::optional<QByteArray> toWindows1252(const QString& text);

} // namespace quillmere
