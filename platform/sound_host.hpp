#pragma once
// Which of PortAudio's host APIs the program offers devices of: the one every machine of this
// platform has (MME on Windows, ALSA on Linux).
#include <string_view>

namespace vemra::platform {

// A device qualifies when its host API's name contains this text (exact, case-sensitive).
std::string_view sound_host_api_marker();

}  // namespace vemra::platform
