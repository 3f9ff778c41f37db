#pragma once
// Rules of the speaker side of the window that need no widget: announcement targets, the target
// label, which speakers get a sink, the sound-device status line and announcement row titles.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include "config/settings.hpp"

namespace vemra::app {

// A speaker record counts as enabled unless it says otherwise (no key, or null, is enabled).
bool speaker_enabled(const config::Json& speaker);

// The decimal value a float stood for (0.29f gives 0.29): the tiles hand volumes over as
// floats, the settings keep them as doubles.
double widen(float v);

// A copy of the marked speakers, or every index 0..n-1 when none is marked.
std::set<int> targets_or_all(const std::set<int>& air, int n);

// "колонки 1, 3" while the numbers fit in 40 characters, else "выбрано колонок: N".
std::string air_label_text(const std::set<int>& air);

// What a speaker's sink is made from.
struct SinkArgs {
    std::string ip;
    std::string user;
    std::string password;
    std::string name;
};

// The sink arguments of a speaker record that is enabled (or says nothing) and has an address
// and a password; nullopt for every other record.
std::optional<SinkArgs> sink_args(const config::Json& speaker);

// The failure texts of the microphone and the monitor output joined by "; " (empty ones left
// out); empty when both devices opened.
std::string device_report(const std::string& mic_error, const std::string& monitor_error);
// The report as the status line's text: its first 90 characters.
std::string device_status_text(const std::string& mic_error, const std::string& monitor_error);
inline constexpr std::size_t DEVICE_STATUS_CHARS = 90;

// The row text of an announcement file: its name without the folder and the last extension
// (leading dots of the name do not start an extension).
QString ann_title(const QString& path);

}  // namespace vemra::app
