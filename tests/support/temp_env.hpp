#pragma once
// Per-test private folders: APPDATA, HOME and the runtime folder (XDG_RUNTIME_DIR) point into
// a fresh temporary directory, so no test ever reads or writes the operator's settings or key
// file, nor leaves runtime files behind. The caller's sound-server and sound-configuration
// variables (PULSE_SERVER, ALSA_CONFIG_PATH, ...; SOUND_VARIABLES) are unset for its life, so
// that the sound libraries see only what the test sets up.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vemra::test {

// The sound variables that a TempEnv unsets.
inline constexpr const char* SOUND_VARIABLES[] = {
    // libpulse: a forwarded server, its cookie, default devices and client configuration
    "PULSE_SERVER", "PULSE_COOKIE", "PULSE_SINK", "PULSE_SOURCE", "PULSE_CLIENTCONFIG",
    "PULSE_CONFIG_PATH", "PULSE_STATE_PATH",
    // alsa-lib: another configuration in place of the system's and the test's .asoundrc, or
    // another default card
    "ALSA_CONFIG_PATH", "ALSA_CONFIG_DIR", "ALSA_CARD", "ALSA_PCM_CARD", "ALSA_PCM_DEVICE",
    "ALSA_CTL_CARD",
    // the JACK and PipeWire servers that PortAudio and ALSA plugins may reach
    "JACK_DEFAULT_SERVER", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR",
    // sox's default device
    "AUDIODEV", "AUDIODRIVER"};

class TempEnv {
  public:
    TempEnv();
    ~TempEnv();
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path appdata() const { return root_ / "appdata"; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path runtime() const { return root_ / "runtime"; }  // mode 0700

    // Sets (or, with nullopt, unsets) a variable for the rest of this TempEnv's life.
    void set(const std::string& name, const std::optional<std::string>& value);

  private:
    std::filesystem::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// Reads a whole file as bytes; empty when it does not exist.
std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& bytes);

}  // namespace vemra::test
