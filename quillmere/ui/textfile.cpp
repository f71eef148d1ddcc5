/*
 * Converts text files between bytes and strings without losing how they were stored. Decoding
 * records the encoding, byte order mark and line ending beside the text, and encoding takes that
 * record back to write an edited text in the same form.
 */
#include "ui/textfile.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace quillmere {

namespace {

// Windows-1252 bytes 0x80-0x9F. The five bytes the code page leaves
// undefined map to the control character of the same number, so every byte
// survives a round trip.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QString fromWindows1252(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // The unsigned cast keeps the index in range where char is signed: byte 0x93 gives index
        // 19, U+201C.
        text += (b >= 0x80 && b < 0xA0) ? QChar(kHighControls[b - 0x80]) : QChar(b);
    }
    return text;
}

std::optional<QByteArray> toWindows1252(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes += static_cast<char>(u);
            continue;
        }
        // The table is searched backwards here: U+20AC sits at index 0 and becomes byte 0x80. A
        // character outside the code page, either half of a surrogate pair included, fails the
        // whole conversion instead of being replaced.
        int found = -1;
        for (int i = 0; i < 32; ++i)
            if (kHighControls[i] == u) found = i;
        if (found < 0) return std::nullopt;
        bytes += static_cast<char>(0x80 + found);
    }
    return bytes;
}

DecodedText decodeText(const QByteArray& bytes) {
    DecodedText d;
    d.byteOrderMark = bytes.startsWith("\xEF\xBB\xBF");
    // Stateless: a sequence cut short at the end is an error, not pending input.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        d.encoding = TextEncoding::Windows1252;
        // The bytes EF BB BF are now three ordinary characters of the text, not a mark.
        d.byteOrderMark = false;
        text = fromWindows1252(bytes);
    }
    if (text.contains(QStringLiteral("\r\n"))) {
        d.lineEnding = QStringLiteral("\r\n");
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    d.text = text;
    return d;
}

// Expects lines separated by LF alone: with a CRLF record, a CRLF left in the text would come out
// as CR CR LF.
std::optional<QByteArray> encodeText(const QString& text, const DecodedText& like) {
    QString withEndings = text;
    if (like.lineEnding != QStringLiteral("\n"))
        withEndings.replace(QStringLiteral("\n"), like.lineEnding);
    if (like.encoding == TextEncoding::Windows1252) return toWindows1252(withEndings);
    QStringEncoder utf8(QStringConverter::Utf8, like.byteOrderMark
                                                    ? QStringConverter::Flag::WriteBom
                                                    : QStringConverter::Flag::Default);
    QByteArray bytes = utf8.encode(withEndings);
    // An unpaired surrogate has no UTF-8 form, so nothing is returned.
    if (utf8.hasError()) return std::nullopt;
    return bytes;
}

} // namespace quillmere
