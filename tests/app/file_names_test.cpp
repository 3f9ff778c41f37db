// File names that are bytes, not always UTF-8: the window's text for them gives the same bytes
// back and is itself valid UTF-8, so it can live in the settings file.
#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "app/file_names.hpp"

using vemra::app::path_bytes;
using vemra::app::path_from_qt;
using vemra::app::path_shown;
using vemra::app::path_text;

namespace {

struct Name {
    const char* what;
    std::string bytes;
    bool plain_utf8;  // valid UTF-8 with no character of the kept range: text unchanged
};

const Name kNames[] = {
    {"ascii", "/music/a b.mp3", true},
    {"cyrillic", "/музыка/Песня №1.mp3", true},
    {"four-byte character", "/m/\xF0\x9F\x8E\xB5.ogg", true},
    {"stray 0xff", "/m/a\xFF.mp3", false},
    {"latin-1 name", "/m/caf\xE9 cr\xE8me.wav", false},
    {"cut-short sequence at the end", "/m/x\xD0", false},
    {"cut-short sequence in the middle", "/m/\xE2\x82.mp3", false},
    {"overlong slash", "/m/\xC0\xAF.mp3", false},
    {"encoded surrogate", "/m/\xED\xA0\x80.mp3", false},
    {"beyond U+10FFFF", "/m/\xF4\x90\x80\x80.mp3", false},
    {"lone continuation bytes", "/m/\x80\xBF.mp3", false},
    {"a character of the kept range itself", "/m/\xEE\xBE\x80\xEE\xBF\xBF.mp3", false},
    {"every high byte",
     [] {
         std::string s = "/m/";
         for (int b = 0x80; b <= 0xFF; ++b) s += static_cast<char>(b);
         return s + ".mp3";
     }(),
     false},
};

}  // namespace

TEST(FileNames, TextGivesTheSameBytesBackAndIsValidUtf8) {
    for (const Name& n : kNames) {
        SCOPED_TRACE(n.what);
        const QByteArray bytes = QByteArray::fromStdString(n.bytes);
        const QString text = path_text(bytes);
        EXPECT_EQ(path_bytes(text), bytes);
        // What the settings file stores and reads back.
        const QByteArray stored = text.toUtf8();
        EXPECT_EQ(QString::fromUtf8(stored), text);
        EXPECT_EQ(path_bytes(QString::fromUtf8(stored)), bytes);
        if (n.plain_utf8) {
            EXPECT_EQ(text, QString::fromUtf8(bytes));
            EXPECT_EQ(path_shown(text), text);
        } else {
            EXPECT_NE(path_shown(text), text);
            EXPECT_TRUE(path_shown(text).contains(QChar(0xFFFD)));
        }
    }
}

TEST(FileNames, DistinctNamesGiveDistinctTexts) {
    for (const Name& a : kNames)
        for (const Name& b : kNames)
            if (a.bytes != b.bytes) {
                EXPECT_NE(path_text(QByteArray::fromStdString(a.bytes)),
                          path_text(QByteArray::fromStdString(b.bytes)))
                    << a.what << " / " << b.what;
            }
}

TEST(FileNames, PathsFromQtKeepTheirCharacters) {
    const QString plain = QString::fromUtf8("/музыка/Песня.mp3");
    EXPECT_EQ(path_from_qt(plain), plain);
    // A kept-range character in a name Qt decoded is that character, not a byte.
    const QString odd = QStringLiteral("/m/") + QChar(0xEF80) + QStringLiteral(".mp3");
    EXPECT_EQ(path_bytes(path_from_qt(odd)), QByteArray("/m/\xEE\xBE\x80.mp3"));
}
