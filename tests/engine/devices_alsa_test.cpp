// Device lists over real PortAudio devices: ALSA PCMs of a test .asoundrc in a temporary HOME.
#include <gtest/gtest.h>

#include "engine/devices.hpp"
#include "tests/support/asound_fixture.hpp"
#include "tests/support/temp_env.hpp"

namespace {

using vemra::engine::DeviceNotFound;
using vemra::engine::find_device;
using vemra::engine::list_devices;
using vemra::engine::refresh_devices;
using vemra::test::AsoundFixture;
using Names = std::vector<std::string>;

// The names this test's configuration defines, in list order.
Names own(const Names& listed) {
    // The lists are filtered so that further PCMs known to the machine's ALSA setup cannot upset
    // the exact comparisons below.
    Names out;
    for (const std::string& n : listed)
        if (n.rfind("vemra_", 0) == 0 || n == "default") out.push_back(n);
    return out;
}

std::string not_found_text(const std::string& name, const std::string& kind) {
    // Turns the exception into its text, so one EXPECT_EQ checks both that the lookup failed and
    // what it said. A name that is found gives "(found)", which matches none of the expected
    // messages.
    try {
        find_device(name, kind);
    } catch (const DeviceNotFound& e) {
        return e.what();
    }
    return "(found)";
}

class AlsaDevices : public ::testing::Test {
  protected:
    // The members below are constructed before SetUp runs, so the refresh already sees the
    // temporary home and its configuration. Refreshing earlier would list the devices of the
    // previous state.
    void SetUp() override { refresh_devices(); }
    // Declared before asound, which is built from it and is destroyed first.
    vemra::test::TempEnv env;
    AsoundFixture asound{env};
};

TEST_F(AlsaDevices, ListsTheNamedPcmsByKind) {
    ASSERT_TRUE(vemra::engine::sound_library_available());
    const Names inputs = own(list_devices("input"));
    const Names outputs = own(list_devices("output"));
    // The microphone and speaker PCMs show up in both directions; the blackhole is for output
    // only, which the wrong-kind lookup below relies on.
    EXPECT_EQ(inputs, (Names{AsoundFixture::MIC, AsoundFixture::SPEAKER, "default"}));
    EXPECT_EQ(outputs, (Names{AsoundFixture::MIC, AsoundFixture::SPEAKER, AsoundFixture::BLACKHOLE,
                              "default"}));
}

TEST_F(AlsaDevices, FindsIndicesAndRefusesUnknownOrWrongKindNames) {
    const std::optional<int> mic = find_device(std::string(AsoundFixture::MIC), "input");
    const std::optional<int> hole = find_device(std::string(AsoundFixture::BLACKHOLE), "output");
    ASSERT_TRUE(mic && hole);
    EXPECT_NE(*mic, *hole);
    // A PCM usable both ways is one device, so its index is the same for either kind.
    EXPECT_EQ(find_device(std::string(AsoundFixture::MIC), "output"), mic);
    EXPECT_EQ(not_found_text(AsoundFixture::BLACKHOLE, "input"),
              std::string("«") + AsoundFixture::BLACKHOLE + "» не подключено");
    EXPECT_EQ(not_found_text("VEMRA_MIC", "input"), "«VEMRA_MIC» не подключено");
    EXPECT_EQ(not_found_text("USB микрофон", "input"), "«USB микрофон» не подключено");
    // No name and an empty name both ask for the default device: the result is nullopt and nothing
    // is thrown.
    EXPECT_EQ(find_device(std::nullopt, "input"), std::nullopt);
    EXPECT_EQ(find_device(std::string(), "output"), std::nullopt);
}

TEST_F(AlsaDevices, RefreshShowsADeviceAddedWhileRunningAndDropsARemovedOne) {
    EXPECT_EQ(not_found_text("vemra_late", "output"), "«vemra_late» не подключено");
    // An asym PCM with just a playback half is an output, so the new device is looked for in that
    // list.
    asound.append("pcm.vemra_late {\n  type asym\n  playback.pcm { type null }\n}");
    refresh_devices();
    const Names outputs = list_devices("output");
    EXPECT_NE(std::find(outputs.begin(), outputs.end(), "vemra_late"), outputs.end());
    EXPECT_TRUE(find_device(std::string("vemra_late"), "output").has_value());

    // Emptying the file takes away the fixture's PCMs and its "default" alike, hence the empty
    // filtered list after the refresh.
    vemra::test::write_file(asound.asoundrc(), "");
    refresh_devices();
    EXPECT_TRUE(own(list_devices("output")).empty());
    EXPECT_EQ(not_found_text("vemra_late", "output"), "«vemra_late» не подключено");
}

TEST(NoSoundCard, ListsAreEmptyAndNamesAreNotConnected) {
    vemra::test::TempEnv env;
    refresh_devices();
    // On a machine with a card real devices may be listed, so only the fixture's names must be
    // absent; without one the lists must be completely empty.
    if (vemra::test::has_sound_card()) {
        EXPECT_TRUE(own(list_devices("input")).empty());
    } else {
        EXPECT_TRUE(list_devices("input").empty());
        EXPECT_TRUE(list_devices("output").empty());
    }
    EXPECT_EQ(not_found_text("X", "input"), "«X» не подключено");
    EXPECT_EQ(find_device(std::nullopt, "output"), std::nullopt);
}

}  // namespace
