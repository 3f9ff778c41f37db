#pragma once
// Pieces of the two-way-audio exchange that need no network: the channel XML edit, the
// elements read from speaker replies, the upload path and head, and the sink's failure texts.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vemra::speakers {

inline constexpr std::string_view CHANNEL_PATH = "/ISAPI/System/TwoWayAudio/channels/1";

// The text of the first "<name>" + one or more characters without "<" + "</name>" in `xml`,
// as it stands (nothing trimmed or unescaped); nullopt when there is none. Time linear in the
// size of `xml`, no recursion: speaker replies are outside input.
std::optional<std::string> element_text(std::string_view xml, std::string_view name);

// The channel XML to PUT back with every audioCompressionType set to MP3; nullopt when the
// speaker already says MP3 (no PUT needed).
std::optional<std::string> mp3_channel_xml(const std::string& xml);

// The first <sessionId>...</sessionId> of an open reply; nullopt when there is none (or it is
// empty). The id is not checked here.
std::optional<std::string> session_id(const std::string& body);

// Characters that the scans above have passed over on the calling thread so far: lets a test
// hold them to work linear in the size of a reply.
std::size_t reply_scan_count();

// CHANNEL + "/audioData", plus "?sessionId=" + id when there is one.
std::string upload_path(const std::optional<std::string>& sid);

// The upload request head; the Authorization line is left out when `authorization` is empty.
std::string upload_head(const std::string& path, const std::string& ip,
                        const std::string& authorization);

// `error` after a failed connection attempt: cut to 80 characters, "нет связи" when empty.
std::string connect_failure_text(std::string_view message);
// `error` after a broken send: "связь оборвалась (" + message + ")", cut to 80 characters.
std::string send_failure_text(std::string_view message);

}  // namespace vemra::speakers
