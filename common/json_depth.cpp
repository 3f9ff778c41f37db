#include "common/json_depth.hpp"

#include <algorithm>

namespace vemra {
namespace {

// Offset of the first bracket that opens level `limit` + 1; npos when there is none.
std::size_t too_deep(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;  // the escaped character cannot end the string
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > limit) return i;
                break;
            case ']':
            case '}':
                // a stray closing bracket is the parser's business; it never lowers the count
                // below the top level
                depth = std::max(depth - 1, 0);
                break;
            default:
                break;
        }
    }
    return std::string_view::npos;
}

}  // namespace

JsonScan json_scan(std::string_view text, int limit) {
    const std::size_t nul = text.find('\0');
    if (const std::size_t deep = too_deep(text.substr(0, nul), limit);
        deep != std::string_view::npos)
        return {JsonScan::Fault::too_deep, deep};
    if (nul != std::string_view::npos) return {JsonScan::Fault::nul_byte, nul};
    return {};
}

TextPlace text_place(std::string_view text, std::size_t offset) {
    TextPlace p;
    offset = std::min(offset, text.size());
    for (std::size_t i = 0; i < offset; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++p.line;
            p.column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++p.column;  // continuation bytes belong to the character before them
        }
    }
    return p;
}

}  // namespace vemra
