// The sink fleet against its floor, for 1, 10, 50, 100 and 200 sinks, in one run.
//
// Program: N sinks stream to N fake speakers (127.0.0.11 onward, in a child process, so their
// CPU is not counted) from a 20 ms absolute-deadline clock that pushes each sink a block of its
// own, as the mixing step does. Figures: process CPU, peak memory, tick lateness, bytes each
// speaker received against 16 000 B/s, blocks dropped.
//
// Floor: N of the sink's own encoders (Mp3Encoder with its defaults, so the floor has exactly
// the program's encoder settings), each fed one ready 16-bit frame of the same tone every 24 ms
// from a few pacing threads: what the MP3 encoding alone costs, without queues, threads per sink
// or network. Ratio = program CPU / floor CPU, both measured in this run, one after the other.
//
//   bench_fleet [seconds per phase, default 30] [sink counts..., default 1 10 50 100 200]
//
// Needs port 80 on 127.0.0.x: run it inside `unshare -n` with lo up.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "speakers/hik_sink.hpp"
#include "speakers/mp3_stream.hpp"
#include "tests/peers/fake_speaker.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using vemra::speakers::Mp3Encoder;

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
[[noreturn]] void run_speakers(int count, int cmd_fd, int out_fd) {
    std::vector<std::unique_ptr<vemra::test::FakeSpeaker>> fakes;
    for (int i = 0; i < count; ++i) {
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

// Peak resident memory since the last reset, MiB (VmHWM; the reset hands freed heap back to the
// system, so that an earlier phase's leftovers do not count, and writes 5 to clear_refs).
void reset_peak_memory() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}
double peak_memory_mib() {
    std::ifstream in("/proc/self/status");
    std::string key;
    long kb = 0;
    while (in >> key)
        if (key == "VmHWM:") {
            in >> kb;
            break;
        }
    return kb / 1024.0;
}

double tone_sample(long i) {
    return 0.4 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 48000.0);
}

struct Program {
    int connected = 0;
    double wall = 0, cpu = 0, peak_mib = 0;
    std::vector<double> late_us, rate;
    std::size_t dropped = 0;
};

template <class Snapshot>
Program run_program(int n, int seconds, Snapshot& snapshot) {
    Program r;
    reset_peak_memory();
    std::vector<std::unique_ptr<vemra::speakers::HikSink>> sinks;
    for (int i = 0; i < n; ++i)
        sinks.push_back(
            std::make_unique<vemra::speakers::HikSink>(speaker_ip(i), "admin", "secret"));
    const auto wait_end = Clock::now() + 30s;
    while (Clock::now() < wait_end &&
           !std::all_of(sinks.begin(), sinks.end(), [](auto& s) { return s->connected(); }))
        std::this_thread::sleep_for(10ms);
    r.connected = static_cast<int>(
        std::count_if(sinks.begin(), sinks.end(), [](auto& s) { return s->connected(); }));

    std::vector<float> tone(960);
    const auto b0 = snapshot();
    const double cpu0 = cpu_seconds();
    const auto t0 = Clock::now();
    auto next = t0;
    const int ticks = seconds * 50;
    long phase = 0;
    for (int tick = 0; tick < ticks; ++tick) {
        std::this_thread::sleep_until(next);
        r.late_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - next).count());
        for (int i = 0; i < 960; ++i, ++phase) tone[i] = static_cast<float>(tone_sample(phase));
        for (auto& s : sinks) s->push(vemra::engine::make_block(tone));
        next += 20ms;
    }
    r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    r.cpu = cpu_seconds() - cpu0;
    std::this_thread::sleep_for(200ms);
    const auto b1 = snapshot();
    for (int i = 0; i < n; ++i) r.rate.push_back((b1[i] - b0[i]) / r.wall);
    std::sort(r.rate.begin(), r.rate.end());
    std::sort(r.late_us.begin(), r.late_us.end());
    for (auto& s : sinks) r.dropped += s->dropped();
    r.peak_mib = peak_memory_mib();
    vemra::speakers::close_all(sinks);
    return r;
}

struct Floor {
    double wall = 0, cpu = 0;
    std::uint64_t bytes = 0;
};

