// Sound devices opened under a TempEnv keep their runtime files inside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/devices.hpp"
#include "engine/microphone.hpp"
#include "tests/support/asound_fixture.hpp"
#include "tests/support/temp_env.hpp"

namespace {

namespace fs = std::filesystem;

// ALSA's pulse plugin, which loads libpulse while PortAudio probes the configured PCMs.
bool pulse_plugin_installed() {
    std::error_code ec;
    for (const auto& dir : fs::directory_iterator("/usr/lib", ec))
        if (fs::exists(dir.path() / "alsa-lib" / "libasound_module_pcm_pulse.so")) return true;
    return fs::exists("/usr/lib/alsa-lib/libasound_module_pcm_pulse.so");
}

// Without a runtime folder libpulse falls back to a fresh $TMPDIR/pulse-XXXXXXXXXXXX folder
// linked from $HOME/.config/pulse/<machine id>-runtime. The link is this process's own trace:
// folders that parallel test programs make in /tmp cannot be mistaken for it.
TEST(SoundEnv, OpeningDevicesLeavesNoRuntimeFolderOutsideTheTempEnv) {
    // as on a desktop or in a container that forwards a sound server: none of it may count
    // (an ALSA_CONFIG_PATH of the caller's would even abort PortAudio's device scan)
    vemra::test::TempEnv caller;
    for (const auto& [name, value] :
         {std::pair{"PULSE_SERVER", "unix:/nonexistent/native"},
          std::pair{"PULSE_COOKIE", "/nonexistent/cookie"},
          std::pair{"PULSE_CLIENTCONFIG", "/nonexistent/client.conf"},
          std::pair{"PULSE_SINK", "nowhere"}, std::pair{"JACK_DEFAULT_SERVER", "nowhere"}})
        caller.set(name, std::string(value));
    vemra::test::TempEnv env;
    vemra::test::AsoundFixture asound{env};
    vemra::engine::refresh_devices();
    ASSERT_FALSE(vemra::engine::list_devices("input").empty());
    {
        vemra::engine::Microphone mic;
        ASSERT_TRUE(mic.open(std::string(vemra::test::AsoundFixture::SPEAKER))) << mic.error();
        mic.close();
    }
    vemra::engine::refresh_devices();  // lists again: the probe of every PCM runs twice

    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(env.home() / ".config" / "pulse", ec)) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.size() > 8 && name.compare(name.size() - 8, 8, "-runtime") == 0)
            << name << " -> " << fs::read_symlink(entry.path(), ec).string();
    }
    if (pulse_plugin_installed()) {
        EXPECT_TRUE(fs::is_directory(env.runtime() / "pulse"))
            << "libpulse was probed, so its runtime folder belongs in the TempEnv";
    }
}

}  // namespace
