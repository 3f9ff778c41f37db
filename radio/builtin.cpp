/*
 * Filters the fixed station table by a case-folded text and builds records, with codec and bitrate
 * filled in just for addresses is_low_quality recognises.
 */
#include "radio/builtin.hpp"

#include "radio/lower.hpp"

namespace vemra::radio {

bool is_low_quality(std::string_view url) {
    // The size check keeps size() - 2 from wrapping around, which would make substr throw.
    return url.find(KG_HOST_A_WORD) != std::string_view::npos && url.size() >= 2 &&
           url.substr(url.size() - 2) == "64";
}

StationList builtin_matches(std::string_view text) {
    const std::string needle = unicode_lower(text);
    StationList out;
    for (const auto& row : KG_BUILTIN) {
        if (!needle.empty()) {
            std::string hay = std::string(row.name) + " " + std::string(row.tags);
            if (unicode_lower(hay).find(needle) == std::string::npos) continue;
        }
        const bool low = is_low_quality(row.url);
        out.push_back(_station(row.name, row.url, row.tags, low ? "AAC" : "", low ? 64 : 0, "KG"));
    }
    return out;
}

}  // namespace vemra::radio
