// Time from starting a station to its first sound, against a real Icecast2 on loopback that
// sends a 2.5 s burst on connect. "source": each start is a new StreamSource read by a 20 ms
// clock, as the engine reads it. "engine": each start is the transport's load_stream and play
// on the running engine, timed to the first loud block a speaker's sink is handed. Prints every
// start and the median and maximum. Run it inside `unshare -n` with loopback up; it needs
// /usr/bin/icecast2 and /usr/bin/ffmpeg.
//
//   bench_radio_start [starts=20] [source|engine|both=both]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.hpp"
#include "engine/stream_source.hpp"
#include "tests/peers/icecast/icecast_fixture.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using vemra::engine::Block;
using vemra::engine::BLOCK;
using vemra::engine::Engine;
using vemra::engine::Samples;
using vemra::engine::StreamSource;

constexpr const char* kMount = "/live.mp3";
constexpr double kGiveUp = 30.0;

struct Start {
    double on_air = -1;  // seconds to the state "эфир"
    double sound = -1;   // seconds to the first block that carries the tone
    std::string state, error;
};

bool loud(const Samples& b) {
    return std::any_of(b.begin(), b.end(), [](float v) { return std::fabs(v) > 0.05f; });
}

Start one_start(const std::string& url) {
    Start r;
    const auto t0 = Clock::now();
    StreamSource s(url);
    auto next = t0;
    while (true) {
        const double t = std::chrono::duration<double>(Clock::now() - t0).count();
        if (r.on_air < 0 && s.state() == "эфир") r.on_air = t;
        const auto b = s.read(BLOCK);
        if (loud(b)) {
            r.sound = t;
            break;
        }
        if (t > kGiveUp) break;
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
    }
    r.state = s.state();
    r.error = s.error();
    s.close();
    return r;
}

// A speaker's sink that notes when the first loud block reaches it.
class FirstSoundSink : public vemra::engine::Sink {
  public:
    void push(Block b) override {
        if (b && loud(*b)) {
            std::lock_guard g(m_);
            if (!heard_) heard_ = Clock::now();
        }
    }
    void close() override {}
    std::optional<Clock::time_point> heard() const {
        std::lock_guard g(m_);
        return heard_;
    }
    void forget() {
        std::lock_guard g(m_);
        heard_.reset();
    }

  private:
    mutable std::mutex m_;
    std::optional<Clock::time_point> heard_;
};

Start engine_start(Engine& e, FirstSoundSink& ear, const std::string& url) {
    Start r;
    ear.forget();
    const auto t0 = Clock::now();
    auto s = e.load_stream(url);
    e.play();
    while (!ear.heard()) {
        const double t = std::chrono::duration<double>(Clock::now() - t0).count();
        if (r.on_air < 0 && s->state() == "эфир") r.on_air = t;
        if (t > kGiveUp) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (const auto heard = ear.heard()) {
        r.sound = std::chrono::duration<double>(*heard - t0).count();
        if (r.on_air < 0) r.on_air = r.sound;
    }
    r.state = s->state();
    r.error = s->error();
    e.unload();
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) try {
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    vemra::test::IcecastServer ice;
    ice.start();
    ice.start_feed(kMount, "Bench");
    if (!ice.wait_mount(kMount, 20)) {
        std::fprintf(stderr, "the mount did not come up; logs in %s\n", ice.dir().c_str());
        return 1;
    }
    // Let the server's queue fill past the burst, as on a station that is already on air.
    std::this_thread::sleep_for(std::chrono::seconds(4));

    const std::string mode = argc > 2 ? argv[2] : "both";
    std::shared_ptr<Engine> engine;
    auto ear = std::make_shared<FirstSoundSink>();
    if (mode != "source") {
        engine = Engine::create(1);
        engine->set_sinks({ear});
        engine->start();
    }
    int status = 0;
    for (const std::string run : {"source", "engine"}) {
        if (mode != "both" && mode != run) continue;
        std::printf("%s:\n", run == "source" ? "stream source read by a 20 ms clock"
                                             : "engine load_stream + play, to the sink");
        std::vector<double> sound;
        int missed = 0;
        for (int i = 1; i <= starts; ++i) {
            const Start r = run == "source" ? one_start(ice.url(kMount))
                                            : engine_start(*engine, *ear, ice.url(kMount));
            if (r.sound < 0) {
                ++missed;
                std::printf("start %2d: no sound within %.0f s (state %s, error %s)\n", i, kGiveUp,
                            r.state.c_str(), r.error.c_str());
            } else {
                sound.push_back(r.sound);
                std::printf("start %2d: on air %.3f s, first sound %.3f s\n", i, r.on_air, r.sound);
            }
            std::fflush(stdout);
            // Starts fall at different points of the feed's own timing.
            std::this_thread::sleep_for(std::chrono::milliseconds(300 + 170 * (i % 5)));
        }
        if (sound.empty()) {
            status = 1;
            continue;
        }
        const auto slow =
            std::count_if(sound.begin(), sound.end(), [](double t) { return t > 2.0; });
        std::printf(
            "first sound over %zu starts: median %.3f s, max %.3f s, over 2 s: %ld, none: %d\n",
            sound.size(), median(sound), *std::max_element(sound.begin(), sound.end()),
            static_cast<long>(slow), missed);
    }
    if (engine) engine->shutdown();
    return status;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_radio_start: %s\n", e.what());
    return 1;
}
