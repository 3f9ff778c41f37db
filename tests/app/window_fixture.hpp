#pragma once
// What the main-window tests share: a private settings folder with loopback speakers, audio
// files made with the ffmpeg CLI, and small look-ups into the window.
#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/main_window.hpp"
#include "config/paths.hpp"
#include "config/settings.hpp"
#include "config/store.hpp"
#include "skins/fonts.hpp"
#include "skins/palette.hpp"
#include "tests/support/temp_env.hpp"
#include "widgets/led.hpp"

namespace vemra::test {

struct Spk {
    std::string ip;
    std::string password;
    bool enabled = true;
    std::string name = {};
};

// The defaults with these speakers in place of the five default ones (192.168.0.x).
inline config::Json settings_with(const std::vector<Spk>& spks) {
    config::Json s = config::default_settings();
    config::Json list = config::Json::array();
    for (std::size_t i = 0; i < spks.size(); ++i) {
        config::Json sp = config::new_speaker(static_cast<int>(i));
        if (!spks[i].name.empty()) sp["name"] = spks[i].name;
        sp["ip"] = spks[i].ip;
        sp["password"] = spks[i].password;
        sp["enabled"] = spks[i].enabled;
        list.push_back(sp);
    }
    s["speakers"] = list;
    config::fit_volumes(s);
    return s;
}

// A private APPDATA/HOME for one test program; each window test writes its own settings file.
class WindowEnv {
  public:
    WindowEnv() : media_(env_.root() / "media") {
        std::filesystem::create_directories(media_);
        config::reset_paths();
    }
    // Writes the settings file (passwords protected) that the next window loads.
    void write(const config::Json& s) const {
        std::filesystem::remove(config::SETTINGS());
        config::save(s);
    }
    std::string settings_bytes() const { return read_file(config::SETTINGS()); }
    config::Json saved() const { return config::Json::parse(settings_bytes()); }
    // A mono sine tone made by the ffmpeg CLI.
    std::string tone(const std::string& name, double seconds, int frequency = 1000) const {
        const std::string path = (media_ / name).string();
        const std::string cmd =
            "ffmpeg -nostdin -hide_banner -v error -y -f lavfi -i sine=frequency=" +
            std::to_string(frequency) + ":sample_rate=48000:duration=" + std::to_string(seconds) +
            " -ac 1 '" + path + "'";
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("ffmpeg failed: " + cmd);
        return path;
    }
    const TempEnv& env() const { return env_; }
    // Points APPDATA elsewhere for the saves that follow.
    void set_appdata(const std::string& dir) {
        env_.set("APPDATA", dir);
        config::reset_paths();
    }

  private:
    TempEnv env_;
    std::filesystem::path media_;
};

// A window on the settings just written, started in the skin `skin` and closed (saved, engine
// shut down) when the pointer goes.
struct WindowCloser {
    void operator()(app::MainWindow* w) const {
        w->close();
        delete w;
    }
};
using WindowPtr = std::unique_ptr<app::MainWindow, WindowCloser>;
inline WindowPtr open_window() {
    skins::use_fonts();  // as the program's start does
    return WindowPtr(new app::MainWindow());
}

template <class W>
std::vector<W*> named(QWidget* root, const char* object_name) {
    std::vector<W*> out;
    for (W* w : root->findChildren<W*>())
        if (w->objectName() == QLatin1String(object_name)) out.push_back(w);
    return out;
}

inline bool lamp_is(const widgets::Led* led, const char* state) {
    return led->color == widgets::Led::state_colour(QString::fromLatin1(state));
}

}  // namespace vemra::test
