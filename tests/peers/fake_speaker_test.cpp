// The fake speaker itself, checked with the curl program as an independent digest client.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/peers/fake_speaker.hpp"
#include "tests/peers/mp3_check.hpp"

namespace vemra::test {
namespace {

// The status code curl got (-w), or -1 when it got none.
int curl_status(const std::string& args) {
    // Body output goes to /dev/null, so the status code is all that reaches std::stoi. An
    // exception from either call becomes -1, which lets a test compare a failed exchange like any
    // other result.
    try {
        return std::stoi(run_command("curl -s -o /dev/null -m 5 --noproxy '*' -w '%{http_code}' " +
                                     args + " 2>/dev/null"));
    } catch (const std::exception&) {
        return -1;
    }
}

// Sends the bytes exactly as given, with no digest handling, and returns what a single recv
// delivers, which is enough to look at the status line. The result is empty when the connection
// fails, closes without data or stays silent for 3 seconds.
std::string raw_exchange(const std::string& ip, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(80);
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return {};
    }
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    timeval tv{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    ::close(fd);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

const std::string kChannelUrl = std::string("/ISAPI/System/TwoWayAudio/channels/1");

TEST(FakeSpeaker, AcceptsCurlDigestAndRejectsWrongOrBasicLogins) {
    // Each test has a loopback address of its own, because every fake speaker listens on the same
    // port 80.
    FakeSpeaker fake("127.0.5.1");
    fake.start();
    const std::string url = "http://127.0.5.1" + kChannelUrl;
    EXPECT_EQ(curl_status("--digest -u admin:secret " + url), 200);
    EXPECT_EQ(curl_status("--digest -u admin:wrong " + url), 401);
    EXPECT_EQ(curl_status("--basic -u admin:secret " + url), 401);
    EXPECT_EQ(curl_status(url), 401);
    // The running speaker switches algorithm; each curl call is a new process and so answers a new
    // challenge.
    fake.set_algorithm("SHA-256");
    EXPECT_EQ(curl_status("--digest -u admin:secret " + url), 200);
    EXPECT_EQ(curl_status("--digest -u admin:wrong " + url), 401);
    const auto reqs = fake.requests();
    ASSERT_FALSE(reqs.empty());
    EXPECT_NE(reqs[0].header("Host"), "");
}

TEST(FakeSpeaker, RefusesAReplayedNonceCount) {
    FakeSpeaker fake("127.0.5.2");
    fake.start();
    ASSERT_EQ(curl_status("--digest -u admin:secret http://127.0.5.2" + kChannelUrl), 200);
    std::string auth;
    // Curl's first digest request is refused and only its second carries the login, so the loop
    // keeps the header of the last authorized request.
    for (const auto& r : fake.requests())
        if (r.authorized) auth = r.header("Authorization");
    ASSERT_FALSE(auth.empty());
    // Method, target and login match the accepted request, so only the reuse of its nonce and
    // count can cause the refusal.
    const std::string again = "GET " + kChannelUrl +
                              " HTTP/1.1\r\nHost: 127.0.5.2\r\nAuthorization: " + auth + "\r\n\r\n";
    EXPECT_EQ(raw_exchange("127.0.5.2", again).substr(0, 12), "HTTP/1.1 401");
}

TEST(FakeSpeaker, StatusDropStallAndStopAtWill) {
    FakeSpeaker fake("127.0.5.3");
    fake.start();
    const std::string base = "--digest -u admin:secret http://127.0.5.3";
    fake.set("GET", "/ISAPI/System/deviceInfo", FakeSpeaker::Act::status, 403);
    EXPECT_EQ(curl_status(base + "/ISAPI/System/deviceInfo"), 403);
    fake.set("GET", "/ISAPI/System/deviceInfo", FakeSpeaker::Act::drop);
    EXPECT_EQ(curl_status(base + "/ISAPI/System/deviceInfo"), -1);
    fake.set("GET", "/ISAPI/System/deviceInfo", FakeSpeaker::Act::stall);
    // The later -m 1 overrides the -m 5 in curl_status, so the stalled request costs one second
    // instead of five.
    EXPECT_EQ(curl_status("-m 1 " + base + "/ISAPI/System/deviceInfo"), -1);
    // The stall is still set for the device information, but another path is answered normally.
    EXPECT_EQ(curl_status(base + "/nothing"), 404);
    fake.stop();
    EXPECT_EQ(curl_status(base + "/nothing"), -1);  // refused
    fake.start();
    EXPECT_EQ(curl_status(base + "/nothing"), 404);
}

TEST(FakeSpeaker, StoresTheChannelXmlAndTheUploadBytes) {
    FakeSpeaker fake("127.0.5.4");
    fake.start();
    EXPECT_EQ(curl_status("--digest -u admin:secret -X PUT -H 'Content-Type: application/xml' "
                          "--data-binary '<x>MP3</x>' http://127.0.5.4" +
                          kChannelUrl),
              200);
    EXPECT_EQ(fake.channel_xml(), "<x>MP3</x>");
    // an unauthorised upload stores nothing
    raw_exchange("127.0.5.4", "PUT " + kChannelUrl + "/audioData HTTP/1.1\r\nHost: x\r\n\r\nabc");
    EXPECT_TRUE(fake.uploads().empty());
}

}  // namespace
}  // namespace vemra::test
