// Decoding and encoding of the text panels' files.

#include "ui/textfile.h"

#include <gtest/gtest.h>

using namespace quillmere;

// Decodes all 256 byte values in one string, so a byte that decoded to nothing or to two
// characters shows up as a wrong size, and two bytes mapped to one character show up on the way
// back.
TEST(Windows1252, EveryByteSurvivesARoundTrip) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const QString text = fromWindows1252(all);
    // Stops here on a wrong size, because the lines below index the text as far as 0xE9.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0x81], QChar(0x0081)); // undefined in the code page, kept
    EXPECT_EQ(text[0x92], QChar(0x2019));
    EXPECT_EQ(text[0x9F], QChar(0x0178));
    EXPECT_EQ(text[0xE9], QChar(0x00E9));
    EXPECT_EQ(toWindows1252(text), std::optional<QByteArray>(all));
    // U+0416 is a Cyrillic letter with no byte in this code page: the encoder must return no value
    // instead of putting a substitute in its place.
    EXPECT_FALSE(toWindows1252(QStringLiteral("\u0416")).has_value());
}

TEST(TextFile, ChoosesTheEncodingAndLineEnding) {
    struct Case {
        QByteArray bytes;
        TextEncoding encoding;
        const char* ending;
        QString text;
    };
    // Bytes that are valid UTF-8 are taken as UTF-8, the rest as Windows-1252. In E9 74 E9 the
    // first byte would need continuation bytes after it, and a lone C3 is a lead byte with nothing
    // following. Text without a line break reports LF.
    const Case cases[] = {
        {QByteArray("a\r\nb"), TextEncoding::Utf8, "\r\n", QStringLiteral("a\nb")},
        {QByteArray("a\nb"), TextEncoding::Utf8, "\n", QStringLiteral("a\nb")},
        {QByteArray("\xC3\xA9"), TextEncoding::Utf8, "\n", QStringLiteral("\u00E9")},
        {QByteArray("\xE9t\xE9"), TextEncoding::Windows1252, "\n", QStringLiteral("\u00E9t\u00E9")},
        {QByteArray("\xC3"), TextEncoding::Windows1252, "\n", QStringLiteral("\u00C3")},
    };
    for (const auto& c : cases) {
        const DecodedText d = decodeText(c.bytes);
        EXPECT_EQ(d.encoding, c.encoding) << c.bytes.toHex().constData();
        EXPECT_EQ(d.lineEnding, QLatin1String(c.ending)) << c.bytes.toHex().constData();
        EXPECT_EQ(d.text, c.text) << c.bytes.toHex().constData();
        EXPECT_EQ(encodeText(d.text, d), std::optional<QByteArray>(c.bytes))
            << c.bytes.toHex().constData();
    }
    const DecodedText bom = decodeText(QByteArray("\xEF\xBB\xBFx"));
    EXPECT_TRUE(bom.byteOrderMark);
    EXPECT_EQ(bom.text, QStringLiteral("x"));
    // The second argument supplies only the format: the new text "y" is written with the mark that
    // was found when "x" was decoded.
    EXPECT_EQ(encodeText(QStringLiteral("y"), bom), std::optional<QByteArray>("\xEF\xBB\xBFy"));
}
