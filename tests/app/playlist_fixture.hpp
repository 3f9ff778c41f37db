#pragma once
// A real main window for the playlist, station and transport tests: a private APPDATA whose
// settings hold one disabled loopback speaker, audio files made by the ffmpeg CLI, and the
// settings file read back as the window saved it.
#include <QFile>
#include <QListWidget>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/bridge.hpp"
#include "app/main_window.hpp"
#include "config/paths.hpp"
#include "config/settings.hpp"
#include "config/store.hpp"
#include "tests/support/temp_env.hpp"

namespace vemra::app::test {

namespace fs = std::filesystem;

class WindowEnv {
  public:
    // `extra` keys replace the defaults of the settings file the window loads.
    explicit WindowEnv(const config::Json& extra = config::Json::object())
        : media_(env_.root() / "media") {
        fs::create_directories(media_);
        config::reset_paths();
        config::Json s = config::default_settings();
        config::Json sp = config::new_speaker(0);
        sp["ip"] = "127.0.0.9";
        sp["enabled"] = false;
        s["speakers"] = config::Json::array({sp});
        s["spk_volume"] = config::Json::array({1.0});
        base_ = s;
        rewrite(extra);
    }
    // Writes the settings file anew: the test's base record with `extra` keys replaced.
    void rewrite(const config::Json& extra) const {
        config::Json s = base_;
        for (const auto& [k, v] : extra.items()) s[k] = v;
        config::save(s);
    }
    ~WindowEnv() { config::reset_paths(); }

    std::unique_ptr<MainWindow> window() const { return std::make_unique<MainWindow>(); }

    QString path(const std::string& name) const {
        return QString::fromStdString((media_ / name).string());
    }
    const fs::path& media() const { return media_; }
    const vemra::test::TempEnv& env() const { return env_; }

    // A 440 Hz tone of `seconds`; `extra` adds ffmpeg output options (codec, tags).
    QString tone(const std::string& name, double seconds, const std::string& extra = "") const {
        const fs::path out = media_ / name;
        fs::create_directories(out.parent_path());
        const std::string cmd =
            "ffmpeg -nostdin -hide_banner -v error -y -f lavfi -i "
            "sine=frequency=440:sample_rate=44100:duration=" +
            std::to_string(seconds) + " " + extra + " '" + out.string() + "'";
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("ffmpeg failed: " + cmd);
        return QString::fromStdString(out.string());
    }

    // What the window last wrote to its settings file.
    config::Json saved() const {
        const std::string bytes = vemra::test::read_file(config::SETTINGS());
        return bytes.empty() ? config::Json() : config::Json::parse(bytes);
    }
    std::string saved_bytes() const { return vemra::test::read_file(config::SETTINGS()); }

  private:
    vemra::test::TempEnv env_;
    fs::path media_;
    config::Json base_;
};

// The paths of Bridge.duration reports as the GUI thread receives them (queued, after the
// window's own slot); a QSignalSpy would record them on the emitting thread.
class DurationReports : public QObject {
  public:
    explicit DurationReports(Bridge* bridge) {
        connect(bridge, &Bridge::duration, this, [this](const QString& p, double) { paths << p; });
    }
    QStringList paths;
};

// Ends of file tracks as the GUI thread receives them.
class TrackEnds : public QObject {
  public:
    explicit TrackEnds(Bridge* bridge) {
        connect(bridge, &Bridge::track_end, this, [this] { ++count; });
    }
    int count = 0;
};

inline QStringList row_texts(const QListWidget* list) {
    QStringList out;
    for (int r = 0; r < list->count(); ++r) out << list->item(r)->text();
    return out;
}

inline QStringList saved_list(const config::Json& s, const char* key) {
    QStringList out;
    for (const auto& p : s.at(key)) out << QString::fromStdString(p.get<std::string>());
    return out;
}

}  // namespace vemra::app::test
