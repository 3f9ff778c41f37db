// File names that are bytes, not always UTF-8: the window's text for them gives the same bytes
// back and is itself valid UTF-8, so it can live in the settings file.
#include <gtest/gtest.h>

#include <QString>
#include <random>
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
    {"byte-order mark inside a name",
     "/m/a\xEF\xBB\xBF"
     "b.mp3",
     true},
    {"name that is only a byte-order mark", "/m/\xEF\xBB\xBF", true},
    {"nul byte", std::string("/m/a\0b.mp3", 10), true},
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

namespace {

// The UTF-16 text of one code point, built by hand so that no Qt decoder can alter it.
QString one_char(char32_t cp) {
    QString s;
    if (QChar::requiresSurrogates(cp)) {
        s.append(QChar(QChar::highSurrogate(cp)));
        s.append(QChar(QChar::lowSurrogate(cp)));
    } else {
        s.append(QChar(static_cast<char16_t>(cp)));
    }
    return s;
}

std::string utf8_of(char32_t cp) {
    return one_char(cp).toUtf8().toStdString();
}

}  // namespace

// A byte-order mark is an ordinary character inside a file name, wherever it stands.
TEST(FileNames, AByteOrderMarkIsKept) {
    const QByteArray inside(
        "a\xEF\xBB\xBF"
        "b.mp3");
    EXPECT_EQ(path_text(inside), QStringLiteral("a") + QChar(0xFEFF) + QStringLiteral("b.mp3"));
    EXPECT_EQ(path_bytes(path_text(inside)), inside);
    const QByteArray alone("\xEF\xBB\xBF");
    EXPECT_EQ(path_text(alone), QString(QChar(0xFEFF)));
    EXPECT_EQ(path_bytes(QString(QChar(0xFEFF))), alone);
    EXPECT_EQ(path_bytes(QString(QChar(0xFEFF)) + QChar(0xFEFF)), alone + alone);
}

// Every Unicode scalar value between two letters: the text is that character, and its bytes
// come back; one of the kept range comes back too, though as bytes.
TEST(FileNames, EveryCodePointSurvivesTheRoundTrip) {
    std::size_t wrong_text = 0, wrong_bytes = 0;
    std::vector<char32_t> first_wrong;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string bytes = "a" + utf8_of(cp) + "b";
        ASSERT_EQ(bytes.size(), 2 + (cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4));
        const QString text = path_text(QByteArray::fromStdString(bytes));
        const bool kept = cp >= 0xEF80 && cp <= 0xEFFF;
        if (!kept && text != QStringLiteral("a") + one_char(cp) + QStringLiteral("b")) {
            ++wrong_text;
            if (first_wrong.size() < 8) first_wrong.push_back(cp);
        }
        if (path_bytes(text).toStdString() != bytes ||
            path_bytes(QString::fromUtf8(text.toUtf8())).toStdString() != bytes) {
            ++wrong_bytes;
            if (first_wrong.size() < 8) first_wrong.push_back(cp);
        }
    }
    std::string shown;
    for (char32_t cp : first_wrong) shown += " U+" + QString::number(cp, 16).toStdString();
    EXPECT_EQ(wrong_text, 0u) << shown;
    EXPECT_EQ(wrong_bytes, 0u) << shown;
}

// Arbitrary byte strings, drawn from a fixed seed and weighted towards the bytes that start,
// continue or break UTF-8 sequences and towards the byte-order mark.
TEST(FileNames, ArbitraryBytesSurviveTheRoundTrip) {
    std::mt19937 rng(20251226);
    const std::string pieces[] = {"\xEF\xBB\xBF",
                                  "\xEF\xBE\x80",
                                  "\xEF\xBF\xBF",
                                  "\xF0\x9F\x8E\xB5",
                                  "\xD0\x96",
                                  std::string(1, '\0'),
                                  "/",
                                  "."};
    std::uniform_int_distribution<int> len(0, 24), kind(0, 3), byte(0, 255), high(0x80, 0xFF);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    for (int round = 0; round < 50000; ++round) {
        std::string bytes;
        for (int k = len(rng); k > 0; --k) {
            switch (kind(rng)) {
                case 0:
                    bytes += static_cast<char>(byte(rng));
                    break;
                case 1:
                    bytes += static_cast<char>(high(rng));
                    break;
                case 2:
                    bytes += pieces[piece(rng)];
                    break;
                default:
                    bytes += static_cast<char>('a' + byte(rng) % 26);
                    break;
            }
        }
        const QByteArray b = QByteArray::fromStdString(bytes);
        const QString text = path_text(b);
        ASSERT_EQ(path_bytes(text), b) << QByteArray(b).toHex().toStdString();
        // as stored in the settings file: a path there begins with its folder
        const QByteArray path = "/" + b;
        ASSERT_EQ(path_bytes(QString::fromUtf8(path_text(path).toUtf8())), path)
            << b.toHex().toStdString();
    }
}
