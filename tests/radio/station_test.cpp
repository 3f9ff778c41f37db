// Station records, the address check and the case folding of the built-in filter.
#include <gtest/gtest.h>

#include "radio/lower.hpp"
#include "radio/station.hpp"

using namespace vemra::radio;

TEST(Station, HoldsTheSevenKeysInOrderWithTheNameTrimmed) {
    const Station st =
        _station("  Радио Ретро \t", "http://x.test/a", "ретро", "MP3", 128, "RU", "u-1");
    std::vector<std::string> keys;
    // The keys are gathered in iteration order, so the comparison fails on a missing, added or
    // reordered key.
    for (const auto& [k, v] : st.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "url", "tags", "codec", "bitrate", "country",
                                              "uuid"}));
    EXPECT_EQ(st["name"], "Радио Ретро");
    EXPECT_EQ(st["bitrate"], 128);
    EXPECT_EQ(st.dump(), R"({"name":"Радио Ретро","url":"http://x.test/a","tags":"ретро",)"
                         R"("codec":"MP3","bitrate":128,"country":"RU","uuid":"u-1"})");
    // With just a name and an address, the text fields become empty strings and the bitrate the
    // number 0; no key is left out.
    const Station bare = _station("X", "https://y.test/");
    EXPECT_EQ(bare.dump(), R"({"name":"X","url":"https://y.test/","tags":"","codec":"",)"
                           R"("bitrate":0,"country":"","uuid":""})");
}

TEST(Station, OnlyHttpAndHttpsAddressesPass) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"http://radio.test/live", true},
        {"https://radio.test:8443/x.m3u", true},
        {"HTTPS://RADIO.TEST/", true},
        {"HtTp://radio.test", true},
        {"file:///etc/passwd", false},
        {"pipe:0", false},
        {"concat:http://a|http://b", false},
        {"rtmp://radio.test/x", false},
        {"javascript:alert(1)", false},
        {"http://", false},
        {"https:///etc/passwd", false},
        {"http://radio.test/a b", false},
        {"http://radio.test/\n", false},
        {" http://radio.test/", false},
        {"", false},
        {"radio.test/stream", false},
    };
    for (const auto& [url, ok] : cases) EXPECT_EQ(is_stream_url(url), ok) << url;
}

TEST(Lower, FoldsCyrillicKyrgyzAndLatinAndRepairsBadBytes) {
    EXPECT_EQ(unicode_lower("ОБОНДОРУ Folk"), "обондору folk");
    EXPECT_EQ(unicode_lower("СҮЙҮНЧҮ ӨҢ Ёё"), "сүйүнчү өң ёё");
    EXPECT_EQ(unicode_lower("ÄÖÜ Straße"), "äöü straße");
    // The byte FF cannot occur in UTF-8 and turns into U+FFFD, bytes EF BF BD. The literal is
    // split because a hex escape would swallow the following B as another digit.
    EXPECT_EQ(unicode_lower("a\xff"
                            "B"),
              "a\xef\xbf\xbd"
              "b");
    // The ASCII variant leaves the Cyrillic capital as it is.
    EXPECT_EQ(ascii_lower("HTTPS://Ж"), "https://Ж");
}
