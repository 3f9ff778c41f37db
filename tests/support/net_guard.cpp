/*
 * Stops a test program that tries to reach a machine beyond loopback. It defines connect, sendto
 * and sendmsg under their C library names, so calls that bind to these definitions arrive here
 * first. Each one checks the destination with address_allowed, then either ends the program
 * through refuse or hands the unchanged arguments to the next definition of the same function.
 */
#include "tests/support/net_guard.hpp"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vemra::test {

// A null address passes, since a send on a connected socket names no destination.
bool address_allowed(const sockaddr* addr, socklen_t len) {
    if (!addr) return true;
    if (addr->sa_family == AF_INET && len >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (addr->sa_family == AF_INET6 && len >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
        // An IPv4 address inside IPv6 has its four bytes at the end, so byte 12 is the first
        // number of ::ffff:127.0.0.1.
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) return in6->sin6_addr.s6_addr[12] == 127;
        return false;
    }
    // Reached when the length is too short for the family: the address cannot be read whole, so it
    // is refused.
    if (addr->sa_family == AF_INET || addr->sa_family == AF_INET6) return false;
    // Other families, such as Unix sockets, are let through.
    return true;
}

namespace {

// Needs a non-null address, which holds because address_allowed accepts null. Returning an error
// instead would let the code under test handle it like an ordinary network failure, and the test
// might still pass.
[[noreturn]] void refuse(const char* call, const sockaddr* addr) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (addr->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, text,
                  sizeof text);
    else if (addr->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, text,
                  sizeof text);
    std::fprintf(stderr,
                 "\n*** NETWORK GUARD: %s() to %s outside 127.0.0.0/8 from a test; aborting ***\n",
                 call, text);
    std::fflush(stderr);
    std::abort();
}

template <typename Fn>
Fn next_symbol(const char* name) {
    // RTLD_NEXT searches only behind the object that holds this code. A plain lookup could find
    // the wrapper itself and recurse without end.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace
}  // namespace vemra::test

extern "C" {

int connect(int fd, const sockaddr* addr, socklen_t len) {
    using Fn = int (*)(int, const sockaddr*, socklen_t);
    // Looked up once, at the first call; the language makes this initialisation safe when several
    // threads arrive together.
    static const Fn real = vemra::test::next_symbol<Fn>("connect");
    if (!vemra::test::address_allowed(addr, len)) vemra::test::refuse("connect", addr);
    return real(fd, addr, len);
}

ssize_t sendto(int fd, const void* buf, size_t n, int flags, const sockaddr* addr, socklen_t len) {
    using Fn = ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t);
    static const Fn real = vemra::test::next_symbol<Fn>("sendto");
    if (!vemra::test::address_allowed(addr, len)) vemra::test::refuse("sendto", addr);
    return real(fd, buf, n, flags, addr, len);
}

ssize_t sendmsg(int fd, const msghdr* msg, int flags) {
    using Fn = ssize_t (*)(int, const msghdr*, int);
    static const Fn real = vemra::test::next_symbol<Fn>("sendmsg");
    // A null message goes on to the real function, which reports the error itself.
    if (msg && msg->msg_name &&
        !vemra::test::address_allowed(static_cast<const sockaddr*>(msg->msg_name),
                                      msg->msg_namelen))
        vemra::test::refuse("sendmsg", static_cast<const sockaddr*>(msg->msg_name));
    return real(fd, msg, flags);
}

}  // extern "C"
