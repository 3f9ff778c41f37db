// One sink streaming to a fake speaker over a delayed link (bench/slow_link.sh builds the link
// between two network namespaces). The speaker reads at playback pace (16 000 B/s) from a
// buffer of its own of 0.5 s, with the chosen receive buffer.
//
//   bench_slow_link <speaker netns file> <speaker ip> <rcvbuf bytes, 0 = system's> flow <s>
//     B/s read by the speaker, blocks the sink dropped and gaps over 150 ms between reads,
//     counted after a 3 s start.
//   bench_slow_link <speaker netns file> <speaker ip> <rcvbuf bytes> stall
//     the speaker stops taking sound for 2 s after 5 s; how far (s) the sound it reads lags
//     the sound pushed, before the stall and 13 s after it.
//
// Runs in the sink's namespace; the speaker's listening socket is made in the other one.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "speakers/hik_sink.hpp"
#include "speakers/tcp.hpp"
#include "tests/peers/fake_speaker.hpp"
#include "tests/peers/mp3_check.hpp"
#include "tests/peers/time_code.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using vemra::test::FakeSpeaker;

constexpr int kPace = 16000;
constexpr int kOwnBuffer = 8000;

// Starts `fake` listening inside the namespace `netns`, this thread staying in its own.
bool start_in(FakeSpeaker& fake, const char* netns) {
    const int home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int there = ::open(netns, O_RDONLY | O_CLOEXEC);
    if (home < 0 || there < 0 || ::setns(there, CLONE_NEWNET) != 0) return false;
    fake.start();
    const bool back = ::setns(home, CLONE_NEWNET) == 0;
    ::close(there);
    ::close(home);
    return back;
}

// Pushes block i of the time code at t0 + i * 20 ms until `end`.
void push_until(vemra::speakers::HikSink& sink, Clock::time_point t0, Clock::time_point end) {
    for (long i = 0;; ++i) {
        const auto at = t0 + i * 20ms;
        if (at >= end) return;
        std::this_thread::sleep_until(at);
        sink.push(vemra::test::code_block(static_cast<int>(i)));
    }
}

// Median lag (s) over [from, to) of the newest sound read by the speaker behind its push.
double lag(const FakeSpeaker& fake, Clock::time_point t0, Clock::time_point from,
           Clock::time_point to) {
    const auto pcm = vemra::test::decode_mp3(fake.uploads().at(0));
    const auto log = fake.arrivals(0);
    std::vector<double> lags;
    for (auto t = from; t < to; t += 50ms) {
        std::size_t read = 0;
        for (const auto& a : log) {
            if (a.at > t) break;
            read = a.read;
        }
        const std::size_t end = read / 384 * 1152;
        if (end < 960 || end > pcm.size()) continue;
        const long now = static_cast<long>((t - t0) / 20ms);
        const long index = vemra::test::unwrap_code(vemra::test::code_at(pcm, end), now - 30);
        lags.push_back(std::chrono::duration<double>(t - (t0 + index * 20ms)).count());
    }
    if (lags.empty()) return -1;
    std::nth_element(lags.begin(), lags.begin() + static_cast<long>(lags.size() / 2), lags.end());
    return lags[lags.size() / 2];
}

// Mean time (ms) of a few TCP connects to the speaker: one round trip each.
double connect_ms(const std::string& ip) {
    double sum = 0;
    for (int i = 0; i < 5; ++i) {
        const auto t = Clock::now();
        vemra::speakers::connect_tcp(ip, 80, 5s);
        sum += std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    }
    return sum / 5;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: bench_slow_link <netns file> <ip> <rcvbuf> flow <s> | stall\n");
        return 2;
    }
    const std::string mode = argv[4];
    const int seconds = mode == "flow" && argc > 5 ? std::atoi(argv[5]) : 25;
    FakeSpeaker fake(argv[2]);
    fake.set_channel_xml("<c><audioCompressionType>MP3</audioCompressionType></c>");
    fake.set_receive_buffer(std::atoi(argv[3]));
    fake.pace_uploads(kPace, kOwnBuffer);
    if (!start_in(fake, argv[1])) {
        std::perror("setns");
        return 1;
    }
    std::printf("connect round trip %.0f ms\n", connect_ms(argv[2]));
    vemra::speakers::HikSink sink(argv[2], "admin", "secret");
    const auto wait_end = Clock::now() + 20s;
    while (!sink.connected() && Clock::now() < wait_end) std::this_thread::sleep_for(10ms);
    if (!sink.connected()) {
        std::fprintf(stderr, "not connected: %s\n", sink.error().c_str());
        return 1;
    }
    const auto t0 = Clock::now();
    if (mode == "flow") {
        const auto from = t0 + 3s, end = t0 + std::chrono::seconds(seconds);
        std::size_t dropped0 = 0;
        std::thread count([&] {
            std::this_thread::sleep_until(from);
            dropped0 = sink.dropped();
        });
        push_until(sink, t0, end);
        count.join();
        const std::size_t dropped = sink.dropped() - dropped0;
        std::size_t read0 = 0, read1 = 0, gaps = 0;
        Clock::time_point last{};
        for (const auto& a : fake.arrivals(0)) {
            if (a.at < from) {
                read0 = a.read;
                continue;
            }
            if (a.at > end) break;
            if (last != Clock::time_point{} && a.at - last > 150ms) ++gaps;
            last = a.at;
            read1 = a.read;
        }
        const double span = std::chrono::duration<double>(end - from).count();
        std::printf("%.0f B/s, %zu blocks dropped, %zu gaps over 150 ms, in %.0f s; error \"%s\"\n",
                    (read1 - read0) / span, dropped, gaps, span, sink.error().c_str());
    } else {
        std::thread pusher([&] { push_until(sink, t0, t0 + 22s); });
        std::this_thread::sleep_until(t0 + 5s);
        fake.pause_uploads(true);
        std::this_thread::sleep_until(t0 + 7s);
        fake.pause_uploads(false);
        pusher.join();
        std::this_thread::sleep_for(300ms);
        const double before = lag(fake, t0, t0 + 3s, t0 + 5s);
        const double after = lag(fake, t0, t0 + 7s + 12500ms, t0 + 7s + 13500ms);
        std::printf(
            "lag %.3f s before the stall, %.3f s 13 s after it (%.3f s more); %zu dropped, "
            "%zu uploads, error \"%s\"\n",
            before, after, after - before, sink.dropped(), fake.uploads().size(),
            sink.error().c_str());
    }
    sink.close();
    fake.stop();
    return 0;
}
