#pragma once
// Audio files made at test time with the ffmpeg CLI in a private temporary folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/source.hpp"
#include "tests/support/temp_env.hpp"

namespace vemra::engine::test {

class MediaFiles {
  public:
    MediaFiles() : dir_(env_.root() / "media") { std::filesystem::create_directories(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // A 1 kHz stereo tone of `seconds` at 44.1 kHz; `extra` adds ffmpeg output options.
    std::string tone(const std::string& name, const std::string& extra = "", double seconds = 2.0) {
        ffmpeg("-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=" +
                   std::to_string(seconds) + " -ac 2 " + extra,
               name);
        return path(name);
    }

    void ffmpeg(const std::string& args, const std::string& name) const {
        const std::string cmd =
            "ffmpeg -nostdin -hide_banner -v error -y " + args + " '" + path(name) + "'";
        const int rc = std::system(cmd.c_str());
        if (rc != 0) throw std::runtime_error("ffmpeg failed: " + cmd);
    }

    // The first `fraction` of a file's bytes, as a new file.
    std::string truncated(const std::string& from, const std::string& name, double fraction) {
        const std::string bytes = vemra::test::read_file(path(from));
        vemra::test::write_file(path(name),
                                bytes.substr(0, static_cast<std::size_t>(bytes.size() * fraction)));
        return path(name);
    }

    const std::filesystem::path& dir() const { return dir_; }

  private:
    vemra::test::TempEnv env_;
    std::filesystem::path dir_;
};

// Reads a source to its end; gives all samples handed out (without the padding zeros).
inline Samples drain(Source& s, int max_blocks = 100000) {
    Samples all;
    for (int i = 0; i < max_blocks && !s.finished(); ++i) {
        const double before = s.position();
        Samples b = s.read(BLOCK);
        const auto real = static_cast<std::size_t>(std::llround((s.position() - before) * SR));
        all.insert(all.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(real));
    }
    return all;
}

// Frequency from the rising zero crossings of x[from, from + len).
inline double zero_crossing_hz(const Samples& x, std::size_t from, std::size_t len) {
    int rising = 0;
    for (std::size_t i = from + 1; i < from + len && i < x.size(); ++i)
        if (x[i - 1] < 0.f && x[i] >= 0.f) ++rising;
    return rising * static_cast<double>(SR) / static_cast<double>(len);
}

inline double rms(const Samples& x, std::size_t from, std::size_t len) {
    double s = 0;
    for (std::size_t i = from; i < from + len; ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / static_cast<double>(len));
}

}  // namespace vemra::engine::test
