#include "config/settings.hpp"

#include <charconv>
#include <optional>
#include <vector>

namespace vemra::config {
namespace {

constexpr std::string_view kBlanks = " \t\n\r\f\v";

std::string_view trim(std::string_view s) {
    const auto b = s.find_first_not_of(kBlanks);
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(kBlanks);
    return s.substr(b, e - b + 1);
}

// A decimal integer with optional blanks around it and an optional sign.
std::optional<long long> read_int(std::string_view part) {
    part = trim(part);
    bool negative = false;
    if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
        negative = part.front() == '-';
        part.remove_prefix(1);
    }
    if (part.empty()) return std::nullopt;
    long long value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

std::string next_ip(std::string_view ip) {
    ip = trim(ip);
    std::vector<long long> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = ip.find('.', start);
        const auto value = read_int(
            ip.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (!value) return {};
        parts.push_back(*value);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() != 4 || parts[3] >= 254) return {};
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
           std::to_string(parts[2]) + "." + std::to_string(parts[3] + 1);
}

Json new_speaker(int i) {
    Json sp = Json::object();
    sp["name"] = "Колонка " + std::to_string(i + 1);
    sp["ip"] = "192.168.0." + std::to_string(11 + i);
    sp["user"] = "admin";
    sp["password"] = "";
    sp["enabled"] = true;
    return sp;
}

Json new_speaker(int i, const Json& prev) {
    Json sp = Json::object();
    sp["name"] = "Колонка " + std::to_string(i + 1);
    const bool prev_obj = prev.is_object();
    // A non-text address from a hand-edited file means "no address", never a guess.
    std::string prev_ip;
    if (prev_obj && prev.contains("ip") && prev["ip"].is_string())
        prev_ip = prev["ip"].get<std::string>();
    sp["ip"] = next_ip(prev_ip);
    sp["user"] = (prev_obj && prev.contains("user")) ? prev["user"] : Json("admin");
    sp["password"] = (prev_obj && prev.contains("password")) ? prev["password"] : Json("");
    sp["enabled"] = true;
    return sp;
}

Json default_settings() {
    Json s = Json::object();
    Json speakers = Json::array();
    for (int i = 0; i < SPEAKERS; ++i) speakers.push_back(new_speaker(i));
    s["speakers"] = std::move(speakers);
    s["mic_device"] = nullptr;
    s["monitor_device"] = nullptr;
    s["monitor_target"] = -1;
    s["master"] = 0.8;
    s["spk_volume"] = Json::array();
    for (int i = 0; i < SPEAKERS; ++i) s["spk_volume"].push_back(1.0);
    s["duck_percent"] = 15;
    s["mic_gain"] = 1.5;
    s["live_duck"] = "voice";
    s["chime"] = true;
    s["playlist"] = Json::array();
    s["announcements"] = Json::array();
    s["stations"] = Json::array();
    s["source_tab"] = 0;
    s["repeat"] = true;
    s["shuffle"] = false;
    s["skin"] = "classic";
    return s;
}

void fit_volumes(Json& s) {
    const std::size_t n = s["speakers"].is_array() ? s["speakers"].size() : 0;
    Json vol = Json::array();
    const Json& old = s["spk_volume"];
    if (old.is_array())
        for (std::size_t k = 0; k < old.size() && k < n; ++k) vol.push_back(old[k]);
    while (vol.size() < n) vol.push_back(1.0);
    s["spk_volume"] = std::move(vol);
}

}  // namespace vemra::config
