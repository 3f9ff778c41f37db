#pragma once
// Reading the settings file's JSON: linear in the size of the text, keys in file order, no
// value nested deeper than JSON_MAX_DEPTH, and a failure told without quoting the file.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "config/settings.hpp"

namespace vemra::config {

struct JsonFailure {
    // What is wrong, in the parser's own words (never a piece of the text), or the depth.
    std::string kind;
    std::size_t line = 0;  // 1-based; 0 when the place is not known
    std::size_t column = 0;
    bool too_deep = false;  // the text may be JSON, but nests deeper than any record of ours
    // "syntax error while parsing value - invalid literal, line 3, column 17"
    std::string text() const;
};

// One JSON value. Objects keep their keys in the order of the text; a repeated key keeps its
// first place and takes its last value. nullopt, with `failure` filled in, when the text is
// not JSON (a NUL byte anywhere included) or nests deeper than JSON_MAX_DEPTH levels.
std::optional<Json> parse_json(std::string_view text, JsonFailure& failure);

}  // namespace vemra::config
