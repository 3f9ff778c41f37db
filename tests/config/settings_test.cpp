/*
 * Checks the building blocks of a settings record: the default record, a new speaker, the address
 * that follows another, and the fitting of the volume list to the speakers. new_speaker takes its
 * name from the index and, given a previous speaker, its login and next address from that one, so
 * the next_ip table also describes which addresses a new speaker can get. Key order is compared as
 * well as values, and number kinds where they matter.
 */
#include "config/settings.hpp"

#include <gtest/gtest.h>

namespace {

using vemra::config::Json;
using vemra::config::new_speaker;
using vemra::config::next_ip;

// Lists the keys in iteration order, so comparing the result with a list also checks the order.
// That works only with a Json type that keeps insertion order; a sorting one would fail these
// tests.
std::vector<std::string> keys(const Json& obj) {
    std::vector<std::string> out;
    for (auto it = obj.begin(); it != obj.end(); ++it) out.push_back(it.key());
    return out;
}

TEST(DefaultSettings, HoldsTheSeventeenKeysInFileOrderWithDefaults) {
    const Json s = vemra::config::default_settings();
    EXPECT_EQ(keys(s),
              (std::vector<std::string>{
                  "speakers", "mic_device", "monitor_device", "monitor_target", "master",
                  "spk_volume", "duck_percent", "mic_gain", "live_duck", "chime", "playlist",
                  "announcements", "stations", "source_tab", "repeat", "shuffle", "skin"}));
    ASSERT_EQ(s["speakers"].size(), 5u);
    // Names count from 1 and addresses from 11, so index 4 is "Колонка 5" at 192.168.0.15.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s["speakers"][i]["name"], "Колонка " + std::to_string(i + 1));
        EXPECT_EQ(s["speakers"][i]["ip"], "192.168.0." + std::to_string(11 + i));
    }
    ASSERT_EQ(s["spk_volume"].size(), 5u);
    for (const auto& v : s["spk_volume"]) {
        // The kind is checked apart from the value because Json compares 1 and 1.0 as equal, yet
        // writes them differently to a file.
        EXPECT_TRUE(v.is_number_float());
        EXPECT_EQ(v.get<double>(), 1.0);
    }
    EXPECT_TRUE(s["mic_device"].is_null());
    EXPECT_TRUE(s["monitor_target"].is_number_integer());
    EXPECT_EQ(s["monitor_target"], -1);
    EXPECT_TRUE(s["master"].is_number_float());
    EXPECT_TRUE(s["duck_percent"].is_number_integer());
    EXPECT_EQ(s["live_duck"], "voice");
    EXPECT_EQ(s["skin"], "classic");
    EXPECT_EQ(s["repeat"], true);
    EXPECT_EQ(s["shuffle"], false);
}

// Changes a nested member, a list's length and a list element of one record. The record made
// before the changes must still equal one made after them.
TEST(DefaultSettings, EveryCallSharesNothing) {
    Json a = vemra::config::default_settings();
    const Json b = vemra::config::default_settings();
    a["speakers"][0]["name"] = "changed";
    a["playlist"].push_back("x.mp3");
    a["spk_volume"][0] = 0.5;
    EXPECT_EQ(b, vemra::config::default_settings());
}

// Without a previous speaker the address comes from the index: 0 gives 192.168.0.11.
TEST(NewSpeaker, WithoutPrevTakesTheDefaultAddressAndFieldOrder) {
    const Json sp = new_speaker(0);
    EXPECT_EQ(keys(sp), (std::vector<std::string>{"name", "ip", "user", "password", "enabled"}));
    EXPECT_EQ(sp["name"], "Колонка 1");
    EXPECT_EQ(sp["ip"], "192.168.0.11");
    EXPECT_EQ(sp["user"], "admin");
    EXPECT_EQ(sp["password"], "");
    EXPECT_EQ(sp["enabled"], true);
}

