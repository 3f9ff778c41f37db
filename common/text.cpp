/*
 * Walks UTF-8 text one sequence at a time and keeps nothing between calls. One strict decoder
 * judges the bytes at an offset; the loops that cut, count, check and repair text advance by the
 * length it accepts. On a bad spot the check stops, while the other loops advance by the invalid
 * length, which is at least 1, so they always end.
 */
#include "common/text.hpp"

namespace vemra {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at `i`, or 0 with `bad` set to the length of the
// maximal invalid subpart (at least 1).
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& bad) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    bad = 1;
    if (b0 < 0x80) return 1;
    std::size_t need = 0;
    // These bounds apply to the second byte only. After E0 or F0 a low second byte would be an
    // overlong form, after ED a high one would be a surrogate, and after F4 a high one would pass
    // U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) {
            // The k bytes accepted so far form the bad subpart; a byte that breaks the sequence is
            // left out and judged afresh. E2 82 41 gives 2 here, then 41 is read as "A".
            bad = k;
            return 0;
        }
        const auto b = static_cast<unsigned char>(s[i + k]);
        const unsigned char l = (k == 1) ? lo : 0x80;
        const unsigned char h = (k == 1) ? hi : 0xBF;
        if (b < l || b > h) {
            bad = k;
            return 0;
        }
    }
    return need + 1;
}

}  // namespace

std::size_t utf8_sequence(std::string_view bytes, std::size_t i) {
    std::size_t bad = 0;
    return i < bytes.size() ? sequence_at(bytes, i, bad) : 0;
}

char32_t utf8_code_point(std::string_view bytes, std::size_t i, std::size_t len) {
    const auto b = [&](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[i + k]));
    };
    if (len <= 1) return b(0);
    // The mask strips the length bits of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2
    // 82 AC goes 0x2, 0x82, 0x20AC.
    char32_t cp = b(0) & (0x7fu >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (b(k) & 0x3fu);
    return cp;
}

std::string cut_chars(std::string_view text, std::size_t max_chars) {
    std::size_t i = 0, chars = 0;
    while (i < text.size() && chars < max_chars) {
        std::size_t bad = 0;
        const std::size_t len = sequence_at(text, i, bad);
        // An invalid subpart counts as one character and is copied as it stands, so the result may
        // still be invalid UTF-8.
        i += len ? len : bad;
        ++chars;
    }
    return std::string(text.substr(0, i));
}

std::size_t count_chars(std::string_view text) {
    std::size_t i = 0, chars = 0;
    while (i < text.size()) {
        std::size_t bad = 0;
        const std::size_t len = sequence_at(text, i, bad);
        i += len ? len : bad;
        ++chars;
    }
    return chars;
}

void append_utf8(std::string& out, char32_t cp) {
    const auto put = [&](char32_t v) { out += static_cast<char>(v); };
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | (cp >> 6));
        put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | (cp >> 12));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | (cp >> 18));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t len = sequence_at(bytes, i, bad);
        if (!len) return false;
        i += len;
    }
    return true;
}

std::string utf8_replace_invalid(std::string_view bytes) {
    std::string out;
    // Only a first estimate: a lone bad byte grows to the three bytes of the replacement.
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t len = sequence_at(bytes, i, bad);
        if (len) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            out.append(kReplacement);
            i += bad;
        }
    }
    return out;
}

}  // namespace vemra
