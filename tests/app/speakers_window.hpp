#pragma once
// A main window over a settings file of the test's own, in a private APPDATA and HOME with
// named ALSA devices, for the speaker, talk and announcement tests.
#include <QApplication>
#include <memory>
#include <string>

#include "app/main_window.hpp"
#include "config/paths.hpp"
#include "config/settings.hpp"
#include "config/store.hpp"
#include "tests/support/asound_fixture.hpp"
#include "tests/support/temp_env.hpp"

namespace vemra::test {

// A speaker record that never gets a sink: no password, loopback address.
inline config::Json quiet_speaker(int i) {
    config::Json sp = config::new_speaker(i);
    sp["ip"] = "127.0.6." + std::to_string(200 + i);
    sp["password"] = "";
    return sp;
}

// Settings with `n` quiet speakers, the ALSA test devices and no lists.
inline config::Json quiet_settings(int n = 5) {
    config::Json s = config::default_settings();
    config::Json list = config::Json::array();
    for (int i = 0; i < n; ++i) list.push_back(quiet_speaker(i));
    s["speakers"] = list;
    s["spk_volume"] = config::Json::array();
    for (int i = 0; i < n; ++i) s["spk_volume"].push_back(1.0);
    s["mic_device"] = AsoundFixture::MIC;
    s["monitor_device"] = AsoundFixture::BLACKHOLE;
    return s;
}

// One private APPDATA and HOME for the whole test program: the sound library reads the ALSA
// configuration once per process.
struct SoundHome {
    SoundHome() : sound(env) { config::reset_paths(); }
    ~SoundHome() { config::reset_paths(); }
    TempEnv env;
    AsoundFixture sound;
};

inline SoundHome& sound_home() {
    static SoundHome home;
    return home;
}

class WindowEnv {
  public:
    // Writes `settings` through the settings store and opens the window on it.
    explicit WindowEnv(const config::Json& settings) {
        sound_home();
        config::save(settings);
        window = std::make_unique<app::MainWindow>();
    }
    ~WindowEnv() {
        if (window) window->close();
        window.reset();
    }
    WindowEnv(const WindowEnv&) = delete;
    WindowEnv& operator=(const WindowEnv&) = delete;

    app::MainWindow& w() { return *window; }
    // What the settings file now holds.
    static config::Json stored() { return config::load(); }

    std::unique_ptr<app::MainWindow> window;
};

}  // namespace vemra::test
