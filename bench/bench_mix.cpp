// The mixing step at 1, 10 and 100 speakers: median microseconds per tick, steady and while
// the music of half the speakers is being ducked and released (gain ramps).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/engine.hpp"

using namespace vemra::engine;

namespace {

// An endless constant signal: finished() stays false, so the music can't run out during a
// measurement. Each read() allocates a new buffer, and that cost is part of the measured tick.
class ConstantSource : public Source {
  public:
    Samples read(int n) override { return Samples(static_cast<std::size_t>(n), 0.3f); }
    bool finished() const override { return false; }
    double position() const override { return 0; }
    void seek(double) override {}
    void close() override {}
    double duration() const override { return 0; }
    std::string title() const override { return {}; }
    int bitrate() const override { return 0; }
    int src_rate() const override { return SR; }
};

// Taking a block is just a move, so the sink adds little to the measured time. The last block
// stays referenced until the next push replaces it.
class DiscardSink : public Sink {
  public:
    void push(Block b) override { last = std::move(b); }
    void close() override {}
    Block last;
};

// Announces to the even speakers, ducking for 20 ticks and releasing for 40, over and over.
class BenchEngine : public Engine {
  public:
    BenchEngine(int count, bool announce)
        : Engine(count), announce_(announce), block_(make_block(Samples(BLOCK, 0.2f))) {
        if (announce_) {
            auto a = std::make_shared<Announcement>();
            // Half the speakers are targeted, rounded up: a count of 10 gives 0, 2, 4, 6 and 8,
            // and a count of 1 gives speaker 0, so the single-speaker run also ducks.
            for (int i = 0; i < count; i += 2) a->targets.insert(i);
            ann = a;
        }
    }
    AnnStep _announcement_block() override {
        if (!announce_) return {nullptr, false};
        ++tick_;
        // The flag is true for ticks 60 to 79 and false for 80 to 119, then the cycle repeats. The
        // counter is raised before the test, so the very first ducking stretch is ticks 1 to 19,
        // one short.
        return {block_, tick_ % 60 < 20};
    }

  private:
    bool announce_;
    Block block_;
    long tick_ = 0;
};

// Ticks are driven by hand, one after another, and each is timed separately. ticks must be above
// 0, because the median is read from the filled vector.
double median_us(int speakers, bool announce, int ticks, int monitor = Engine::MONITOR_ALL) {
    BenchEngine e(speakers, announce);
    e.load_source(std::make_shared<ConstantSource>());
    e.play();
    SinkList list;
    for (int i = 0; i < speakers; ++i) list.push_back(std::make_shared<DiscardSink>());
    e.set_sinks(list);
    e.monitor_target = monitor;
    for (int i = 0; i < 100; ++i) e._tick();  // warm-up
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(ticks));
    for (int i = 0; i < ticks; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        e._tick();
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    // Only the middle element has to be in its sorted place, so a full sort isn't needed. For 3000
    // ticks it is index 1500, the upper of the two middle values.
    std::nth_element(us.begin(), us.begin() + static_cast<long>(us.size() / 2), us.end());
    return us[us.size() / 2];
}

}  // namespace

int main() {
    const int ticks = 3000;
    std::printf("mixing step, median of %d ticks (monitor \"all\" on)\n", ticks);
    std::printf("%9s %14s %14s %12s\n", "speakers", "steady us", "ducking us", "% of 20 ms");
    double first = 0, last = 0;
    for (int n : {1, 10, 100}) {
        const double steady = median_us(n, false, ticks);
        const double ducking = median_us(n, true, ticks);
        // first keeps the ducking time at one speaker, and last is overwritten each round, so
        // after the loop it holds the time at 100.
        if (n == 1) first = ducking;
        last = ducking;
        // The slower of the two medians is set against the length of a block in microseconds: with
        // 20 ms blocks, 50 us is 0.250 %.
        std::printf("%9d %14.1f %14.1f %12.3f\n", n, steady, ducking,
                    100.0 * std::max(steady, ducking) / (BLOCK_SEC * 1e6));
    }
    // A median of 0 from a coarse clock prints 0.0 instead of dividing by zero.
    std::printf("growth 1 -> 100 speakers (ducking): x%.1f\n", first > 0 ? last / first : 0.0);
    std::printf("100 speakers steady, monitor off: %.1f us\n",
                median_us(100, false, ticks, Engine::MONITOR_OFF));
    return 0;
}
