#pragma once
// Turning a directory search answer into station records.
#include <cstddef>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "radio/station.hpp"

namespace vemra::radio {

// The JSON value of an answer's body, its bad UTF-8 bytes read as U+FFFD; nullopt, with
// `failure` set to the text the client reports, when the body nests too deep or is not JSON
// (a NUL byte anywhere included).
std::optional<nlohmann::json> parse_answer(std::string_view body, std::string& failure);

// Appends one record per usable station object of `answer` (an array) to `out`, in order:
// the address is "url_resolved" when it is a usable http(s) address, else "url" when that
// is one, with its scheme in lower case; objects with neither, or with an address already in
// `seen`, are skipped, new addresses join it. Fields of the wrong type take their
// defaults. Only the first `most` objects are read: a directory that ignores the search's
// limit is held to it. Throws std::runtime_error when `answer` is no array or holds a
// non-object among those read.
void read_search_answer(const nlohmann::json& answer, std::set<std::string>& seen, StationList& out,
                        std::size_t most = std::numeric_limits<std::size_t>::max());

}  // namespace vemra::radio
