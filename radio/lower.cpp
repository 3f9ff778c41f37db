/*
 * Lower-cases text in two ways: ascii_lower changes single bytes, while unicode_lower decodes
 * UTF-8, maps each code point and encodes it again. ASCII letters are mapped directly, and the
 * rest go through the shared locale or, when none could be made, through fallback_lower.
 */
#include "radio/lower.hpp"

#include <locale.h>
#include <wctype.h>

#include "common/text.hpp"

namespace vemra::radio {
namespace {

locale_t utf8_locale() {
    // made once, never freed: threads may still use it during exit
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        // The same locale goes by either spelling. If both fail, the null result is kept for good
        // and unicode_lower takes the fallback table.
        if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

// Without the locale: Latin-1 and the Cyrillic block, which is what station names hold.
char32_t fallback_lower(char32_t c) {
    // 0xd7 is the multiplication sign and 0x3a2 is unassigned, so neither has a lower case.
    if ((c >= 0xc0 && c <= 0xde && c != 0xd7) || (c >= 0x391 && c <= 0x3ab && c != 0x3a2))
        return c + 0x20;
    if (c >= 0x410 && c <= 0x42f) return c + 0x20;
    if (c >= 0x400 && c <= 0x40f) return c + 0x50;
    if (c == 0x4c0) return 0x4cf;
    // Capitals are odd in this run: 0x4c1 becomes 0x4c2, and 0x4c2 stays.
    if (c >= 0x4c1 && c <= 0x4ce) return (c % 2 == 1) ? c + 1 : c;
    // Here capitals are even: 0x4a2 becomes 0x4a3.
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48a && c <= 0x4bf) || (c >= 0x4d0 && c <= 0x52f))
        return (c % 2 == 0) ? c + 1 : c;
    return c;
}

}  // namespace

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string unicode_lower(std::string_view utf8) {
    const std::string valid = is_valid_utf8(utf8) ? std::string(utf8) : utf8_replace_invalid(utf8);
    const locale_t loc = utf8_locale();
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        const std::size_t len = utf8_sequence(valid, i);
        char32_t cp = utf8_code_point(valid, i, len);
        i += len;
        if (cp < 0x80) {
            if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
        } else if (loc) {
            cp = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc));
        } else {
            cp = fallback_lower(cp);
        }
        append_utf8(out, cp);
    }
    return out;
}

}  // namespace vemra::radio
