#pragma once
// The one rule for station, stream and playlist addresses, wherever they are checked or
// handed to FFmpeg or libcurl: "http://" or "https://" (a scheme ignores letter case),
// followed by a host (not empty once the user part and the port are taken off) and a port, if
// any, of digits up to 65535 (an empty one is the default), with no blank or control character
// anywhere (Unicode's: the C1 controls, the no-break and typographic spaces too).
#include <optional>
#include <string>
#include <string_view>

namespace vemra {

// The address with its scheme in lower case (FFmpeg knows "http" but not "HTTP"), the rest
// as given; nullopt for anything else.
std::optional<std::string> stream_url(std::string_view url);

inline bool is_stream_url(std::string_view url) {
    return stream_url(url).has_value();
}

}  // namespace vemra
