// Station metadata text (ICY titles and names): UTF-8, else Windows-1251, else UTF-8 with
// U+FFFD, line breaks joined by " - ". Also the "icy-br" field.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/cp1251.hpp"
#include "engine/stream_rules.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

using namespace vemra::engine;
using vemra::fuzz::strict_utf8;

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::size_t lead_bytes(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);

    const std::string out = fix_text(in);
    FUZZ_CHECK(strict_utf8(out));
    FUZZ_CHECK(out.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(out.empty() || (!is_ascii_space(out.front()) && !is_ascii_space(out.back())));
    FUZZ_CHECK(fix_text(out) == out);  // shown text is already fixed
    if (strict_utf8(in) && in.find_first_of("\r\n") == std::string_view::npos)
        FUZZ_CHECK(out == strip_space(in));

    // Windows-1251: one character per byte, defined for every byte but 0x98.
    const auto cp = cp1251_to_utf8(in);
    FUZZ_CHECK(cp.has_value() == (in.find('\x98') == std::string_view::npos));
    if (cp) {
        FUZZ_CHECK(strict_utf8(*cp));
        FUZZ_CHECK(lead_bytes(*cp) == in.size());
    }

    (void)title_says_something(in);
    if (const auto br = parse_icy_br(in)) {
        // the number stands alone in the field before the first ","
        const std::string_view field = strip_space(in.substr(0, in.find(',')));
        FUZZ_CHECK(!field.empty());
        FUZZ_CHECK(field.find_first_not_of("+-0123456789") == std::string_view::npos);
    }
    (void)pick_bitrate(std::string(in), static_cast<long long>(size) * 977);
    return 0;
}
