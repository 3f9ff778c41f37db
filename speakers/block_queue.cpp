#include "speakers/block_queue.hpp"

namespace vemra::speakers {

std::size_t BlockQueue::push_newest(engine::Block block, std::size_t keep) {
    std::size_t dropped = 0;
    {
        std::lock_guard lock(mu_);
        q_.push_back(std::move(block));
        for (; q_.size() > keep; ++dropped) q_.pop_front();
    }
    cv_.notify_one();
    return dropped;
}

engine::Block BlockQueue::try_pop() {
    std::lock_guard lock(mu_);
    if (q_.empty()) return nullptr;
    engine::Block b = std::move(q_.front());
    q_.pop_front();
    return b;
}

engine::Block BlockQueue::pop_wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, timeout, [&] { return !q_.empty(); })) return nullptr;
    engine::Block b = std::move(q_.front());
    q_.pop_front();
    return b;
}

std::size_t BlockQueue::clear() {
    std::lock_guard lock(mu_);
    const std::size_t n = q_.size();
    q_.clear();
    return n;
}

std::size_t BlockQueue::size() const {
    std::lock_guard lock(mu_);
    return q_.size();
}

}  // namespace vemra::speakers
