#include "app/file_names.hpp"

#include <QFile>
#include <string_view>

#include "common/text.hpp"

namespace vemra::app {

namespace {

constexpr char32_t KEPT_FIRST = 0xEF80;  // U+EF00 + 0x80
constexpr char32_t KEPT_LAST = 0xEFFF;

bool kept_byte(char32_t c) {
    return c >= KEPT_FIRST && c <= KEPT_LAST;
}

// The code point of a well-formed UTF-8 sequence.
char32_t code_point(std::string_view seq) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(seq[k]); };
    if (seq.size() == 1) return byte(0);
    char32_t cp = byte(0) & (0x7F >> seq.size());
    for (std::size_t k = 1; k < seq.size(); ++k) cp = (cp << 6) | (byte(k) & 0x3F);
    return cp;
}

// Appends one code point as UTF-16 units. Never through QString::fromUcs4: its decoder takes
// a lone U+FEFF for a byte-order mark and drops it.
void append_char(QString& out, char32_t cp) {
    if (QChar::requiresSurrogates(cp)) {
        out.append(QChar(QChar::highSurrogate(cp)));
        out.append(QChar(QChar::lowSurrogate(cp)));
    } else {
        out.append(QChar(static_cast<char16_t>(cp)));
    }
}

}  // namespace

QString path_text(const QByteArray& bytes) {
    const std::string_view s(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    QString out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = utf8_sequence(s, i);
        const char32_t cp = len > 0 ? code_point(s.substr(i, len)) : 0;
        if (len > 0 && !kept_byte(cp)) {
            append_char(out, cp);
            i += len;
            continue;
        }
        // Kept byte by byte: an invalid sequence's first byte, or each byte of a character
        // that would read back as a kept byte.
        const std::size_t n = len > 0 ? len : 1;
        for (std::size_t k = 0; k < n; ++k)
            out.append(QChar(static_cast<char16_t>(0xEF00 + static_cast<unsigned char>(s[i + k]))));
        i += n;
    }
    return out;
}

std::string path_bytes_std(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        char32_t cp = u;
        if (QChar::isHighSurrogate(u) && i + 1 < n &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            cp = QChar::surrogateToUcs4(u, text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(u)) {
            cp = 0xFFFD;  // a lone half has no bytes; path_text never makes one
        }
        if (kept_byte(cp))
            out += static_cast<char>(cp - 0xEF00);
        else
            append_utf8(out, cp);
    }
    return out;
}

QByteArray path_bytes(const QString& text) {
    return QByteArray::fromStdString(path_bytes_std(text));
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
