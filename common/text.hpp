#pragma once
// Small UTF-8 helpers shared by every non-GUI module.
#include <cstddef>
#include <string>
#include <string_view>

namespace vemra {

// Cuts `text` to at most `max_chars` Unicode code points; never splits a sequence.
std::string cut_chars(std::string_view text, std::size_t max_chars);

// Number of code points (invalid bytes count one each).
std::size_t count_chars(std::string_view text);

// Length (1 to 4) of the well-formed UTF-8 sequence that starts at byte `i` of `bytes`, 0 when
// the bytes there form none (a stray continuation, an overlong form, a surrogate, beyond
// U+10FFFF, cut short).
std::size_t utf8_sequence(std::string_view bytes, std::size_t i);

// The code point of the well-formed sequence of `len` bytes (as utf8_sequence gives it) that
// starts at byte `i` of `bytes`.
char32_t utf8_code_point(std::string_view bytes, std::size_t i, std::size_t len);

// Appends the UTF-8 form of the Unicode scalar value `cp` (no surrogate, at most U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes` as UTF-8, putting U+FFFD in place of each maximal invalid subpart
// (the Unicode "substitution of maximal subparts" rule).
std::string utf8_replace_invalid(std::string_view bytes);

}  // namespace vemra
