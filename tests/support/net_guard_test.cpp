/*
 * Exercises the network guard at two levels. The address rule is asked directly through
 * address_allowed, with IPv4, IPv6 and Unix socket addresses. The effect on real calls is then
 * tested with connect and sendto. Refusals run as gtest death tests: the statement executes in a
 * child process, whose abort leaves the test program alive and whose stderr is matched against the
 * expected message.
 */
#include "tests/support/net_guard.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// ip must be a dotted quad, as the result of inet_pton is not looked at; port is in host order.
sockaddr_in v4(const char* ip, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

// The return value is that of connect itself, kept across the close: 0 on success, -1 on failure.
int connect_to(const char* ip, int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = v4(ip, port);
    int rc = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    close(fd);
    return rc;
}

TEST(NetGuard, AddressTable) {
    struct Case {
        const char* ip;
        bool allowed;
    } cases[] = {{"127.0.0.1", true},     {"127.0.0.42", true}, {"127.255.255.254", true},
                 {"192.168.0.11", false}, {"10.0.0.1", false},  {"0.0.0.0", false},
                 {"128.0.0.1", false},    {"8.8.8.8", false}};
    for (const auto& c : cases) {
        sockaddr_in a = v4(c.ip, 80);
        EXPECT_EQ(vemra::test::address_allowed(reinterpret_cast<sockaddr*>(&a), sizeof a),
                  c.allowed)
            << c.ip;
    }
    sockaddr_in6 six{};
    six.sin6_family = AF_INET6;
    six.sin6_addr = in6addr_loopback;
    EXPECT_TRUE(vemra::test::address_allowed(reinterpret_cast<sockaddr*>(&six), sizeof six));
    inet_pton(AF_INET6, "::ffff:192.168.0.11", &six.sin6_addr);
    EXPECT_FALSE(vemra::test::address_allowed(reinterpret_cast<sockaddr*>(&six), sizeof six));
    inet_pton(AF_INET6, "::ffff:127.0.0.9", &six.sin6_addr);
    EXPECT_TRUE(vemra::test::address_allowed(reinterpret_cast<sockaddr*>(&six), sizeof six));
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    EXPECT_TRUE(vemra::test::address_allowed(reinterpret_cast<sockaddr*>(&un), sizeof un));
}

TEST(NetGuard, LoopbackConnectGoesThrough) {
    // Nothing listens on this port: the real connect runs and is refused by the kernel.
    EXPECT_EQ(connect_to("127.0.0.1", 9), -1);
}

TEST(NetGuardDeathTest, ConnectOutsideLoopbackAborts) {
    // EXPECT_DEATH takes a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(connect_to("192.168.0.11", 80), "NETWORK GUARD: connect\\(\\) to 192.168.0.11");
}

TEST(NetGuardDeathTest, ConnectFromSharedLibraryAborts) {
    // libcurl calls connect() from its own shared object: the guard must still see it.
    EXPECT_DEATH(
        {
            CURL* c = curl_easy_init();
            curl_easy_setopt(c, CURLOPT_URL, "http://192.168.0.12/ISAPI/System/deviceInfo");
            curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 1L);
            curl_easy_perform(c);
            curl_easy_cleanup(c);
        },
        "NETWORK GUARD: connect\\(\\) to 192.168.0.12");
}

// An unconnected datagram socket sends without calling connect(), so sendto() needs its own check.
TEST(NetGuardDeathTest, DatagramOutsideLoopbackAborts) {
    EXPECT_DEATH(
        {
            int fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a = v4("192.168.0.13", 80);
            sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        },
        "NETWORK GUARD: sendto\\(\\) to 192.168.0.13");
}

}  // namespace
