/*
 * A ring of block slots under one mutex, where head_ is the oldest block and the next free slot
 * lies size_ places further on. Blocks leave through take_front, which also resets the standing
 * count once the backlog is down to the target; push_newest raises that count and trim_standing
 * acts on it.
 */
#include "speakers/block_queue.hpp"

#include <algorithm>

namespace vemra::speakers {

engine::Block BlockQueue::take_front() {
    engine::Block b = std::move(ring_[head_]);
    // The index wraps: after slot 31 comes slot 0.
    head_ = (head_ + 1) % CAPACITY;
    --size_;
    if (size_ <= target_) standing_ = 0;
    return b;
}

std::size_t BlockQueue::push_newest(engine::Block block, std::size_t keep, Clock::time_point at) {
    // A keep of 0 counts as 1, so the new block itself is always queued.
    keep = std::clamp<std::size_t>(keep, 1, CAPACITY);
    std::size_t dropped = 0;
    engine::Block oldest[2];  // freed after the lock is released
    bool wake = false;
    {
        std::lock_guard lock(mu_);
        // Makes room before the append: with 5 waiting and keep 3, three are dropped and the push
        // brings the size back to 3.
        for (; size_ >= keep; ++dropped) oldest[dropped % 2] = take_front();
        const std::size_t tail = (head_ + size_) % CAPACITY;
        ring_[tail] = std::move(block);
        pushed_[tail] = at;
        ++size_;
        standing_ = size_ > target_ ? standing_ + 1 : 0;
        // Decided under the lock, which guards want_; notifying after its release spares the woken
        // taker a wait for the mutex.
        wake = want_ > 0 && size_ >= want_;
    }
    if (wake) cv_.notify_one();
    return dropped;
}

engine::Block BlockQueue::try_pop() {
    std::lock_guard lock(mu_);
    return size_ > 0 ? take_front() : nullptr;
}

engine::Block BlockQueue::pop_wait(std::chrono::milliseconds timeout) {
    engine::Block b;
    pop_batch(&b, 1, timeout);
    return b;
}

std::size_t BlockQueue::pop_batch(engine::Block* out, std::size_t want,
                                  std::chrono::milliseconds timeout, Clock::time_point* pushed) {
    want = std::clamp<std::size_t>(want, 1, CAPACITY);
    std::unique_lock lock(mu_);
    // Tells push_newest how many blocks are worth a wake-up. There is one such field, so it serves
    // one waiting taker at a time.
    want_ = want;
    cv_.wait_for(lock, timeout, [&] { return size_ >= want; });
    want_ = 0;
    const std::size_t n = std::min(size_, want);
    for (std::size_t i = 0; i < n; ++i) {
        // The time must be read first, since take_front moves head_ on.
        if (pushed) pushed[i] = pushed_[head_];
        out[i] = take_front();
    }
    return n;
}

std::size_t BlockQueue::clear() {
    std::lock_guard lock(mu_);
    const std::size_t n = size_;
    while (size_ > 0) take_front();
    return n;
}

std::size_t BlockQueue::size() const {
    std::lock_guard lock(mu_);
    return size_;
}

std::size_t BlockQueue::standing() const {
    std::lock_guard lock(mu_);
    return standing_;
}

std::size_t BlockQueue::trim_standing(std::size_t pushes) {
    std::array<engine::Block, CAPACITY> old;  // freed after the lock is released
    std::size_t n = 0;
    {
        std::lock_guard lock(mu_);
        if (standing_ < pushes) return 0;
        while (size_ > target_) old[n++] = take_front();
        standing_ = 0;
    }
    return n;
}

void BlockQueue::restart_standing() {
    std::lock_guard lock(mu_);
    standing_ = 0;
}

}  // namespace vemra::speakers
