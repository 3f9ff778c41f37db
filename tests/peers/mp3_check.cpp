/*
 * Writes MP3 bytes to a temporary file, runs ffprobe or ffmpeg on it through the shell and turns
 * the program's output into facts or samples. probe_mp3 and decode_mp3 share that path: a TempFile
 * holds the input while run_command waits for the program, and a non-zero exit becomes an
 * exception. tone_share works on samples alone and starts no process.
 */
#include "tests/peers/mp3_check.hpp"

#include <nlohmann/json.hpp>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vemra::test {
namespace {

// Lives as long as the command that reads it; the destructor also removes the file when
// run_command or the parsing throws.
struct TempFile {
    std::filesystem::path path;
    explicit TempFile(const std::string& bytes) {
        char name[] = "/tmp/vemra-mp3-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) throw std::runtime_error("no temp file");
        ::close(fd);
        path = name;
        // The unnamed stream dies at the end of this statement, which flushes and closes the file
        // before a program opens it by name.
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::filesystem::remove(path); }
};

}  // namespace

std::string run_command(const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run: " + command);
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose gives the wait status, not the bare exit code: on Linux an exit with 1 shows as 256
    // in the message.
    const int rc = ::pclose(p);
    if (rc != 0) throw std::runtime_error("failed (" + std::to_string(rc) + "): " + command);
    return out;
}

Mp3Facts probe_mp3(const std::string& bytes) {
    TempFile f(bytes);
    const std::string out = run_command(
        "ffprobe -v error -f mp3 -show_streams -show_packets -of json '" + f.path.string() + "'");
    const auto j = nlohmann::json::parse(out);
    Mp3Facts facts;
    const auto& s = j.at("streams").at(0);
    facts.codec = s.at("codec_name").get<std::string>();
    // ffprobe writes the rate as a JSON string but the channel count as a number, hence the two
    // ways of reading.
    facts.sample_rate = std::stoi(s.at("sample_rate").get<std::string>());
    facts.channels = s.at("channels").get<int>();
    facts.bit_rate = std::stol(s.value("bit_rate", std::string("0")));
    for (const auto& p : j.value("packets", nlohmann::json::array()))
        facts.packet_sizes.push_back(std::stoi(p.at("size").get<std::string>()));
    return facts;
}

std::vector<float> decode_mp3(const std::string& bytes) {
    TempFile f(bytes);
    const std::string out = run_command("ffmpeg -v error -f mp3 -i '" + f.path.string() +
                                        "' -f f32le -ac 1 -ar 48000 -");
    // The division drops an incomplete last sample: 10 bytes give 2 floats. The copy below takes
    // the bytes as they are, so the host must be little-endian like f32le.
    std::vector<float> samples(out.size() / sizeof(float));
    std::memcpy(samples.data(), out.data(), samples.size() * sizeof(float));
    return samples;
}

double tone_share(const std::vector<float>& x, double freq, int rate) {
    if (x.empty()) return 0;
    const double w = 2 * M_PI * freq / rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0, total = 0;
    for (float v : x) {
        const double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
        total += double(v) * v;
    }
    // Squared magnitude at `freq` from the last two filter states. One second of a full-scale tone
    // at 48000 Hz gives 48000^2 / 4 = 5.76e8, and total * N / 2 = 24000 * 24000 is the same, so
    // the share is 1.
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // Silence has no power to divide by.
    if (total <= 0) return 0;
    // a pure tone of N samples gives power N^2 A^2 / 4 and total N A^2 / 2
    return power / (total * x.size() / 2.0);
}

}  // namespace vemra::test
