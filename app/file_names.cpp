#include "app/file_names.hpp"

#include <QFile>

namespace vemra::app {

namespace {

constexpr char32_t KEPT_FIRST = 0xEF80;  // U+EF00 + 0x80
constexpr char32_t KEPT_LAST = 0xEFFF;

bool kept_byte(char32_t c) {
    return c >= KEPT_FIRST && c <= KEPT_LAST;
}

// Length of the valid UTF-8 sequence at `i` and its code point, or 0 when the bytes there do
// not form one (stray continuation, overlong form, surrogate, beyond U+10FFFF, cut short).
int utf8_at(const QByteArray& b, qsizetype i, char32_t& cp) {
    const auto u = [&](qsizetype k) { return static_cast<unsigned char>(b[k]); };
    const unsigned char c = u(i);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    int len = 0;
    char32_t min = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > b.size()) return 0;
    for (int k = 1; k < len; ++k) {
        const unsigned char t = u(i + k);
        if ((t & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (t & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

QString path_text(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const int len = utf8_at(bytes, i, cp);
        if (len > 0 && !kept_byte(cp)) {
            out.append(QString::fromUcs4(&cp, 1));
            i += len;
            continue;
        }
        // Kept byte by byte: an invalid sequence's first byte, or each byte of a character
        // that would read back as a kept byte.
        const int n = len > 0 ? len : 1;
        for (int k = 0; k < n; ++k)
            out.append(
                QChar(static_cast<char16_t>(0xEF00 + static_cast<unsigned char>(bytes[i + k]))));
        i += n;
    }
    return out;
}

QByteArray path_bytes(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    const QList<uint> cps = text.toUcs4();
    for (uint cp : cps) {
        if (kept_byte(cp)) {
            out.append(static_cast<char>(cp - 0xEF00));
            continue;
        }
        const char32_t c = cp;
        out.append(QString::fromUcs4(&c, 1).toUtf8());
    }
    return out;
}

std::string path_bytes_std(const QString& text) {
    return path_bytes(text).toStdString();
}

QString path_from_qt(const QString& qt_path) {
    return path_text(QFile::encodeName(qt_path));
}

QString path_shown(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) out.append(kept_byte(c.unicode()) ? QChar(0xFFFD) : c);
    return out;
}

}  // namespace vemra::app
