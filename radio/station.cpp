/*
 * Builds station records from separate text fields, trimming only the name, and passes the stream
 * address question on to the shared check.
 */
#include "radio/station.hpp"

#include "common/stream_url.hpp"

namespace vemra::radio {

std::string trim(std::string_view text) {
    constexpr std::string_view ws = " \t\r\n\v\f";
    const auto b = text.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    const auto e = text.find_last_not_of(ws);
    // For " ab " b is 1 and e is 2, so two characters are kept.
    return std::string(text.substr(b, e - b + 1));
}

Station _station(std::string_view name, std::string_view url, std::string_view tags,
                 std::string_view codec, int bitrate, std::string_view country,
                 std::string_view uuid) {
    // ordered_json keeps insertion order, so these assignments fix the order of the stored keys.
    Station st = Station::object();
    st["name"] = trim(name);
    st["url"] = std::string(url);
    st["tags"] = std::string(tags);
    st["codec"] = std::string(codec);
    st["bitrate"] = bitrate;
    st["country"] = std::string(country);
    st["uuid"] = std::string(uuid);
    return st;
}

bool is_stream_url(std::string_view url) {
    return vemra::is_stream_url(url);
}

}  // namespace vemra::radio
