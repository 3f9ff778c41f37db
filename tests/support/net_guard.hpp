#pragma once
// Every test binary links the network guard: a connect() or sendto() towards any address
// outside 127.0.0.0/8 (or ::1) prints the address and aborts the test program. The default
// speakers live at 192.168.0.x and must never be probed from a test.
#include <sys/socket.h>

namespace vemra::test {

// True when the address is loopback or not an IP address at all (Unix sockets).
bool address_allowed(const sockaddr* addr, socklen_t len);

}  // namespace vemra::test
