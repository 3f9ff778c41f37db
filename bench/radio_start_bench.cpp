// Time from starting a station to its first sound, against a real Icecast2 on loopback that
// sends a 2.5 s burst on connect: each start is a new StreamSource read by a 20 ms clock, as
// the engine reads it. Prints every start and the median and maximum. Run it inside
// `unshare -n` with loopback up; it needs /usr/bin/icecast2 and /usr/bin/ffmpeg.
//
//   bench_radio_start [starts=20]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "engine/stream_source.hpp"
#include "tests/peers/icecast/icecast_fixture.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using vemra::engine::BLOCK;
using vemra::engine::StreamSource;

constexpr const char* kMount = "/live.mp3";
constexpr double kGiveUp = 30.0;

struct Start {
    double on_air = -1;  // seconds to the state "эфир"
    double sound = -1;   // seconds to the first block that carries the tone
    std::string state, error;
};

Start one_start(const std::string& url) {
    Start r;
    const auto t0 = Clock::now();
    StreamSource s(url);
    auto next = t0;
    while (true) {
        const double t = std::chrono::duration<double>(Clock::now() - t0).count();
        if (r.on_air < 0 && s.state() == "эфир") r.on_air = t;
        const auto b = s.read(BLOCK);
        if (std::any_of(b.begin(), b.end(), [](float v) { return std::fabs(v) > 0.05f; })) {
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

    std::vector<double> sound;
    int missed = 0;
    for (int i = 1; i <= starts; ++i) {
        const Start r = one_start(ice.url(kMount));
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
    if (sound.empty()) return 1;
    const auto slow = std::count_if(sound.begin(), sound.end(), [](double t) { return t > 2.0; });
    std::printf("first sound over %zu starts: median %.3f s, max %.3f s, over 2 s: %ld, none: %d\n",
                sound.size(), median(sound), *std::max_element(sound.begin(), sound.end()),
                static_cast<long>(slow), missed);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_radio_start: %s\n", e.what());
    return 1;
}
