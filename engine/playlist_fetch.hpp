#pragma once
// Station addresses: the http/https gate, ".pls"/".m3u" detection, the one bounded fetch of a
// playlist and the choice of its stream line.
#include <atomic>
#include <string>
#include <string_view>

namespace vemra::engine {

inline constexpr long PLAYLIST_TIMEOUT_SEC = 10;
inline constexpr std::size_t PLAYLIST_MAX_BYTES = 64 * 1024;
inline constexpr long PLAYLIST_MAX_REDIRECTS = 5;
inline constexpr const char* STREAM_USER_AGENT = "VemraTesk/0.2";

// What the operator reads when an https station's certificate does not pass the check.
inline constexpr const char* CERTIFICATE_REFUSED = "сертификат станции не принят";

// Station addresses come from a public directory: only these two schemes may be opened
// (the common rule of stream_url, scheme in any letter case).
bool is_http_url(std::string_view url);

// The part before any "?" ends in ".pls" or ".m3u", in any letter case (".m3u8" does not).
bool is_playlist_url(std::string_view url);

// The first line of a playlist body that begins with "http" (a "File…=" entry counting by its
// value); empty when there is none.
std::string pick_stream_line(std::string_view body);

// One GET of a playlist: 10 s in all, at most 64 KiB of body kept (the rest is not read),
// http/https only, at most 5 redirects, certificates verified. `run` cleared aborts it.
// Throws std::runtime_error with the HTTP client's message on failure.
std::string fetch_playlist(const std::string& url, const std::atomic<bool>& run);

// The address to open for `url`: a playlist's stream line, or `url` itself.
std::string resolve_station(const std::string& url, const std::atomic<bool>& run);

}  // namespace vemra::engine
