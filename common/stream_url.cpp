#include "common/stream_url.hpp"

#include "common/text.hpp"

namespace vemra {
namespace {

// Compares the start of `url` with a lower-case ASCII `prefix`, ignoring letter case.
bool starts_with_nocase(std::string_view url, std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Unicode's controls (U+0000 to U+001F, U+007F to U+009F) and white space (the space, the
// no-break spaces, the Ogham mark, the typographic spaces, the line and paragraph separators,
// the ideographic space).
bool blank_or_control(char32_t cp) {
    return cp <= 0x20 || (cp >= 0x7f && cp <= 0xa0) || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200a) || cp == 0x2028 || cp == 0x2029 || cp == 0x202f ||
           cp == 0x205f || cp == 0x3000;
}

// Bytes that form no UTF-8 sequence are left to the host and the server, as before.
bool holds_blank_or_control(std::string_view url) {
    for (std::size_t i = 0; i < url.size();) {
        const std::size_t len = utf8_sequence(url, i);
        if (len == 0) {
            ++i;
            continue;
        }
        if (blank_or_control(utf8_code_point(url, i, len))) return true;
        i += len;
    }
    return false;
}

// A port, when given, is a decimal number of a TCP port; an empty one means the default.
bool valid_port(std::string_view port) {
    if (port.size() > 5) return false;
    unsigned value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535;
}

// True when the authority (between "//" and the path, query or fragment) names a host once
// the user part (up to the last "@") is taken off, followed by nothing or ":" and a port:
// FFmpeg opens an address without a host on this machine.
bool names_a_host(std::string_view authority) {
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::size_t host_end = 0;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        host_end = close + 1;
    } else {
        host_end = authority.find(':');
        if (host_end == std::string_view::npos) host_end = authority.size();
        if (host_end == 0) return false;
    }
    if (host_end == authority.size()) return true;
    return authority[host_end] == ':' && valid_port(authority.substr(host_end + 1));
}

}  // namespace

std::optional<std::string> stream_url(std::string_view url) {
    if (holds_blank_or_control(url)) return std::nullopt;
    std::string_view scheme;
    if (starts_with_nocase(url, "http://"))
        scheme = "http";
    else if (starts_with_nocase(url, "https://"))
        scheme = "https";
    else
        return std::nullopt;
    const std::string_view rest = url.substr(scheme.size() + 3);
    if (!names_a_host(rest.substr(0, rest.find_first_of("/?#")))) return std::nullopt;
    std::string out(scheme);
    out.append(url.substr(scheme.size()));
    return out;
}

}  // namespace vemra
