#pragma once
// Shared audio types of the engine: the module constants, the immutable audio block and the
// chunk queue that the stream source, the microphone and the monitor output each keep.
#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

namespace vemra::engine {

inline constexpr int SR = 48000;
inline constexpr int BLOCK = 960;
inline constexpr double BLOCK_SEC = static_cast<double>(BLOCK) / SR;

using Samples = std::vector<float>;
// An audio block once handed over is never written again: a sink and the monitor share it.
using Block = std::shared_ptr<const Samples>;

inline Block make_block(Samples samples) {
    return std::make_shared<const Samples>(std::move(samples));
}

// Queue of sample chunks with a running sample count. Not locked: each owner guards its
// queue with its own small mutex, as the lock order of the engine asks.
class ChunkQueue {
  public:
    // Appends a chunk (kept as it is, not copied).
    void push(Block chunk) {
        count_ += chunk->size();
        chunks_.push_back(Entry{std::move(chunk), 0});
    }

    // Copies up to n samples from the oldest chunks into out[0..n); the rest stays zero.
    // Returns the number of samples copied. An unread rest stays at the front.
    std::size_t read_into(float* out, std::size_t n) {
        std::size_t got = 0;
        while (got < n && !chunks_.empty()) {
            Entry& e = chunks_.front();
            const std::size_t left = e.chunk->size() - e.offset;
            const std::size_t take = std::min(n - got, left);
            std::copy_n(e.chunk->data() + e.offset, take, out + got);
            got += take;
            count_ -= take;
            if (take < left)
                e.offset += take;
            else
                chunks_.pop_front();
        }
        return got;
    }

    // Drops the oldest chunk (its unread rest); returns how many samples went.
    std::size_t drop_oldest() {
        if (chunks_.empty()) return 0;
        const std::size_t left = chunks_.front().chunk->size() - chunks_.front().offset;
        count_ -= left;
        chunks_.pop_front();
        return left;
    }

    // Unread samples of the oldest chunk (0 when empty).
    std::size_t oldest_size() const {
        return chunks_.empty() ? 0 : chunks_.front().chunk->size() - chunks_.front().offset;
    }

    void clear() {
        chunks_.clear();
        count_ = 0;
    }

    std::size_t samples() const { return count_; }
    std::size_t chunks() const { return chunks_.size(); }
    bool empty() const { return chunks_.empty(); }

  private:
    struct Entry {
        Block chunk;
        std::size_t offset;
    };
    std::deque<Entry> chunks_;
    std::size_t count_ = 0;
};

}  // namespace vemra::engine
