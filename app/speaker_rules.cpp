/*
 * Turns speaker records, marked speakers, device failure texts and announcement paths into the
 * values and labels the window uses. The functions share no state and work from their arguments
 * alone, so no order of calls is needed. sink_args relies on speaker_enabled and text_field to
 * turn a record away, and device_status_text shortens what device_report joins.
 */
#include "app/speaker_rules.hpp"

#include <charconv>

#include "common/text.hpp"

namespace vemra::app {
namespace {

constexpr std::size_t kAirListChars = 40;

// A text field counts only when it holds a text that is not empty.
std::optional<std::string> text_field(const config::Json& rec, const char* key) {
    if (!rec.contains(key) || !rec[key].is_string()) return std::nullopt;
    auto v = rec[key].get<std::string>();
    if (v.empty()) return std::nullopt;
    return v;
}

}  // namespace

bool speaker_enabled(const config::Json& speaker) {
    if (!speaker.is_object() || !speaker.contains("enabled")) return true;
    const auto& en = speaker["enabled"];
    if (en.is_null()) return true;
    // Once the key is present and not null, only a boolean true enables: 1 or "true" gives false.
    return en.is_boolean() && en.get<bool>();
}

double widen(float v) {
    char buf[64];
    // to_chars writes the shortest decimal that reads back as the same float, "0.29" for 0.29f,
    // and parsing it gives the double 0.29; a direct cast would give about 0.28999999.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) return static_cast<double>(v);
    double out = 0.0;
    if (std::from_chars(buf, end, out).ec != std::errc()) return static_cast<double>(v);
    return out;
}

std::set<int> targets_or_all(const std::set<int>& air, int n) {
    if (!air.empty()) return air;
    std::set<int> all;
    for (int i = 0; i < n; ++i) all.insert(i);
    return all;
}

std::string air_label_text(const std::set<int>& air) {
    std::string list;
    for (int i : air) {
        if (!list.empty()) list += ", ";
        list += std::to_string(i + 1);
    }
    // Speakers 1 to 12 take 37 characters and are listed; with 13 the list has 41, so the count is
    // shown.
    if (list.size() <= kAirListChars) return "колонки " + list;
    return "выбрано колонок: " + std::to_string(air.size());
}

std::optional<SinkArgs> sink_args(const config::Json& speaker) {
    // speaker_enabled is true for a value that is no object, so the object check is needed here as
    // well.
    if (!speaker.is_object() || !speaker_enabled(speaker)) return std::nullopt;
    auto ip = text_field(speaker, "ip");
    if (!ip) return std::nullopt;
    auto password = text_field(speaker, "password");
    if (!password) return std::nullopt;
    SinkArgs a;
    a.ip = std::move(*ip);
    a.password = std::move(*password);
    // A missing or null user becomes "admin"; an empty string is kept.
    if (!speaker.contains("user") || speaker["user"].is_null())
        a.user = "admin";
    else if (speaker["user"].is_string())
        a.user = speaker["user"].get<std::string>();
    if (speaker.contains("name") && speaker["name"].is_string())
        a.name = speaker["name"].get<std::string>();
    return a;
}

std::string device_report(const std::string& mic_error, const std::string& monitor_error) {
    std::string joined;
    for (const std::string* e : {&mic_error, &monitor_error}) {
        if (e->empty()) continue;
        if (!joined.empty()) joined += "; ";
        joined += *e;
    }
    return joined;
}

std::string device_status_text(const std::string& mic_error, const std::string& monitor_error) {
    return cut_chars(device_report(mic_error, monitor_error), DEVICE_STATUS_CHARS);
}

QString ann_title(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return name;
    // "..mp3" has only dots before its last one and stays whole; "..intro.v2.mp3" gives
    // "..intro.v2".
    for (qsizetype i = 0; i < dot; ++i)
        if (name[i] != QLatin1Char('.')) return name.left(dot);
    return name;
}

}  // namespace vemra::app
