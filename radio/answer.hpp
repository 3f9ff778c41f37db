#pragma once
// Turning a directory search answer into station records.
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "radio/station.hpp"

namespace vemra::radio {

// Appends one record per usable station object of `answer` (an array) to `out`, in order:
// the address is "url_resolved" when it is a usable http(s) address, else "url" when that
// is one, with its scheme in lower case; objects with neither, or with an address already in
// `seen`, are skipped, new addresses join it. Fields of the wrong type take their
// defaults. Throws std::runtime_error when `answer` is no array or holds a non-object.
void read_search_answer(const nlohmann::json& answer, std::set<std::string>& seen,
                        StationList& out);

}  // namespace vemra::radio
