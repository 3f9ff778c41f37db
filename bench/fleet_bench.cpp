// 100 sinks streaming to 100 fake speakers (127.0.0.11 to 127.0.0.110, in a child process)
// from a 20 ms absolute-deadline clock: process CPU, peak memory, tick lateness, bytes each
// speaker received against 16 000 B/s, and blocks dropped. Needs root (port 80).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "speakers/hik_sink.hpp"
#include "tests/peers/fake_speaker.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr int kSpeakers = 100;

std::string speaker_ip(int i) {
    return "127.0.0." + std::to_string(11 + i);
}

bool read_all(int fd, void* p, std::size_t n) {
    auto* c = static_cast<char*>(p);
    while (n > 0) {
        const ssize_t r = ::read(fd, c, n);
        if (r <= 0) return false;
        c += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// Child: the speakers. Answers each command byte with the byte counts of all speakers.
[[noreturn]] void run_speakers(int cmd_fd, int out_fd) {
    std::vector<std::unique_ptr<vemra::test::FakeSpeaker>> fakes;
    for (int i = 0; i < kSpeakers; ++i) {
        fakes.push_back(std::make_unique<vemra::test::FakeSpeaker>(speaker_ip(i)));
        fakes.back()->set_channel_xml("<c><audioCompressionType>MP3</audioCompressionType></c>");
        fakes.back()->start();
    }
    char c;
    while (::read(cmd_fd, &c, 1) == 1) {
        std::vector<std::uint64_t> bytes;
        for (auto& f : fakes) bytes.push_back(f->upload_bytes());
        if (::write(out_fd, bytes.data(), bytes.size() * 8) < 0) break;
    }
    std::_Exit(0);
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    int cmd[2], out[2];
    if (::pipe(cmd) != 0 || ::pipe(out) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(cmd[1]);
        ::close(out[0]);
        run_speakers(cmd[0], out[1]);
    }
    ::close(cmd[0]);
    ::close(out[1]);
    auto snapshot = [&] {
        std::vector<std::uint64_t> b(kSpeakers);
        if (::write(cmd[1], "s", 1) != 1 || !read_all(out[0], b.data(), b.size() * 8)) {
            std::fprintf(stderr, "fleet: the speakers process is gone\n");
            std::exit(1);
        }
        return b;
    };
    snapshot();  // the speakers listen once they answer

    std::vector<std::unique_ptr<vemra::speakers::HikSink>> sinks;
    for (int i = 0; i < kSpeakers; ++i)
        sinks.push_back(
            std::make_unique<vemra::speakers::HikSink>(speaker_ip(i), "admin", "secret"));
    const auto wait_end = Clock::now() + 30s;
    while (Clock::now() < wait_end &&
           !std::all_of(sinks.begin(), sinks.end(), [](auto& s) { return s->connected(); }))
        std::this_thread::sleep_for(10ms);
    const int connected = static_cast<int>(
        std::count_if(sinks.begin(), sinks.end(), [](auto& s) { return s->connected(); }));

    std::vector<float> tone(960);
    std::vector<double> late_us;
    const auto b0 = snapshot();
    const double cpu0 = cpu_seconds();
    const auto t0 = Clock::now();
    auto next = t0;
    const int ticks = seconds * 50;
    long phase = 0;
    for (int tick = 0; tick < ticks; ++tick) {
        std::this_thread::sleep_until(next);
        late_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - next).count());
        for (int i = 0; i < 960; ++i, ++phase)
            tone[i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 440 * phase / 48000.0));
        for (auto& s : sinks) s->push(vemra::engine::make_block(tone));
        next += 20ms;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = cpu_seconds() - cpu0;
    std::this_thread::sleep_for(200ms);
    const auto b1 = snapshot();

    std::vector<double> rate;
    for (int i = 0; i < kSpeakers; ++i) rate.push_back((b1[i] - b0[i]) / wall);
    std::sort(rate.begin(), rate.end());
    std::sort(late_us.begin(), late_us.end());
    std::size_t dropped = 0;
    for (auto& s : sinks) dropped += s->dropped();
    rusage u{};
    getrusage(RUSAGE_SELF, &u);

    std::printf("speakers: %d, connected: %d, streamed %.1f s (%d ticks)\n", kSpeakers, connected,
                wall, ticks);
    std::printf("process CPU: %.2f s = %.1f %% of one core\n", cpu, 100 * cpu / wall);
    std::printf("peak memory (max RSS): %.1f MiB\n", u.ru_maxrss / 1024.0);
    std::printf("tick lateness us: p50 %.0f  p99 %.0f  max %.0f\n", late_us[late_us.size() / 2],
                late_us[late_us.size() * 99 / 100], late_us.back());
    std::printf("bytes per speaker per s: min %.0f  median %.0f  max %.0f  (target 16000)\n",
                rate.front(), rate[rate.size() / 2], rate.back());
    std::printf("speakers below 15 500 B/s: %ld\n",
                std::count_if(rate.begin(), rate.end(), [](double r) { return r < 15500; }));
    std::printf("blocks dropped (all sinks): %zu\n", dropped);

    vemra::speakers::close_all(sinks);
    ::close(cmd[1]);
    ::waitpid(child, nullptr, 0);
    return 0;
}
