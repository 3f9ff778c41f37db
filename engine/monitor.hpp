#pragma once
// Local monitor output: plays one speaker's blocks, or the mix of all, on this computer.
#include <memory>
#include <optional>
#include <string>

#include "engine/audio.hpp"

namespace vemra::engine {

class LocalMonitor {
  public:
    LocalMonitor();
    ~LocalMonitor();
    LocalMonitor(const LocalMonitor&) = delete;
    LocalMonitor& operator=(const LocalMonitor&) = delete;

    // GUI thread. Device name, or nullopt / "" for the system default output (a stored device
    // number of older settings is passed as nullopt).
    bool open(const std::optional<std::string>& device = std::nullopt);
    void close();

    // Mixing thread, after Engine.lock is released; returns at once, ignored while closed.
    void push(Block block);

    bool is_open() const;
    std::string error() const;
    std::size_t queued_blocks() const;
    std::size_t queued_samples() const;

    // Output callback body: fills `frames` mono float samples.
    void _cb(float* out, unsigned long frames);
    // Tests: accept pushes as if a stream ran, with no device pulling (false: closed again).
    void _set_open(bool open);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vemra::engine