// The name follows the index alone, and the address is the successor of the previous one. Where
// there is no successor (no address, .254, or a number instead of text) it stays empty and does
// not fall back to the default for that index. A missing user becomes "admin", but a user that is
// present and empty is copied as it is.
TEST(NewSpeaker, AfterPrevCopiesLoginAndFollowsTheAddress) {
    struct Case {
        const char* what;
        Json prev;
        int index;
        const char *name, *ip, *user, *password;
    } cases[] = {
        {"follows",
         {{"ip", "192.168.0.15"}, {"user", "op"}, {"password", "пароль"}},
         5,
         "Колонка 6",
         "192.168.0.16",
         "op",
         "пароль"},
        {"no ip", {{"user", "op"}}, 3, "Колонка 4", "", "op", ""},
        {"no user", {{"ip", "10.0.0.1"}}, 3, "Колонка 4", "10.0.0.2", "admin", ""},
        {"empty user stays",
         {{"ip", "10.0.0.1"}, {"user", ""}},
         1,
         "Колонка 2",
         "10.0.0.2",
         "",
         ""},
        {"last address", {{"ip", "192.168.0.254"}}, 2, "Колонка 3", "", "admin", ""},
        {"ip not text", {{"ip", 17}}, 2, "Колонка 3", "", "admin", ""},
    };
    for (const auto& c : cases) {
        const Json sp = new_speaker(c.index, c.prev);
        // The previous record may lack fields, but the new one has the same five keys in the same
        // order.
        EXPECT_EQ(keys(sp), (std::vector<std::string>{"name", "ip", "user", "password", "enabled"}))
            << c.what;
        EXPECT_EQ(sp["name"], c.name) << c.what;
        EXPECT_EQ(sp["ip"], c.ip) << c.what;
        EXPECT_EQ(sp["user"], c.user) << c.what;
        EXPECT_EQ(sp["password"], c.password) << c.what;
        EXPECT_EQ(sp["enabled"], true) << c.what;
    }
}

TEST(NextIp, Table) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"  10.0.0.7 \t", "10.0.0.8"},
                 {"10.0.0.007", "10.0.0.8"},
                 {"300.1.1.1", "300.1.1.2"},
                 {"+10. 0 .0.1", "10.0.0.2"},
                 {"192.168.0.253", "192.168.0.254"},
                 {"192.168.0.254", ""},
                 {"192.168.0.255", ""},
                 {"10.0.0", ""},
                 {"10.0.0.1.2", ""},
                 {"a.b.c.d", ""},
                 {"", ""},
                 {"10..0.1", ""},
                 {"10.0.0.-5", "10.0.0.-4"},
                 {"10.0.0.1x", ""},
                 // one sign at most, right before the digits
                 {"10.0.0.--5", ""},
                 {"10.0.0.+-5", ""},
                 {"10.0.0.-+5", ""},
                 {"10.0.0.++5", ""},
                 {"--10.0.0.5", ""},
                 {"10.0.0.- 5", ""},
                 {"10.0.0.+", ""},
                 {"10.0.0.-", ""},
                 {" -10 . +0 . 0 . -1 ", "-10.0.0.0"},
                 {"10.0.0.-0", "10.0.0.1"},
                 {"-0.+0.00.0", "0.0.0.1"},
                 // decimal digits only
                 {"10.0.0.1_0", ""},
                 {"10.0.0.0x10", ""},
                 {"10.0.0.\xef\xbc\x91", ""},
                 {"10.0.0.1e2", ""},
                 // any integer in the first three parts, the fourth below 254
                 {"99999999999999999999.0.0.1", "99999999999999999999.0.0.2"},
                 {"10.0.0.-99999999999999999999", "10.0.0.-99999999999999999998"},
                 {"10.0.0.-1000", "10.0.0.-999"},
                 {"10.0.0.99999999999999999999", ""},
                 {"10.0.0.0254", ""},
                 {"10.0.0.000253", "10.0.0.254"}};
    for (const auto& c : cases) EXPECT_EQ(next_ip(c.in), c.out) << "«" << c.in << "»";
}

TEST(FitVolumes, CutsFillsAndReplacesMissingLists) {
    struct Case {
        Json volumes;
        std::size_t speakers;
        Json expected;
    } cases[] = {
        {Json::array({0.5, 0.6, 0.7}), 2, Json::array({0.5, 0.6})},
        {Json::array({0.5}), 3, Json::array({0.5, 1.0, 1.0})},
        {nullptr, 2, Json::array({1.0, 1.0})},
        {Json::array(), 1, Json::array({1.0})},
    };
    for (const auto& c : cases) {
        Json s = vemra::config::default_settings();
        // The five default speakers are cleared first, so the length of the expected list comes
        // from the case alone.
        s["speakers"] = Json::array();
        for (std::size_t i = 0; i < c.speakers; ++i) s["speakers"].push_back(new_speaker(int(i)));
        s["spk_volume"] = c.volumes;
        vemra::config::fit_volumes(s);
        EXPECT_EQ(s["spk_volume"], c.expected);
    }
}

}  // namespace
