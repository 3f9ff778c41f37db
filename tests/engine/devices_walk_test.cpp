// The device-walk rules on a table of devices: host API filter, channel kind, order,
// duplicates, exact names, and a library failure in the middle of the walk.
#include <gtest/gtest.h>

#include "engine/devices.hpp"
#include "tests/support/temp_env.hpp"

namespace {

using vemra::engine::DeviceReader;
using vemra::engine::DeviceRow;
using vemra::engine::qualifying_index;
using vemra::engine::qualifying_names;
using Names = std::vector<std::string>;

constexpr const char* HOST = "ALSA";

// PortAudio's order: index = position in the vector.
const std::vector<DeviceRow> DEVICES = {
    {"USB Mic", "ALSA", 1, 0},    // 0
    {"Speakers", "ALSA", 0, 2},   // 1
    {"Headset", "ALSA", 1, 2},    // 2: both kinds
    {"USB Mic", "ALSA", 2, 0},    // 3: duplicate name, later
    {"Speakers", "OSS", 0, 2},    // 4: another host API
    {"Loopback", "OSS", 2, 2},    // 5: another host API only
    {"Line In", "ALSA 2", 1, 0},  // 6: name contains the marker
    {"Dead", "ALSA", 0, 0},       // 7: no channels
    {"Speakers", "ALSA", 0, 2},   // 8: duplicate output
};

DeviceReader table(const std::vector<DeviceRow>& rows, int fail_at = -1) {
    return [rows, fail_at](int i) -> std::optional<DeviceRow> {
        if (i == fail_at) return std::nullopt;
        return rows.at(static_cast<std::size_t>(i));
    };
}

int count() {
    return static_cast<int>(DEVICES.size());
}

TEST(DeviceWalk, ListsQualifyingNamesOnceInDeviceOrder) {
    struct Case {
        const char* kind;
        Names expected;
    };
    const Case cases[] = {
        {"input", {"USB Mic", "Headset", "Line In"}},
        {"output", {"Speakers", "Headset"}},
        {"Input", {"Speakers", "Headset"}},  // any other text selects by output channels
        {"inptu", {"Speakers", "Headset"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qualifying_names(count(), table(DEVICES), c.kind, HOST), c.expected) << c.kind;
}

TEST(DeviceWalk, MarkerIsAnExactSubstringOfTheHostApiName) {
    const std::vector<DeviceRow> rows = {
        {"a", "Windows MME", 1, 1}, {"b", "mme", 1, 1}, {"c", "Windows WASAPI", 1, 1}};
    EXPECT_EQ(qualifying_names(3, table(rows), "input", "MME"), Names{"a"});
    EXPECT_TRUE(qualifying_names(3, table(rows), "input", "ALSA").empty());
}

TEST(DeviceWalk, FindsTheFirstQualifyingIndexOfTheExactName) {
    struct Case {
        const char* name;
        const char* kind;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"USB Mic", "input", 0},   // the lower of two indices
        {"Headset", "output", 2},  // listed for both kinds
        {"Headset", "input", 2},
        {"Speakers", "output", 1},  // not the OSS one at 4
        {"Speakers", "input", std::nullopt},
        {"Loopback", "input", std::nullopt},  // only on another host API
        {"usb mic", "input", std::nullopt},   // case-sensitive
        {"USB Mic ", "input", std::nullopt},  // no trimming
        {"Dead", "output", std::nullopt},
        {"Line In", "input", 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qualifying_index(count(), table(DEVICES), c.name, c.kind, HOST), c.expected)
            << c.name << " / " << c.kind;
}

TEST(DeviceWalk, FailureMidWalkKeepsWhatWasGathered) {
    EXPECT_EQ(qualifying_names(count(), table(DEVICES, 2), "input", HOST), Names{"USB Mic"});
    EXPECT_TRUE(qualifying_names(count(), table(DEVICES, 0), "output", HOST).empty());
    EXPECT_EQ(qualifying_index(count(), table(DEVICES, 6), "Line In", "input", HOST), std::nullopt);
    EXPECT_EQ(qualifying_index(count(), table(DEVICES, 6), "Headset", "input", HOST), 2);
}

TEST(DeviceLookup, NoneAndEmptyNameMeanTheDefaultWithoutTouchingTheLibrary) {
    EXPECT_EQ(vemra::engine::find_device(std::nullopt, "input"), std::nullopt);
    EXPECT_EQ(vemra::engine::find_device(std::string(), "output"), std::nullopt);
}

TEST(DeviceLookup, NotFoundTextQuotesTheNameUnchanged) {
    EXPECT_STREQ(vemra::engine::DeviceNotFound("Микрофон (USB)").what(),
                 "«Микрофон (USB)» не подключено");
}

TEST(DeviceLookup, MissingLibraryGivesEmptyListsAndTheDefaultForEveryName) {
    vemra::test::TempEnv env;
    vemra::engine::_simulate_missing_sound_library(true);
    EXPECT_FALSE(vemra::engine::sound_library_available());
    EXPECT_TRUE(vemra::engine::list_devices("input").empty());
    EXPECT_TRUE(vemra::engine::list_devices("output").empty());
    EXPECT_EQ(vemra::engine::find_device(std::string("nowhere"), "input"), std::nullopt);
    vemra::engine::refresh_devices();
    EXPECT_EQ(vemra::engine::sound_library_missing_text(), "нет библиотеки PortAudio");
    vemra::engine::_simulate_missing_sound_library(false);
}

}  // namespace
