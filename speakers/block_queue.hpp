#pragma once
// Thread-safe FIFO of audio blocks between the mixing thread and a sink's thread.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "engine/audio.hpp"

namespace vemra::speakers {

// Any thread; every call holds the queue's own small lock only briefly.
class BlockQueue {
  public:
    // Appends the block (not copied) and drops the oldest while more than `keep` wait;
    // returns how many were dropped.
    std::size_t push_newest(engine::Block block, std::size_t keep);
    // The oldest block, or null at once when empty.
    engine::Block try_pop();
    // The oldest block, waiting up to `timeout`; null when none came.
    engine::Block pop_wait(std::chrono::milliseconds timeout);
    std::size_t clear();  // returns how many were dropped
    std::size_t size() const;

  private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<engine::Block> q_;
};

}  // namespace vemra::speakers
