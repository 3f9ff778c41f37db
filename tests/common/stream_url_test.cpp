// The one rule for station, stream and playlist addresses.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/stream_url.hpp"

using vemra::stream_url;

namespace {

// A row of the table. Both texts are std::string rather than char pointers, so an address may
// carry a NUL byte inside it.
struct Case {
    std::string url;
    std::optional<std::string> handed_on;  // nullopt: refused
};

const Case kCases[] = {
    {"http://radio.test/live", "http://radio.test/live"},
    {"https://radio.test:8443/x.m3u", "https://radio.test:8443/x.m3u"},
    {"HTTPS://RADIO.TEST/", "https://RADIO.TEST/"},
    {"HtTp://radio.test", "http://radio.test"},
    {"http://radio.test:8000", "http://radio.test:8000"},
    {"http://radio.test:/a", "http://radio.test:/a"},
    {"http://radio.test./a", "http://radio.test./a"},
    {"http://127.0.0.1:8000/a", "http://127.0.0.1:8000/a"},
    {"http://[::1]:8000/", "http://[::1]:8000/"},
    {"http://[::1]", "http://[::1]"},
    {"http://user@radio.test/", "http://user@radio.test/"},
    {"http://user:pw@radio.test:80/a", "http://user:pw@radio.test:80/a"},
    {"http://a@b@radio.test/", "http://a@b@radio.test/"},
    {"http://radio.test?x=1", "http://radio.test?x=1"},
    {"http://radio.test#f", "http://radio.test#f"},
    {"http://radio.test/a?b=http://:1/#c", "http://radio.test/a?b=http://:1/#c"},
    // no host: FFmpeg would open these on this machine
    {"http://:18765/x", std::nullopt},
    {"https://:443", std::nullopt},
    {"http://?x", std::nullopt},
    {"http://#f", std::nullopt},
    {"http://@/", std::nullopt},
    {"http://user:pw@:8000/", std::nullopt},
    {"http://user@", std::nullopt},
    {"http://[]:8000/", std::nullopt},
    {"http://[]", std::nullopt},
    {"http://[::1/", std::nullopt},
    {"http://[::1]x/", std::nullopt},
    {"http://", std::nullopt},
    {"https:///etc/passwd", std::nullopt},
    {"HTTP://:80/", std::nullopt},
    // not http(s), or blanks and control characters
    {"file:///etc/passwd", std::nullopt},
    {"pipe:0", std::nullopt},
    {"concat:http://a|http://b", std::nullopt},
    {"rtmp://radio.test/x", std::nullopt},
    {"http:/radio.test/", std::nullopt},
    {"http://radio.test/a b", std::nullopt},
    {"http://radio.test/\n", std::nullopt},
    {std::string("http://radio.test/\0x", 20), std::nullopt},
    {" http://radio.test/", std::nullopt},
    {"", std::nullopt},
    {"radio.test/stream", std::nullopt},
};

}  // namespace

// Runs both functions over each row, so the yes/no answer of is_stream_url cannot drift from what
// stream_url hands on.
TEST(StreamUrl, AcceptsAddressesWithAHostAndRefusesTheRest) {
    for (const Case& k : kCases) {
        // Compares whole optionals: a refusal has to be nullopt, and an empty string would not
        // pass for one.
        EXPECT_EQ(stream_url(k.url), k.handed_on) << k.url;
        EXPECT_EQ(vemra::is_stream_url(k.url), k.handed_on.has_value()) << k.url;
    }
}
