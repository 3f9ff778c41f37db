#pragma once
// Case folding for the built-in station filter: Cyrillic and Kyrgyz letters included.
#include <string>
#include <string_view>

namespace vemra::radio {

// Lower case of every code point by the Unicode tables (C.UTF-8 locale); invalid bytes
// become U+FFFD first. Any thread.
std::string unicode_lower(std::string_view utf8);

// Lower case of the ASCII letters only; other bytes unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace vemra::radio
