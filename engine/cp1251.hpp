#pragma once
// Windows-1251 (Cyrillic) to UTF-8: many stations still send their titles in this code page.
#include <optional>
#include <string>
#include <string_view>

namespace vemra::engine {

// UTF-8 text of `bytes` read as Windows-1251; nullopt when a byte is not defined there (0x98).
std::optional<std::string> cp1251_to_utf8(std::string_view bytes);

}  // namespace vemra::engine
