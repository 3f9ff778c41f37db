#pragma once
// Checks of MP3 bytes with the real ffprobe and ffmpeg programs (missing programs fail).
#include <string>
#include <vector>

namespace vemra::test {

struct Mp3Facts {
    std::string codec;
    int sample_rate = 0;
    int channels = 0;
    long bit_rate = 0;
    std::vector<int> packet_sizes;
};

// Runs ffprobe on the bytes as a raw MP3 stream; throws std::runtime_error when it fails.
Mp3Facts probe_mp3(const std::string& bytes);

// Decodes the bytes with ffmpeg to 48 kHz mono float samples.
std::vector<float> decode_mp3(const std::string& bytes);

// Power of `freq` (Hz) in the samples relative to their total power, 0..1 (Goertzel).
double tone_share(const std::vector<float>& samples, double freq, int rate = 48000);

// Runs a shell command and returns its standard output; throws when it exits non-zero.
std::string run_command(const std::string& command);

}  // namespace vemra::test
