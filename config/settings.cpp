#include "config/settings.hpp"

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

// One part of an address read as a decimal integer: blanks around it and one leading sign
// allowed, nothing else ("--5" and "+-5" are no integers). Kept as its sign and its digits
// without leading zeros, so that a part of any size is written back as its value.
struct Part {
    bool negative = false;
    std::string digits;  // "0" for zero, which has no sign
};

std::optional<Part> read_part(std::string_view text) {
    text = trim(text);
    Part p;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        p.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    const auto first = text.find_first_not_of('0');
    p.digits = first == std::string_view::npos ? "0" : std::string(text.substr(first));
    if (p.digits == "0") p.negative = false;
    return p;
}

std::string written(const Part& p) {
    return p.negative ? "-" + p.digits : p.digits;
}

// The part plus one, or nullopt when it is 254 or more (no address follows then).
std::optional<std::string> after(const Part& p) {
    if (!p.negative) {
        if (p.digits.size() > 3) return std::nullopt;
        const int v = std::stoi(p.digits);
        if (v >= 254) return std::nullopt;
        return std::to_string(v + 1);
    }
    // -n + 1 = -(n - 1): count the magnitude down by one
    std::string m = p.digits;
    std::size_t i = m.size();
    while (i > 0 && m[i - 1] == '0') m[--i] = '9';
    --m[i - 1];
    const auto first = m.find_first_not_of('0');
    if (first == std::string::npos) return std::string("0");
    return "-" + m.substr(first);
}

}  // namespace

std::string next_ip(std::string_view ip) {
    ip = trim(ip);
    std::vector<Part> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = ip.find('.', start);
        const auto part = read_part(
            ip.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (!part) return {};
        parts.push_back(*part);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() != 4) return {};
    const auto last = after(parts[3]);
    if (!last) return {};
    return written(parts[0]) + "." + written(parts[1]) + "." + written(parts[2]) + "." + *last;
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

std::string text_of(const Json& record, const char* key) {
    if (!record.is_object()) return {};
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace vemra::config
