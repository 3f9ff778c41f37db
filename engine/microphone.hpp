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

    // GUI thread. Device name, or nullopt / "" for the system default input.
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

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vemra::engine
