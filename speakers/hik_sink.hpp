#pragma once
// One speaker's network sink: queues the engine's blocks and streams them as MP3 over the
// speaker's ISAPI two-way-audio channel from a thread of its own, reconnecting by itself.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/audio.hpp"
#include "engine/sink.hpp"
#include "speakers/channel.hpp"
#include "speakers/mp3_stream.hpp"

namespace vemra::speakers {

class HikSink final : public engine::Sink {
  public:
    static constexpr std::string_view CHANNEL = CHANNEL_PATH;
    static constexpr int RATE = Mp3Encoder::RATE;
    static constexpr int FRAME = Mp3Encoder::FRAME;
    static constexpr std::size_t MAX_QUEUE = 25;  // 0.5 s of sound
    // Bytes the kernel may hold unsent for the speaker, the write under way included: 0.1 s of
    // the 16 000 B/s stream, all the old sound a speaker back from a stall gets beyond what
    // its own buffers held.
    static constexpr std::size_t MAX_UNSENT = 1600;

    // Starts the thread "sink-<ip>" and returns at once; no network on the caller's thread.
    // `name` is kept for the caller only.
    HikSink(std::string ip, std::string user, std::string password, std::string name = {});
    // Stops the thread without the channel's close request; call close() to end the session.
    ~HikSink() override;
    HikSink(const HikSink&) = delete;
    HikSink& operator=(const HikSink&) = delete;

    // Mixing thread: queues the block without copying, keeps the newest 25; never blocks.
    void push(engine::Block block) override;
    // Any thread: ends the sink; when a session was open, sends the channel's close request
    // from the calling thread (at most 2 s).
    void close() override;

    // Any thread.
    bool connected() const;
    std::string error() const;
    std::size_t queued() const;
    // blocks lost to the queue limit, while reconnecting, kept waiting too long by the speaker,
    // or trimmed from a queue that stood above 0.1 s for a second
    std::size_t dropped() const;

    const std::string& ip() const { return ip_; }
    const std::string& name() const { return name_; }

    struct Core;

  private:
    std::string ip_;
    std::string name_;
    std::shared_ptr<Core> core_;
};

// Closes every sink side by side, each on its own thread, and returns when all are closed:
// the 2 s close requests do not add up. `sinks` holds pointers (null ones are skipped).
template <class Range>
void close_all(const Range& sinks);

}  // namespace vemra::speakers

#include "speakers/close_all.hpp"
