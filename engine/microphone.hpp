#pragma once
// The operator's microphone: captures on its own device rate and keeps at most the newest
// second of sound, converted to 48 kHz mono float, in a queue of chunks.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/audio.hpp"

namespace vemra::engine {

class Microphone {
  public:
    Microphone();
    ~Microphone();
    Microphone(const Microphone&) = delete;
    Microphone& operator=(const Microphone&) = delete;

    // GUI thread. Device name, or nullopt / "" for the system default input (a stored device
    // number of older settings is passed as nullopt).
    bool open(const std::optional<std::string>& device = std::nullopt);
    // GUI thread (and Engine::shutdown); always ends closed.
    void close();

    // Any thread; takes only the queue lock (after Engine.lock when both are held).
    void clear();
    Samples read(int n);

    // Read by the GUI refresh without a lock.
    bool has_stream() const;  // the capture stream runs
    float level() const;
    std::string error() const;
    int rate() const;
    std::size_t queued() const;

    // Capture callback body: one buffer of `frames` mono float samples at rate().
    void _cb(const float* in, unsigned long frames);
    // Tests: the device rate that _cb converts from (open sets it from the device).
    void _set_rate(int hz);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Capture rate for a device's reported default rate: truncated toward zero, 48 000 when
// that leaves nothing.
int capture_rate(double default_rate);

// One captured buffer of m samples at `rate` as round(m * 48 000 / rate) samples (halves to
// even), linearly interpolated over the buffer alone: its first and last samples survive.
Samples convert_to_sr(const float* in, std::size_t m, int rate);

}  // namespace vemra::engine
