#pragma once
// Thread-safe FIFO of audio blocks between the mixing thread and a sink's thread.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "engine/audio.hpp"

namespace vemra::speakers {

// Any thread; every call holds the queue's own small lock only briefly. A fixed ring: queuing
// allocates nothing. The taker is woken only once as many blocks wait as it asked for.
//
// A queue is judged by how long it stands, not how high it peaks: it counts the pushes since
// it last held `target` blocks or fewer, after a push or a take. A burst that drains by
// itself resets the count; a backlog that never drains keeps it growing, and trim_standing()
// cuts it.
class BlockQueue {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t CAPACITY = 32;

    explicit BlockQueue(std::size_t target = CAPACITY) : target_(target) {}

    // Appends the block (not copied), stamped with the time `at` of its push, and drops the
    // oldest while more than `keep` (at most CAPACITY) wait; returns how many were dropped.
    // Never waits for the taker.
    std::size_t push_newest(engine::Block block, std::size_t keep, Clock::time_point at);
    std::size_t push_newest(engine::Block block, std::size_t keep) {
        return push_newest(std::move(block), keep, Clock::now());
    }
    // The oldest block, or null at once when empty.
    engine::Block try_pop();
    // The oldest block, waiting up to `timeout`; null when none came.
    engine::Block pop_wait(std::chrono::milliseconds timeout);
    // Waits up to `timeout` until `want` blocks (1 to CAPACITY) wait, then moves the oldest
    // `want` of them, or as many as there are at the time-out, into out[], and their push
    // times into pushed[] unless it is null; returns how many.
    std::size_t pop_batch(engine::Block* out, std::size_t want, std::chrono::milliseconds timeout,
                          Clock::time_point* pushed = nullptr);
    std::size_t clear();  // returns how many were dropped
    std::size_t size() const;
    // Pushes since the queue last held `target` blocks or fewer.
    std::size_t standing() const;
    // When the queue has stood above its target for `pushes` pushes or more, drops its oldest
    // blocks down to the newest `target` and starts the count anew; returns how many it dropped.
    std::size_t trim_standing(std::size_t pushes);
    void restart_standing();  // the count starts anew, as after a drain

  private:
    engine::Block take_front();  // with mu_ held and the queue not empty

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::array<engine::Block, CAPACITY> ring_;
    std::array<Clock::time_point, CAPACITY> pushed_;  // push time of each slot of ring_
    std::size_t head_ = 0;
    std::size_t size_ = 0;
    std::size_t want_ = 0;  // blocks the waiting taker asked for; 0 when nobody waits
    const std::size_t target_;
    std::size_t standing_ = 0;
};

}  // namespace vemra::speakers
