#pragma once
// A linear look at JSON text from outside (the settings file, the radio directory's answers)
// before it is parsed: values nested deeper than any record of ours are refused, since deep
// values are copied and written recursively.
#include <cstddef>
#include <string_view>

namespace vemra {

// Far above what the settings record (four levels) or a directory answer (three) needs.
inline constexpr int JSON_MAX_DEPTH = 64;

// Offset of the first "[" or "{" outside a string that opens level `limit` + 1 (the
// top-level value is level 1); npos when the text stays within `limit` levels.
std::size_t json_too_deep(std::string_view text, int limit = JSON_MAX_DEPTH);

// 1-based line and column (in characters) of the byte at `offset`, for messages that point
// into a file without quoting it.
struct TextPlace {
    std::size_t line = 1;
    std::size_t column = 1;
};
TextPlace text_place(std::string_view text, std::size_t offset);

}  // namespace vemra
