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
    const std::size_t host = scheme.size() + 3;
    if (url.size() <= host || url[host] == '/') return std::nullopt;
    std::string out(scheme);
    out.append(url.substr(scheme.size()));
    return out;
}

}  // namespace vemra
