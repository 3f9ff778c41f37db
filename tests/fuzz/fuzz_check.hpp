#pragma once
// Shared by every fuzz target: a property check that stops the run where libFuzzer (or the
// corpus replay) sees it, and a strict UTF-8 check written apart from common/text.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(cond)                                                                     \
    do {                                                                                     \
        if (!(cond)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

namespace vemra::fuzz {

// Well-formed UTF-8 by the table of RFC 3629: no overlongs, no surrogates, at most U+10FFFF.
inline bool strict_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        unsigned cp = 0;
        std::size_t n = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            n = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            n = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            n = 3;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const unsigned char c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        const unsigned min = n == 1 ? 0x80 : n == 2 ? 0x800 : 0x10000;
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace vemra::fuzz
