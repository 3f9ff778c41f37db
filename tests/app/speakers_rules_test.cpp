// Targets, the target label, which speakers get a sink, the device status line and
// announcement row titles.
#include <gtest/gtest.h>

#include "app/speaker_rules.hpp"
#include "common/text.hpp"

namespace vemra::app {
namespace {

using config::Json;

// Calls the speaker and announcement rules directly, with no window or engine, and compares exact
// sets, texts and record fields. One helper supplies runs of zero-based indices for the target
// label, another builds a complete speaker record that a case alters before it is judged fit for a
// sink. The cases share no state and can run in any order.
std::set<int> range(int from, int to) {  // indices from..to inclusive
    std::set<int> s;
    for (int i = from; i <= to; ++i) s.insert(i);
    return s;
}

TEST(Targets, MarkedOnesOrAll) {
    // With nothing marked, every index below the count is a target, so a count of 0 gives the
    // empty set.
    EXPECT_EQ(targets_or_all({}, 0), std::set<int>{});
    EXPECT_EQ(targets_or_all({}, 3), (std::set<int>{0, 1, 2}));
    EXPECT_EQ(targets_or_all({1, 4}, 5), (std::set<int>{1, 4}));
}

TEST(AirLabel, ListsNumbersUpToFortyCharacters) {
    EXPECT_EQ(air_label_text({}), "колонки ");
    EXPECT_EQ(air_label_text({1, 4}), "колонки 2, 5");
    // Shown numbers are the index plus one. Twelve take 15 digits and 11 two-character separators,
    // 37 in all; a thirteenth makes 41 and switches to the count. The prefix is not counted.
    EXPECT_EQ(air_label_text(range(0, 11)), "колонки 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12");
    EXPECT_EQ(air_label_text(range(0, 12)), "выбрано колонок: 13");
    EXPECT_EQ(air_label_text(range(90, 99)),
              "колонки 91, 92, 93, 94, 95, 96, 97, 98, 99, 100");  // 39 characters
    EXPECT_EQ(air_label_text(range(0, 99)), "выбрано колонок: 100");
}

// Overlays the given fields on a record that qualifies. The text "<drop>" erases its key, which
// keeps an absent key distinct from an empty or null one.
Json speaker(Json fields) {
    Json s = {{"name", "Зал"},
              {"ip", "127.0.6.1"},
              {"user", "admin"},
              {"password", "pw"},
              {"enabled", true}};
    for (auto& [k, v] : fields.items()) {
        if (v.is_string() && v.get<std::string>() == "<drop>")
            s.erase(k);
        else
            s[k] = v;
    }
    return s;
}

// An absent enabled flag counts as on, but a present value of another type does not.
TEST(SinkArgs, OnlyEnabledSpeakersWithAddressAndPassword) {
    struct Row {
        const char* what;
        Json rec;
        bool qualifies;
    } rows[] = {
        {"complete", speaker({}), true},
        {"no enabled key", speaker({{"enabled", "<drop>"}}), true},
        {"disabled", speaker({{"enabled", false}}), false},
        {"enabled not a flag", speaker({{"enabled", "no"}}), false},
        {"empty address", speaker({{"ip", ""}}), false},
        {"no address", speaker({{"ip", "<drop>"}}), false},
        {"null address", speaker({{"ip", nullptr}}), false},
        {"empty password", speaker({{"password", ""}}), false},
        {"no password", speaker({{"password", "<drop>"}}), false},
        {"not a record", Json("127.0.6.1"), false},
    };
    for (const Row& r : rows) EXPECT_EQ(sink_args(r.rec).has_value(), r.qualifies) << r.what;
}

TEST(SinkArgs, UserDefaultsToAdminOnlyWhenAbsent) {
    const auto full = sink_args(speaker({{"user", "oper"}}));
    // Stops the case before the lines below dereference an empty optional.
    ASSERT_TRUE(full);
    EXPECT_EQ(full->ip, "127.0.6.1");
    EXPECT_EQ(full->user, "oper");
    EXPECT_EQ(full->password, "pw");
    EXPECT_EQ(full->name, "Зал");
    EXPECT_EQ(sink_args(speaker({{"user", "<drop>"}}))->user, "admin");
    EXPECT_EQ(sink_args(speaker({{"user", ""}}))->user, "");
}

TEST(DeviceStatus, JoinsFailuresMicrophoneFirstAndCutsAtNinety) {
    EXPECT_EQ(device_status_text("", ""), "");
    EXPECT_EQ(device_report("", ""), "");
    EXPECT_EQ(device_status_text("", "вывод на ПК не открылся (x)"), "вывод на ПК не открылся (x)");
    EXPECT_EQ(device_status_text("микрофон не открылся (a)", "вывод на ПК не открылся (b)"),
              "микрофон не открылся (a); вывод на ПК не открылся (b)");
    // Exactly 90 characters still pass whole.
    EXPECT_EQ(device_status_text(std::string(90, 'a'), ""), std::string(90, 'a'));
    // The line holds the first 90 characters; the report, which the tooltip shows, all of it.
    const std::string mic = "микрофон не найден («" + std::string(60, 'm') + "» не подключено)";
    // The microphone part alone is 21 + 60 + 16 = 97 characters, so the line ends inside it and
    // this failure shows only in the report.
    const std::string out = "вывод на ПК не открылся (b)";
    EXPECT_EQ(device_report(mic, out), mic + "; " + out);
    const std::string line = device_status_text(mic, out);
    EXPECT_EQ(count_chars(line), 90u);
    EXPECT_EQ(line, cut_chars(mic + "; " + out, 90));
    // Cyrillic letters take two bytes in UTF-8, so a cut by bytes could split one.
    EXPECT_TRUE(is_valid_utf8(line));
}

TEST(Widen, SliderVolumesKeepTheirDecimalValue) {
    // Exact equality is meant: 0.29f must come back as the double 0.29.
    for (int v = 0; v <= 100; ++v) EXPECT_EQ(widen(static_cast<float>(v) / 100.0f), v / 100.0) << v;
    EXPECT_NE(static_cast<double>(0.29f), 0.29);  // what a plain conversion would store
}

TEST(AnnTitle, DropsFolderAndLastExtension) {
    EXPECT_EQ(ann_title("/a/b/Внимание.mp3"), QString("Внимание"));
    // Only the last dot of the file name ends the title; those in the folder and the date do not.
    EXPECT_EQ(ann_title("/a/b.c/2024.01.09 сбор.wav"), QString("2024.01.09 сбор"));
    // A leading dot starts no extension, so the name stays whole.
    EXPECT_EQ(ann_title("/a/.hidden"), QString(".hidden"));
    EXPECT_EQ(ann_title("/a/..x.ogg"), QString("..x"));
    EXPECT_EQ(ann_title("/a/noext"), QString("noext"));
    EXPECT_EQ(ann_title("plain.m4a"), QString("plain"));
}

}  // namespace
}  // namespace vemra::app
