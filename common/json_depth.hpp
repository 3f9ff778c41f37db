#pragma once
// A linear look at JSON text from outside (the settings file, the radio directory's answers)
// before it is parsed: values nested deeper than any record of ours are refused, since deep
// values are copied and written recursively.
#include <cstddef>
#include <string_view>

namespace vemra {

// Far above what the settings record (four levels) or a directory answer (three) needs.
inline constexpr int JSON_MAX_DEPTH = 64;

// What the look before the parse found wrong, and the offset of the offending byte.
struct JsonScan {
    enum class Fault { none, too_deep, nul_byte };
    Fault fault = Fault::none;
    std::size_t offset = std::string_view::npos;
};

// Whichever comes first: a "[" or "{" outside a string that opens level `limit` + 1 (the
// top-level value is level 1), or a NUL byte. JSON text holds no NUL, and the parser would
// take one for the end of the text and never see what follows.
JsonScan json_scan(std::string_view text, int limit = JSON_MAX_DEPTH);

// 1-based line and column (in characters) of the byte at `offset`, for messages that point
// into a file without quoting it.
struct TextPlace {
    std::size_t line = 1;
    std::size_t column = 1;
};
TextPlace text_place(std::string_view text, std::size_t offset);

}  // namespace vemra
