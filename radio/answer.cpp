/*
 * Parses a directory's reply in two stages: parse_answer turns the raw body into a JSON value, and
 * read_search_answer turns that value into station records. Failures of the first stage come back
 * as text in `failure`, those of the second as exceptions. Single odd fields never fail an answer,
 * since text_of and bitrate_of replace them with defaults. The caller owns `seen`, so addresses it
 * already holds count as duplicates here.
 */
#include "radio/answer.hpp"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "common/json_depth.hpp"
#include "common/stream_url.hpp"
#include "common/text.hpp"

namespace vemra::radio {
namespace {

constexpr std::size_t kTagsChars = 60;
// Ceiling for a reported bit rate; it also keeps the conversion to int in range.
constexpr long kMaxBitrate = 100000;

// An absent key, null or a number all give an empty string, so callers need no type checks.
std::string text_of(const nlohmann::json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
}

int bitrate_of(const nlohmann::json& obj) {
    const auto it = obj.find("bitrate");
    if (it == obj.end()) return 0;
    double v = 0;
    // Signed and unsigned integers are read by their own type before widening to double, so a huge
    // unsigned value does not turn negative.
    if (it->is_number_integer() || it->is_number_unsigned()) {
        v = it->is_number_unsigned() ? static_cast<double>(it->get<std::uint64_t>())
                                     : static_cast<double>(it->get<std::int64_t>());
    } else if (it->is_number_float()) {
        v = it->get<double>();
    } else if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        char* end = nullptr;
        // strtod stops at the first character it cannot use: "128 kbps" gives 128, while "abc"
        // leaves `end` at the start and gives 0.
        v = std::strtod(s.c_str(), &end);
        if (end == s.c_str()) return 0;
    } else {
        return 0;
    }
    // NaN and infinity must go before the cast, because converting them to int is undefined.
    if (!std::isfinite(v) || v <= 0) return 0;
    return static_cast<int>(std::min<double>(v, kMaxBitrate));
}

}  // namespace

std::optional<nlohmann::json> parse_answer(std::string_view body, std::string& failure) {
    // outside text stays UTF-8: bad bytes become U+FFFD instead of failing the parse
    const std::string text = is_valid_utf8(body) ? std::string(body) : utf8_replace_invalid(body);
    // Nesting is checked on the text first, so a body that is too deep is never built into a
    // value.
    const JsonScan scan = json_scan(text);
    if (scan.fault == JsonScan::Fault::too_deep) {
        failure = "ответ каталога вложен слишком глубоко";
        return std::nullopt;
    }
    if (scan.fault == JsonScan::Fault::none) {
        // With exceptions turned off, a syntax error yields a discarded value, which falls through
        // to the failure text below.
        nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
        if (!value.is_discarded()) return value;
    }
    failure = "ответ не в формате JSON";
    return std::nullopt;
}

void read_search_answer(const nlohmann::json& answer, std::set<std::string>& seen, StationList& out,
                        std::size_t most) {
    if (!answer.is_array()) throw std::runtime_error("каталог радио ответил не списком станций");
    // `most` counts entries looked at, not records added: with most = 2 and a duplicate in second
    // place, one record is appended.
    for (std::size_t i = 0; i < answer.size() && i < most; ++i) {
        const auto& obj = answer[i];
        if (!obj.is_object())
            throw std::runtime_error("каталог радио: запись " + std::to_string(i + 1) +
                                     " не описывает станцию");
        // the address goes on to the stream player: nothing but http(s) is let through, and
        // an unusable resolved address still leaves the station's own one
        std::optional<std::string> address = stream_url(text_of(obj, "url_resolved"));
        if (!address) address = stream_url(text_of(obj, "url"));
        if (!address || seen.count(*address)) continue;
        // Set elements stay in place on later inserts, so this reference remains valid while the
        // record is built.
        const std::string& url = *seen.insert(std::move(*address)).first;
        const auto name_it = obj.find("name");
        const std::string name = name_it != obj.end() && name_it->is_string()
                                     ? name_it->get_ref<const std::string&>()
                                     : std::string("?");
        out.push_back(_station(name, url, cut_chars(text_of(obj, "tags"), kTagsChars),
                               text_of(obj, "codec"), bitrate_of(obj), text_of(obj, "countrycode"),
                               text_of(obj, "stationuuid")));
    }
}

}  // namespace vemra::radio
