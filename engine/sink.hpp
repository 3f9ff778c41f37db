#pragma once
// What the engine needs of a speaker's sink: queue a block, and end.
#include <memory>
#include <vector>

#include "engine/audio.hpp"

namespace vemra::engine {

class Sink {
  public:
    virtual ~Sink() = default;
    // Mixing thread, after Engine.lock is released: only queues the block, returns at once.
    virtual void push(Block block) = 0;
    // GUI thread: ends the sink.
    virtual void close() = 0;
};

// One entry per speaker index; null where the speaker has no sink. Replaced whole.
using SinkList = std::vector<std::shared_ptr<Sink>>;

}  // namespace vemra::engine
