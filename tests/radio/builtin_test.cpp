// The built-in stations of Kyrgyzstan and their filter.
#include <gtest/gtest.h>

#include "radio/builtin.hpp"

using namespace vemra::radio;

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
    const std::string a = "https://" + std::string(KG_HOST_A),
                      b = "https://" + std::string(KG_HOST_B);
    const std::vector<std::string> urls = {
        a + ":8443/europa64", a + ":8443/retro64",         a + ":8443/hitfm64",
        a + ":8443/new64",    a + ":8443/obondoru64",      b + ":1075/stream",
        b + ":1105/stream",   b + ":1055/stream",          a + ":8443/suiunchu64",
        b + ":1095/stream",   a + ":8443/ClassicBezGranic"};
    const std::vector<bool> low = {true,  true,  true, true,  true, false,
                                   false, false, true, false, false};
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(all[i]["name"], names[i]);
        EXPECT_EQ(all[i]["url"], urls[i]);
        EXPECT_EQ(all[i]["tags"], std::string(KG_BUILTIN[i].tags));
        EXPECT_EQ(all[i]["codec"], low[i] ? "AAC" : "");
        EXPECT_EQ(all[i]["bitrate"], low[i] ? 64 : 0);
        EXPECT_EQ(all[i]["country"], "KG");
        EXPECT_EQ(all[i]["uuid"], "");
        EXPECT_EQ(is_low_quality(urls[i]), low[i]);
    }
    EXPECT_EQ(KG_BUILTIN[1].tags, "ретро, 70-90-е");
    EXPECT_EQ(KG_BUILTIN[7].tags, "кыргызская музыка, спокойная");
    EXPECT_EQ(std::string(KG_HOST_B).find(KG_HOST_A_WORD), std::string::npos);
    ASSERT_NE(std::string(KG_HOST_A).find(KG_HOST_A_WORD), std::string::npos);
}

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
    EXPECT_EQ(COUNTRIES[4].label, "Весь мир");
    EXPECT_EQ(COUNTRIES[4].code, "");
    EXPECT_EQ(UA, "User-Agent: VemraTesk/0.2");
}
