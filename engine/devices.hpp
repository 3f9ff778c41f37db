#pragma once
// Sound-device lists over PortAudio: names of the input or output devices of the platform's
// host API, the look-up of a stored name and the rescan. PortAudio is initialised once, on
// first use (so a test can point HOME at its own ALSA configuration before that).
//
// Thread rule: all of these run in the GUI thread; the PortAudio state is guarded by a small
// lock of its own, so a first use from another thread is safe too.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::engine {

// Follows "нет библиотеки " in the texts of a sound library that cannot be initialised.
inline constexpr std::string_view SOUND_LIBRARY = "PortAudio";

// A non-empty device name that names no qualifying device.
class DeviceNotFound : public std::runtime_error {
  public:
    explicit DeviceNotFound(const std::string& name);
};

// Names of the qualifying devices for `kind` ("input" selects by input channels, any other
// text by output channels), each once, at the place of the first, in device order. Never
// fails: a library failure gives the names found so far.
std::vector<std::string> list_devices(const std::string& kind);

// Device index for a stored name; nullopt means the system default. nullopt and "" give the
// default; a stored number (an index of older settings) must be mapped to nullopt by the
// caller. Throws DeviceNotFound ("«name» не подключено") when no qualifying device has that
// exact name.
std::optional<int> find_device(const std::optional<std::string>& name, const std::string& kind);

// Re-initialises PortAudio so that devices attached or removed since show up; failures are
// ignored. Does nothing while the library is unavailable or while a stream is still open.
void refresh_devices();

// True when PortAudio was initialised; initialises it on the first call.
bool sound_library_available();
// "нет библиотеки PortAudio": the open failure text while the library is unavailable.
std::string sound_library_missing_text();
// Test seam: makes the library count as unavailable (true) or as it really is (false).
void _simulate_missing_sound_library(bool missing);

// The device walk, apart from PortAudio so that its rules can be checked on a table.
struct DeviceRow {
    std::string name;
    std::string host_api;
    int max_input_channels = 0;
    int max_output_channels = 0;
};
// Reads device i; nullopt when the library fails, which ends the walk.
using DeviceReader = std::function<std::optional<DeviceRow>(int)>;

bool device_qualifies(const DeviceRow& row, std::string_view kind, std::string_view host_marker);
std::vector<std::string> qualifying_names(int count, const DeviceReader& read,
                                          std::string_view kind, std::string_view host_marker);
// Index of the first qualifying device of exactly that name, nullopt when there is none.
std::optional<int> qualifying_index(int count, const DeviceReader& read, const std::string& name,
                                    std::string_view kind, std::string_view host_marker);

}  // namespace vemra::engine
