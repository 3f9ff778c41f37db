#pragma once
// The station record: one ordered JSON object with the keys name, url, tags, codec, bitrate,
// country and uuid, in this order. Stored as it is in the settings and carried by list rows.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vemra::radio {

using Station = nlohmann::ordered_json;
using StationList = std::vector<Station>;

// A new record; `name` loses its leading and trailing white space, the rest is kept as given.
Station _station(std::string_view name, std::string_view url, std::string_view tags = "",
                 std::string_view codec = "", int bitrate = 0, std::string_view country = "",
                 std::string_view uuid = "");

// True for an address that may go to the stream player: "http://" or "https://" (any case)
// followed by a host, with no blank or control character anywhere.
bool is_stream_url(std::string_view url);

// `text` without leading and trailing ASCII white space.
std::string trim(std::string_view text);

}  // namespace vemra::radio
