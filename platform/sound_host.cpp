/*
 * Chooses at compile time the text that device host APIs must contain.
 */
#include "platform/sound_host.hpp"

namespace vemra::platform {

std::string_view sound_host_api_marker() {
#ifdef _WIN32
    return "MME";
#else
    return "ALSA";
#endif
}

}  // namespace vemra::platform
