/*
 * Buffers decoded audio between the radio thread and the mixing clock. Reads give silence until 3
 * s are queued, then audio until the queue cannot fill a request, after which the full 3 s are
 * needed again.
 */
#include "engine/stream_state.hpp"

namespace vemra::engine {

Samples StreamState::read(int n) {
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
    Samples out(count, 0.f);
    {
        std::lock_guard g(lock_);
        // All or nothing: with 1,000 samples left and 1,024 asked for, the result is pure silence
        // and the 1,000 stay queued. The state text changes only on leaving ready, so "connecting"
        // or "retrying" is not overwritten.
        if (!ready_ || buf_.samples() < count) {
            if (ready_) {
                ready_ = false;
                state.set(STATE_BUFFERING);
            }
            return out;
        }
        buf_.read_into(out.data(), count);
    }
    pos.fetch_add(static_cast<long long>(count), std::memory_order_relaxed);
    return out;
}

void StreamState::push(Block x) {
    std::lock_guard g(lock_);
    buf_.push(std::move(x));
    while (buf_.samples() > MAXBUF_SAMPLES) buf_.drop_oldest();
    if (!ready_ && buf_.samples() >= PREBUFFER_SAMPLES) {
        ready_ = true;
        state.set(STATE_ON_AIR);
    }
}

void StreamState::trim(double keep_sec) {
    const double keep = keep_sec * SR;
    std::lock_guard g(lock_);
    // Whole chunks go, and only while enough remains: with chunks of 50,000 and keep at 144,000, a
    // queue of 200,000 stops at 150,000.
    while (!buf_.empty() && static_cast<double>(buf_.samples() - buf_.oldest_size()) >= keep)
        buf_.drop_oldest();
}

void StreamState::lose_connection() {
    // Both under the lock, so an underrun in read() cannot turn the state back to buffering.
    std::lock_guard g(lock_);
    ready_ = false;
    state.set(STATE_RETRYING);
}

std::size_t StreamState::buffered() const {
    std::lock_guard g(lock_);
    return buf_.samples();
}

bool StreamState::ready() const {
    std::lock_guard g(lock_);
    return ready_;
}

}  // namespace vemra::engine
