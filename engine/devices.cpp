/*
 * Looks up sound devices by name and keeps the state of the PortAudio library behind one mutex.
 * The public calls that use the library take the lock and go through ready_locked, which makes the
 * first initialisation attempt. The list and the look-up share one walk rule over a device count
 * and a reader, fed here from PortAudio. A rescan shuts the library down and starts it again, so
 * device indexes found before it may no longer hold.
 */
#include "engine/devices.hpp"

#include <portaudio.h>

#include <atomic>
#include <mutex>

#include "engine/sound_stream.hpp"
#include "platform/sound_host.hpp"

namespace vemra::engine {

namespace {

// PortAudio is held initialised exactly once between rescans, so one Pa_Terminate really
// shuts it down; a failed first initialisation leaves it unavailable for the whole run.
struct SoundLibrary {
    std::mutex lock;
    bool tried = false;
    // Result of the first attempt, never changed later, whereas initialised follows the present
    // state and can turn false after a failed rescan.
    bool available = false;
    bool initialised = false;
    // Atomic because the test seam writes it without taking the lock.
    std::atomic<bool> simulate_missing{false};
};

SoundLibrary& library() {
    static SoundLibrary lib;
    return lib;
}

// Callers hold library().lock.
bool ready_locked(SoundLibrary& lib) {
    // The first call attempts the initialisation even while the library is simulated as missing; a
    // failure is not retried here.
    if (!lib.tried) {
        lib.tried = true;
        lib.available = Pa_Initialize() == paNoError;
        lib.initialised = lib.available;
    }
    return lib.available && !lib.simulate_missing;
}

// The names are copied into the row's strings, so a row stays valid after PortAudio is terminated.
std::optional<DeviceRow> read_pa_device(int i) {
    const PaDeviceInfo* d = Pa_GetDeviceInfo(i);
    if (!d || !d->name) return std::nullopt;
    const PaHostApiInfo* h = Pa_GetHostApiInfo(d->hostApi);
    if (!h || !h->name) return std::nullopt;
    return DeviceRow{d->name, h->name, d->maxInputChannels, d->maxOutputChannels};
}

// Device count of an initialised library, 0 when it fails (host APIs unreadable included).
int pa_device_count() {
    if (Pa_GetHostApiCount() < 0) return 0;
    const int n = Pa_GetDeviceCount();
    return n < 0 ? 0 : n;
}

}  // namespace

DeviceNotFound::DeviceNotFound(const std::string& name)
    : std::runtime_error("«" + name + "» не подключено") {}

bool device_qualifies(const DeviceRow& row, std::string_view kind, std::string_view host_marker) {
    // The marker may stand anywhere in the host API's name, and case counts.
    if (row.host_api.find(host_marker) == std::string::npos) return false;
    const int channels = kind == "input" ? row.max_input_channels : row.max_output_channels;
    return channels > 0;
}

std::vector<std::string> qualifying_names(int count, const DeviceReader& read,
                                          std::string_view kind, std::string_view host_marker) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const std::optional<DeviceRow> row = read(i);
        if (!row) break;
        if (!device_qualifies(*row, kind, host_marker)) continue;
        bool seen = false;
        for (const std::string& n : names) seen = seen || n == row->name;
        if (!seen) names.push_back(row->name);
    }
    return names;
}

std::optional<int> qualifying_index(int count, const DeviceReader& read, const std::string& name,
                                    std::string_view kind, std::string_view host_marker) {
    for (int i = 0; i < count; ++i) {
        const std::optional<DeviceRow> row = read(i);
        if (!row) break;
        // Walks in the same order and by the same rule as qualifying_names, so a listed name leads
        // to the device that put it in the list.
        if (row->name == name && device_qualifies(*row, kind, host_marker)) return i;
    }
    return std::nullopt;
}

std::vector<std::string> list_devices(const std::string& kind) {
    SoundLibrary& lib = library();
    std::lock_guard g(lib.lock);
    if (!ready_locked(lib) || !lib.initialised) return {};
    return qualifying_names(pa_device_count(), read_pa_device, kind,
                            platform::sound_host_api_marker());
}

std::optional<int> find_device(const std::optional<std::string>& name, const std::string& kind) {
    // Returns before touching the library, so asking for the default device never initialises
    // PortAudio.
    if (!name || name->empty()) return std::nullopt;
    SoundLibrary& lib = library();
    std::lock_guard g(lib.lock);
    // Here nullopt stands for an unavailable library; sound_library_available tells this from the
    // default.
    if (!ready_locked(lib)) return std::nullopt;
    // Stays empty after a failed rescan as well, so a stored name is then reported as not
    // connected.
    std::optional<int> index;
    if (lib.initialised)
        index = qualifying_index(pa_device_count(), read_pa_device, *name, kind,
                                 platform::sound_host_api_marker());
    if (!index) throw DeviceNotFound(*name);
    return index;
}

void refresh_devices() {
    SoundLibrary& lib = library();
    std::lock_guard g(lib.lock);
    if (!ready_locked(lib)) return;
    // Terminating would free the streams under their owners; they are closed first.
    if (live_sound_streams() > 0) return;
    // After a failed re-initialisation there is nothing to terminate: try initialising again.
    if (lib.initialised) {
        // When terminating fails, initialised stays true and the library goes on being used as it
        // was.
        if (Pa_Terminate() != paNoError) return;
        lib.initialised = false;
    }
    // A failure leaves available true, so the next call gets past ready_locked and tries again.
    lib.initialised = Pa_Initialize() == paNoError;
}

bool sound_library_available() {
    SoundLibrary& lib = library();
    std::lock_guard g(lib.lock);
    return ready_locked(lib);
}

std::string sound_library_missing_text() {
    return "нет библиотеки " + std::string(SOUND_LIBRARY);
}

void _simulate_missing_sound_library(bool missing) {
    library().simulate_missing = missing;
}

}  // namespace vemra::engine
