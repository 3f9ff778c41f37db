// Time from starting a station to its first sound, against a real Icecast2 on loopback that
// sends a 2.5 s burst on connect. "source": each start is a new StreamSource read by a 20 ms
// clock, as the engine reads it. "engine": each start is the transport's load_stream and play
// on the running engine, timed to the first loud block a speaker's sink is handed. Prints every
// start and the median and maximum. Run it inside `unshare -n` with loopback up; it needs
// /usr/bin/icecast2 and /usr/bin/ffmpeg.
//
// "odd": stations of the loopback HTTP fixture that end after their burst, begin inside an
// AAC frame or name the wrong type: connections and CPU in 14 s with what a 20 ms clock got
// (tone blocks, runs, jumps inside a run), AAC start offsets heard, time to first sound.
//
//   bench_radio_start [starts=20] [source|engine|both|odd=both]
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.hpp"
#include "engine/stream_source.hpp"
#include "tests/peers/http_fixture.hpp"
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

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// What a 20 ms clock got from a station: tone blocks, runs of them and jumps inside a run
// (a sample off the 1 kHz sine that its two predecessors predict).
struct Heard {
    int blocks = 0, tone_blocks = 0, runs = 0, jumps = 0;
    double first_sound = -1;
};

Heard listen(StreamSource& s, double seconds) {
    Heard h;
    const double k = 2 * std::cos(2 * M_PI * 1000.0 / vemra::engine::SR);
    float p1 = 0, p2 = 0;
    bool in_run = false;
    const auto t0 = Clock::now();
    auto next = t0;
    while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
        const Samples b = s.read(BLOCK);
        ++h.blocks;
        if (loud(b)) {
            if (h.first_sound < 0)
                h.first_sound = std::chrono::duration<double>(Clock::now() - t0).count();
            ++h.tone_blocks;
            std::size_t i = 0;
            if (!in_run) {
                ++h.runs;
                p2 = b[0];
                p1 = b[1];
                i = 2;
            }
            for (; i < b.size(); ++i) {
                if (std::fabs(b[i] - (k * p1 - p2)) > 0.02f) ++h.jumps;
                p2 = p1;
                p1 = b[i];
            }
        }
        in_run = loud(b);
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
    }
    return h;
}

// Sends `audio` under `type` (HTTP/1.0, no length), then either closes or holds the line.
vemra::test::HttpFixture::Handler burst(std::string type, std::string audio, bool then_close,
                                        std::atomic<int>& connections) {
    using vemra::test::HttpFixture;
    return [type, audio, then_close, &connections](int fd, const vemra::test::HttpRequest&,
                                                   HttpFixture& self) {
        ++connections;
        if (!HttpFixture::send_all(fd,
                                   "HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\n\r\n" + audio))
            return;
        while (!then_close && !self.stopping()) self.idle(1.0);
    };
}

int odd_stations() {
    using vemra::test::HttpFixture;
    const std::string mp3 = vemra::test::station_tone(30, "-c:a libmp3lame", "mp3");
    const std::string aac = vemra::test::station_tone(30, "-c:a aac", "adts");
    HttpFixture http;

    std::printf("stations that close after a 40 000-byte burst, 14 s each:\n");
    for (const auto& [what, offset] :
         {std::pair<const char*, std::size_t>{"inside a frame", 1001}, {"on a frame", 0}}) {
        std::atomic<int> connections{0};
        const std::string path = std::string("/ends-") + (offset ? "inside" : "on");
        http.route(path, burst("audio/mpeg", mp3.substr(offset, 40000), true, connections));
        const double cpu0 = cpu_seconds();
        const auto t0 = Clock::now();
        StreamSource s(http.url(path));
        const Heard h = listen(s, 14.0);
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const double cpu = cpu_seconds() - cpu0;
        std::printf(
            "  %-15s connections %d, CPU %.1f %% of a core (fixture included), tone blocks %d "
            "of %d in %d runs, jumps %d; state %s, error %s\n",
            what, connections.load(), 100 * cpu / wall, h.tone_blocks, h.blocks, h.runs, h.jumps,
            s.state().c_str(), s.error().c_str());
        std::fflush(stdout);
        s.close();
        while (s.connection_running()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::printf("AAC bursts starting at offsets 10 000 to 13 000 (step 97), 8 s each:\n");
    int heard = 0, total = 0;
    std::vector<StreamSource*> none;
    for (std::size_t off = 10000; off <= 13000; off += 97) {
        ++total;
        std::atomic<int> connections{0};
        const std::string path = "/aac-" + std::to_string(off);
        http.route(path, burst("audio/aacp", aac.substr(off), false, connections));
        StreamSource s(http.url(path));
        const auto t0 = Clock::now();
        bool ok = false;
        while (!ok && std::chrono::duration<double>(Clock::now() - t0).count() < 8.0) {
            ok = s.state() == "эфир" && loud(s.read(BLOCK));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        heard += ok;
        if (!ok)
            std::printf("  offset %zu: not heard, connections %d, error %s\n", off,
                        connections.load(), s.error().c_str());
        s.close();
    }
    std::printf("  heard %d of %d\n", heard, total);

    std::printf("audio/aac carrying MP3 that begins inside a frame, 20 s:\n");
    {
        std::atomic<int> connections{0};
        http.route("/wrong", burst("audio/aac", mp3.substr(1001), false, connections));
        StreamSource s(http.url("/wrong"));
        const Heard h = listen(s, 20.0);
        std::printf("  first sound %.3f s, connections %d, codec %s, error %s\n", h.first_sound,
                    connections.load(), s.codec().c_str(), s.error().c_str());
        s.close();
    }
    return 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) try {
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    if (argc > 2 && std::string(argv[2]) == "odd") return odd_stations();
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
