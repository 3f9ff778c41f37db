#pragma once
// Checks on texts that go into a request line or a Host header.
#include <string_view>

namespace vemra::speakers {

// True for a dotted IPv4 address text such as "10.0.0.7" (nothing else: no port, no name).
bool is_ipv4(std::string_view text);

// True for a session id that may go into a request line: 1 to 64 of A-Z a-z 0-9 . _ ~ -
bool is_plain_session_id(std::string_view id);

}  // namespace vemra::speakers