// N encoders, one 1152-sample frame each every 24 ms, shared out among a few pacing threads.
Floor run_floor(int n, int seconds) {
    constexpr int F = Mp3Encoder::FRAME;
    std::vector<std::int16_t> pcm(F * 500);  // 12 s of the tone, repeated
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = vemra::speakers::to_s16(static_cast<float>(tone_sample(static_cast<long>(i))));
    const int threads = std::min(n, 4);
    const int frames = seconds * 1000 / 24;
    std::vector<std::uint64_t> bytes(static_cast<std::size_t>(threads), 0);
    std::vector<std::vector<Mp3Encoder>> encoders(static_cast<std::size_t>(threads));
    for (int i = 0; i < n; ++i) encoders[static_cast<std::size_t>(i % threads)].emplace_back();

    Floor r;
    const double cpu0 = cpu_seconds();
    const auto t0 = Clock::now() + 10ms;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            auto& mine = encoders[static_cast<std::size_t>(t)];
            std::uint64_t& got = bytes[static_cast<std::size_t>(t)];
            auto next = t0;
            for (int k = 0; k < frames; ++k) {
                std::this_thread::sleep_until(next);
                const std::int16_t* frame = pcm.data() + (k % 500) * F;
                for (auto& e : mine)
                    e.encode(frame, [&](const std::uint8_t*, std::size_t m) { got += m; });
                next += 24ms;
            }
        });
    for (auto& th : pool) th.join();
    r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    r.cpu = cpu_seconds() - cpu0;
    for (auto b : bytes) r.bytes += b;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {1, 10, 50, 100, 200};
    const int most = *std::max_element(counts.begin(), counts.end());
    if (seconds <= 0 || most <= 0 || most > 240) {
        std::fprintf(stderr, "usage: bench_fleet [seconds] [sink counts 1..240 ...]\n");
        return 2;
    }

    int cmd[2], out[2];
    if (::pipe(cmd) != 0 || ::pipe(out) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(cmd[1]);
        ::close(out[0]);
        run_speakers(most, cmd[0], out[1]);
    }
    ::close(cmd[0]);
    ::close(out[1]);
    auto snapshot = [&] {
        std::vector<std::uint64_t> b(static_cast<std::size_t>(most));
        if (::write(cmd[1], "s", 1) != 1 || !read_all(out[0], b.data(), b.size() * 8)) {
            std::fprintf(stderr, "fleet: the speakers process is gone\n");
            std::exit(1);
        }
        return b;
    };
    snapshot();  // the speakers listen once they answer

    std::printf(
        "each phase %d s; program: sinks to fake speakers; floor: the sink's encoder "
        "(LAME quality %d), one frame per 24 ms each\n",
        seconds, Mp3Encoder::QUALITY);
    std::printf("%5s %5s %9s %9s %6s | %17s %6s %7s | %22s | %8s\n", "sinks", "conn", "CPU %core",
                "floor", "ratio", "B/s min/med/max", "<15500", "dropped",
                "tick late us p50/p99/max", "peak MiB");
    for (const int n : counts) {
        const Program p = run_program(n, seconds, snapshot);
        const Floor f = run_floor(n, seconds);
        const double pc = 100 * p.cpu / p.wall, fc = 100 * f.cpu / f.wall;
        const auto below =
            std::count_if(p.rate.begin(), p.rate.end(), [](double r) { return r < 15500; });
        std::printf(
            "%5d %5d %9.1f %9.1f %6.2f | %5.0f %5.0f %5.0f %6ld %7zu | %6.0f %7.0f %7.0f "
            "| %8.1f\n",
            n, p.connected, pc, fc, pc / fc, p.rate.front(), p.rate[p.rate.size() / 2],
            p.rate.back(), static_cast<long>(below), p.dropped, p.late_us[p.late_us.size() / 2],
            p.late_us[p.late_us.size() * 99 / 100], p.late_us.back(), p.peak_mib);
        std::fflush(stdout);
        if (f.bytes == 0) std::printf("      (the floor's encoders gave no bytes)\n");
    }

    ::close(cmd[1]);
    ::waitpid(child, nullptr, 0);
    return 0;
}
