#pragma once
// Real sound devices on a machine without a sound card: an .asoundrc in the TempEnv's HOME
// that defines named PCMs over ALSA's file and null plugins, which PortAudio's ALSA host API
// lists by name. These PCMs are not paced by a clock: the device threads run as fast as the
// callbacks return, so tests check what arrives, never how fast.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_env.hpp"

namespace vemra::test {

class AsoundFixture {
  public:
    // Capture: reads input() as raw S16_LE mono at input_rate (the device's default rate).
    static constexpr const char* MIC = "vemra_mic";
    // Playback (and silent capture): writes output() as raw S16_LE mono at 48 kHz.
    static constexpr const char* SPEAKER = "vemra_speaker";
    // Playback only, into the null plugin.
    static constexpr const char* BLACKHOLE = "vemra_blackhole";

    // Writes the configuration and an empty input file. With `with_default` the ALSA default
    // plays into SPEAKER and captures from MIC. Call refresh_devices() afterwards, or let the
    // first use of the device lists read it.
    explicit AsoundFixture(const TempEnv& env, int input_rate = 44100, bool with_default = true);

    const std::filesystem::path& input() const { return input_; }
    const std::filesystem::path& output() const { return output_; }
    const std::filesystem::path& asoundrc() const { return asoundrc_; }

    // Adds PCM definitions (ALSA configuration text) to the file.
    void append(const std::string& config_text) const;

  private:
    std::filesystem::path asoundrc_;
    std::filesystem::path input_;
    std::filesystem::path output_;
};

// True when the kernel offers a sound card (/dev/snd/pcmC*): its devices are listed whatever
// the .asoundrc says, so a test of an empty machine checks only its own names then.
bool has_sound_card();

// Runs a program without a shell; its exit status, or -1 when it did not run.
int run_program(const std::vector<std::string>& argv);

// Writes `seconds` of a sine tone as raw S16_LE mono with sox; false when sox failed.
bool make_tone_raw(const std::filesystem::path& path, int rate, double frequency, double seconds,
                   double amplitude);

// Reads raw S16_LE mono samples as floats in -1..1.
std::vector<float> read_s16_raw(const std::filesystem::path& path);

}  // namespace vemra::test
