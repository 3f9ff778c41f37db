#pragma once
// An internet-radio station as the engine's current source: the thread "radio" downloads and
// decodes it into a bounded buffer, and the mixing clock takes samples without ever waiting.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/source.hpp"
#include "engine/stream_state.hpp"

namespace vemra::engine {

class StreamSource final : public Source {
  public:
    static constexpr double PREBUFFER = 3.0;
    static constexpr double MAXBUF = 15.0;
    // FFmpeg options of the network input, in this order. FFmpeg's own reconnect is off: it
    // reopens a station that ends its stream at once, hundreds of times a second, where the
    // station's own retry waits 3 s.
    static constexpr std::array<std::pair<const char*, const char*>, 7> OPTIONS = {{
        {"reconnect", "0"},
        {"reconnect_streamed", "0"},
        {"reconnect_delay_max", "5"},
        {"rw_timeout", "10000000"},
        {"timeout", "10000000"},
        {"icy", "1"},
        {"user_agent", "VemraTesk/0.2"},
    }};

    // GUI thread; returns at once, the thread "radio" connects on its own.
    explicit StreamSource(std::string url, std::string name = "");
    // A source whose buffer is driven by hand (tests): no thread is started.
    struct NoConnection {};
    StreamSource(std::string url, std::string name, NoConnection);
    // Ends the station like close(); a thread still running keeps the shared state alive.
    ~StreamSource() override;
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;

    // Mixing thread, under Engine.lock; never waits for the network.
    Samples read(int n) override;
    bool finished() const override { return false; }
    double position() const override;
    void seek(double) override {}
    // Any thread, returns at once: the thread closes its input and ends by itself.
    void close() override;
    // GUI thread, under Engine.lock (resume after pause).
    void trim(double keep_sec) override;

    // Any thread; each value is read whole.
    double duration() const override { return 0.0; }
    std::string title() const override;
    int bitrate() const override;
    int src_rate() const override;
    bool live() const override { return true; }
    std::string name() const override;
    std::string state() const override;
    std::string error() const override;
    std::string codec() const override;
    const std::string& url() const;
    std::size_t buffered() const;
    // True while the thread "radio" still holds the station (it ends soon after close()).
    bool connection_running() const { return st_.use_count() > 1; }

    // Thread "radio" (and tests driving the buffer): one decoded 48 kHz mono chunk.
    void _push(Block x);
    // Display text of one metadata value as the station sends it.
    static std::string _fix_text(std::string_view bytes);

  private:
    std::shared_ptr<StreamState> st_;
};

}  // namespace vemra::engine
