// The one rule for station, stream and playlist addresses.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/stream_url.hpp"

using vemra::stream_url;

namespace {

// Checks a table of addresses against both forms of the rule: stream_url, which returns the
// address to use or nothing, and is_stream_url, which answers yes or no. A single loop runs all
// rows through both, so the two cannot drift apart unnoticed on these inputs. A new case needs
// only a new row.
struct Case {
    // A std::string rather than a C string, so that a row can hold a zero byte; such a row must
    // give its length, as the one with 20 does: 18 characters of address, the zero byte and "x".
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
    {"http://radio.test:65535/", "http://radio.test:65535/"},
    {"http://[::1]:/", "http://[::1]:/"},
    {"http://радио.test/эфир", "http://радио.test/эфир"},
    {"http://radio.test/caf\xC3\xA9\xC2\xA1", "http://radio.test/caf\xC3\xA9\xC2\xA1"},
    {"http://radio.test/\xE2\x80\x8B", "http://radio.test/\xE2\x80\x8B"},  // zero width
    {"http://radio.test/\x85", "http://radio.test/\x85"},  // no UTF-8: left to the server
    // a port that is no TCP port number
    {"http://radio.test:abc/", std::nullopt},
    {"http://radio.test:80a/", std::nullopt},
    {"http://radio.test:-1/", std::nullopt},
    {"http://radio.test:+80/", std::nullopt},
    {"http://radio.test:80:81/", std::nullopt},
    {"http://radio.test:65536/", std::nullopt},
    {"http://radio.test:123456/", std::nullopt},
    {"http://[::1]:x/", std::nullopt},
    {"http://user:pw@radio.test:pw/", std::nullopt},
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
    // Unicode's controls and blanks, written as UTF-8
    {"http://radio.test/\xC2\x80", std::nullopt},  // U+0080
    {"http://radio.test/a\xC2\x85"
     "b",
     std::nullopt},                                // U+0085 next line
    {"http://radio.test/\xC2\x9F", std::nullopt},  // U+009F
    {"http://radio.test/a\xC2\xA0"
     "b",
     std::nullopt},                                    // U+00A0 no-break space
    {"http://radio\xC2\xA0test/", std::nullopt},       // in the host
    {"http://radio.test/\xE1\x9A\x80", std::nullopt},  // U+1680
    {"http://radio.test/\xE2\x80\x80", std::nullopt},  // U+2000
    {"http://radio.test/\xE2\x80\x8A", std::nullopt},  // U+200A
    {"http://radio.test/\xE2\x80\xA8", std::nullopt},  // U+2028
    {"http://radio.test/\xE2\x80\xA9", std::nullopt},  // U+2029
    {"http://radio.test/\xE2\x80\xAF", std::nullopt},  // U+202F
    {"http://radio.test/\xE2\x81\x9F", std::nullopt},  // U+205F
    {"http://radio.test/\xE3\x80\x80", std::nullopt},  // U+3000
    {"\xC2\xA0http://radio.test/", std::nullopt},
    {"", std::nullopt},
    {"radio.test/stream", std::nullopt},
};

}  // namespace

TEST(StreamUrl, AcceptsAddressesWithAHostAndRefusesTheRest) {
    for (const Case& k : kCases) {
        // Compares optionals, so a refusal matches only nullopt and an empty string would not pass
        // for one. EXPECT lets the loop go on after a failure, and the printed address tells which
        // row it was.
        EXPECT_EQ(stream_url(k.url), k.handed_on) << k.url;
        EXPECT_EQ(vemra::is_stream_url(k.url), k.handed_on.has_value()) << k.url;
    }
}
