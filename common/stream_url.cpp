#include "common/stream_url.hpp"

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

// True when the authority (between "//" and the path, query or fragment) names a host once
// the user part (up to the last "@") and the port (from ":") are taken off: FFmpeg opens an
// address without a host on this machine.
bool names_a_host(std::string_view authority) {
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        return close + 1 == authority.size() || authority[close + 1] == ':';
    }
    return !authority.empty() && authority.front() != ':';
}

}  // namespace

std::optional<std::string> stream_url(std::string_view url) {
    for (const char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7f) return std::nullopt;
    }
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
