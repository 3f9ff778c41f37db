// The built-in stations of Kyrgyzstan and their filter.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "radio/builtin.hpp"

using namespace vemra::radio;

// An empty filter text matches every station. Rows are compared by index, so a reordered table
// fails here even when its contents are the same.
TEST(Builtin, ElevenStationsInTableOrderWithTheirQuality) {
    const StationList all = builtin_matches("");
    ASSERT_EQ(all.size(), 11u);
    const std::vector<std::string> names = {"Европа Плюс Кыргызстан",
                                            "Ретро FM Кыргызстан",
                                            "Хит FM Бишкек",
                                            "Аура FM",
                                            "Кыргызстан Обондору",
                                            "Кыргызстан Обондору Gold",
                                            "Кыргызстан Обондору Folk",
                                            "Кыргызстан Обондору Lite",
                                            "Сүйүнчү FM",
                                            "Сүйүнчү FM Dance",
                                            "Орфей: классика без границ"};
    // The addresses are put together from the host constants, so a change of host needs no edit in
    // this list, while a changed port or path does.
    const std::string a = "https://" + std::string(KG_HOST_A),
                      b = "https://" + std::string(KG_HOST_B);
    const std::vector<std::string> urls = {
        a + ":8443/europa64", a + ":8443/retro64",         a + ":8443/hitfm64",
        a + ":8443/new64",    a + ":8443/obondoru64",      b + ":1075/stream",
        b + ":1105/stream",   b + ":1055/stream",          a + ":8443/suiunchu64",
        b + ":1095/stream",   a + ":8443/ClassicBezGranic"};
    // True for the rows whose path ends in 64. Being on host A is not enough: the last row is on
    // that host and is not marked.
    const std::vector<bool> low = {true,  true,  true, true,  true, false,
                                   false, false, true, false, false};
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(all[i]["name"], names[i]);
        EXPECT_EQ(all[i]["url"], urls[i]);
        EXPECT_EQ(all[i]["tags"], std::string(KG_BUILTIN[i].tags));
        // Where the quality is not known, the codec stays empty and the bitrate 0.
        EXPECT_EQ(all[i]["codec"], low[i] ? "AAC" : "");
        EXPECT_EQ(all[i]["bitrate"], low[i] ? 64 : 0);
        EXPECT_EQ(all[i]["country"], "KG");
        EXPECT_EQ(all[i]["uuid"], "");
        // is_low_quality gets nothing but the address and must still agree with the table row.
        EXPECT_EQ(is_low_quality(urls[i]), low[i]);
    }
    EXPECT_EQ(KG_BUILTIN[1].tags, "ретро, 70-90-е");
    EXPECT_EQ(KG_BUILTIN[7].tags, "кыргызская музыка, спокойная");
    // The word has to tell the hosts apart, so it may occur in A but not in B.
    EXPECT_EQ(std::string(KG_HOST_B).find(KG_HOST_A_WORD), std::string::npos);
    ASSERT_NE(std::string(KG_HOST_A).find(KG_HOST_A_WORD), std::string::npos);
}

TEST(Builtin, UntilTheRealHostsAreKnownEveryAddressIsAReservedNameThatNeverResolves) {
    // "https://" host ":" port path, with the ports of the table; the host under ".invalid"
    const std::vector<std::string> ports = {"8443", "8443", "8443", "8443", "8443", "1075",
                                            "1105", "1055", "8443", "1095", "8443"};
    ASSERT_EQ(KG_BUILTIN.size(), ports.size());
    std::set<std::string> hosts;
    for (std::size_t i = 0; i < KG_BUILTIN.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const std::string url(KG_BUILTIN[i].url);
        ASSERT_EQ(url.rfind("https://", 0), 0u) << url;
        const std::string rest = url.substr(8);
        const auto colon = rest.find(':');
        const auto slash = rest.find('/');
        ASSERT_NE(colon, std::string::npos) << url;
        ASSERT_NE(slash, std::string::npos) << url;
        const std::string host = rest.substr(0, colon);
        // ".invalid" is itself 8 characters long, so a longer host has something in front of it.
        EXPECT_TRUE(host.size() > 8 && host.ends_with(".invalid")) << host;
        EXPECT_EQ(rest.substr(colon + 1, slash - colon - 1), ports[i]);
        hosts.insert(host);
    }
    // The set folds the eleven addresses into their distinct hosts, which must be exactly these
    // two.
    EXPECT_EQ(hosts, (std::set<std::string>{std::string(KG_HOST_A), std::string(KG_HOST_B)}));
    // the name word of host A is its label just before the top-level domain
    const std::string a(KG_HOST_A);
    const std::string before_tld = a.substr(0, a.rfind('.'));
    // For "a.b.invalid" the part before the last dot is "a.b" and its last label "b". With no dot
    // left, npos + 1 wraps to 0 and the whole part is taken.
    EXPECT_EQ(before_tld.substr(before_tld.rfind('.') + 1), std::string(KG_HOST_A_WORD));
}

// The numbers are table rows counted from 1. "фолк" finds row 7 through its tags, since the name
// spells Folk in Latin letters, and "ретро FM кыргызстан ретро" needs the name and the tags of row
// 2 taken together. The Kyrgyz letters Ү and ү must fold too, not just the Russian alphabet.
TEST(Builtin, TextMatchesNameAndTagsIgnoringCase) {
    const std::vector<std::pair<std::string, std::vector<int>>> cases = {
        {"Обондору", {5, 6, 7, 8}},
        {"ОБОНДОРУ", {5, 6, 7, 8}},
        {"фолк", {7}},
        {"FM", {2, 3, 4, 9, 10}},
        {"fm б", {3}},
        {"fm b", {}},  // a Latin "b" is no Cyrillic "б"
        {"сүйүнчү", {9, 10}},
        {"СҮЙҮНЧҮ fm DANCE", {10}},
        {"хиты", {1, 3}},
        {"ретро FM кыргызстан ретро", {2}},
        {"jazz", {}},
    };
    for (const auto& [text, rows] : cases) {
        // Results are turned back into row numbers by name, which works because the names are
        // distinct. The order of the results is kept, so a wrong order fails as well.
        std::vector<int> got;
        for (const auto& st : builtin_matches(text))
            for (std::size_t i = 0; i < KG_BUILTIN.size(); ++i)
                if (st["name"] == std::string(KG_BUILTIN[i].name)) got.push_back(int(i) + 1);
        EXPECT_EQ(got, rows) << text;
    }
}

TEST(Builtin, CountryChoicesInOrder) {
    ASSERT_EQ(COUNTRIES.size(), 5u);
    EXPECT_EQ(COUNTRIES[0].label, "Кыргызстан");
    EXPECT_EQ(COUNTRIES[0].code, "KG");
    EXPECT_EQ(COUNTRIES[1].code, "RU");
    EXPECT_EQ(COUNTRIES[2].code, "KZ");
    EXPECT_EQ(COUNTRIES[3].code, "UZ");
    // The choice for the whole world has an empty code, so its search is not narrowed to a
    // country.
    EXPECT_EQ(COUNTRIES[4].label, "Весь мир");
    EXPECT_EQ(COUNTRIES[4].code, "");
    // This constant is a complete header line with the field name, not just the value a server
    // reads from the header.
    EXPECT_EQ(UA, "User-Agent: VemraTesk/0.2");
}
