#pragma once
// What one radio station shares between its StreamSource (engine and GUI threads) and its
// thread "radio". Both hold it by shared_ptr, so either may outlive the other.
#include <atomic>
#include <mutex>
#include <string>

#include "engine/audio.hpp"
#include "engine/published.hpp"

namespace vemra::engine {

inline constexpr const char* STATE_CONNECTING = "подключение";
inline constexpr const char* STATE_BUFFERING = "буферизация";
inline constexpr const char* STATE_ON_AIR = "эфир";
inline constexpr const char* STATE_RETRYING = "нет связи, повтор...";

class StreamState {
  public:
    static constexpr std::size_t PREBUFFER_SAMPLES = 3 * SR;  // 144 000
    static constexpr std::size_t MAXBUF_SAMPLES = 15 * SR;    // 720 000

    StreamState(std::string url_, std::string name_)
        : url(std::move(url_)), name(std::move(name_)) {}

    // Mixing thread, under Engine.lock; takes only `lock_`, never waits for the network.
    Samples read(int n);
    // Thread "radio": appends one chunk (not copied), drops the oldest over the cap.
    void push(Block x);
    // GUI thread, under Engine.lock: drops stale audio so about keep_sec seconds remain.
    void trim(double keep_sec);
    // Thread "radio" after a failed attempt: silence until the buffer is ready again; the kept
    // audio then plays first.
    void lose_connection();

    // Any thread.
    std::size_t buffered() const;
    bool ready() const;

    const std::string url;
    SharedText name;
    SharedText title;
    SharedText codec;
    SharedText state{STATE_CONNECTING};
    SharedText error;
    std::atomic<int> bitrate{0};
    std::atomic<int> src_rate{0};
    std::atomic<long long> pos{0};  // written by the mixing thread only
    std::atomic<bool> run{true};

  private:
    mutable std::mutex lock_;  // guards buf_ and ready_; held only for queue work and copying
    ChunkQueue buf_;
    bool ready_ = false;
};

}  // namespace vemra::engine
