#include "speakers/address.hpp"

#include <arpa/inet.h>

#include <string>

namespace vemra::speakers {

bool is_ipv4(std::string_view text) {
    // inet_pton reads a C string: a NUL inside would hide what follows it
    if (text.empty() || text.size() > 15 || text.find('\0') != std::string_view::npos) return false;
    in_addr addr{};
    return inet_pton(AF_INET, std::string(text).c_str(), &addr) == 1;
}

bool is_plain_session_id(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '~' || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace vemra::speakers
