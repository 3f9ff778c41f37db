// The clock: its schedule on an injected clock, and the real mixing thread with wide margins.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "tests/engine/engine_fakes.hpp"
#include "tests/support/temp_env.hpp"

namespace vemra::engine::test {
namespace {

TEST(ClockStep, SleepsCatchesUpOrRestarts) {
    struct Case {
        double next_t, now;
        ClockStep want;
    };
    const Case cases[] = {
        {1.00, 0.99, ClockStep::sleep},     {1.00, 1.00, ClockStep::catch_up},
        {1.00, 1.10, ClockStep::catch_up},  {1.00, 1.25, ClockStep::catch_up},
        {1.00, 1.2501, ClockStep::restart}, {1.00, 3.00, ClockStep::restart},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clock_step(c.next_t, c.now), c.want) << c.next_t << " at " << c.now;
}

// Drives _loop on a fake clock: a step takes no time unless the script says so, and sleeping
// jumps the clock to the deadline.
struct FakeClock : ::testing::Test {
    void SetUp() override {
        e._clock.now = [this] { return now; };
        e._clock.sleep_until = [this](double t) {
            ++sleeps;
            if (t > now) now = t;
        };
        src = ScriptedSource::constant(0.1f);
        src->on_read = [this] {
            starts.push_back(now);
            auto it = overrun.find(static_cast<int>(starts.size()) - 1);
            if (it != overrun.end()) now += it->second;
            if (static_cast<int>(starts.size()) == ticks) e._running = false;
        };
        e.load_source(src);
        e.play();
    }
    void run(int n) {
        ticks = n;
        e._running = true;
        e._loop();
    }
    ScriptedEngine e{2};
    std::shared_ptr<ScriptedSource> src;
    double now = 100.0;
    int sleeps = 0;
    int ticks = 0;
    std::map<int, double> overrun;  // tick index -> seconds the step takes
    std::vector<double> starts;
};

TEST_F(FakeClock, KeepsAnAbsoluteScheduleAndCatchesUpAfterAShortOverrun) {
    overrun[5] = 0.1;
    run(30);
    ASSERT_EQ(starts.size(), 30u);
    for (int k = 0; k <= 5; ++k) EXPECT_NEAR(starts[k], 100.0 + k * BLOCK_SEC, 1e-9);
    // Ticks 6.. run back to back at the overrun's end until the schedule is met again.
    int back_to_back = 0;
    for (int k = 6; k < 30 && starts[k] == starts[6]; ++k) ++back_to_back;
    EXPECT_GE(back_to_back, 4);
    // From then on every tick is on the original grid: nothing was lost, nothing drifted.
    for (int k = 6 + back_to_back; k < 30; ++k)
        EXPECT_NEAR(starts[k], 100.0 + k * BLOCK_SEC, 1e-9) << "tick " << k;
}

TEST_F(FakeClock, RestartsTheScheduleAfterAnOverrunOfMoreThanAQuarterSecond) {
    overrun[5] = 0.3;
    run(20);
    const double resumed = 100.0 + 5 * BLOCK_SEC + 0.3;
    EXPECT_NEAR(starts[6], resumed, 1e-9);  // straight on, the missed ticks dropped
    for (int k = 7; k < 20; ++k)
        EXPECT_NEAR(starts[k], resumed + (k - 6) * BLOCK_SEC, 1e-9) << "tick " << k;
}

TEST_F(FakeClock, AFailingStepIsPrintedAndTheClockGoesOn) {
    src->on_read = [this] {
        starts.push_back(now);
        if (starts.size() == 3) throw std::runtime_error("decoder broke");
        if (static_cast<int>(starts.size()) == ticks) e._running = false;
    };
    ::testing::internal::CaptureStdout();
    run(6);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "engine: decoder broke\n");
    ASSERT_EQ(starts.size(), 6u);
    EXPECT_NEAR(starts[3], 100.0 + 3 * BLOCK_SEC, 1e-9);
}

// The real mixing thread. Only wide margins: the machines are shared.
TEST(RealClock, TicksAboutFiftyTimesASecondUntilShutdown) {
    auto e = Engine::create(2);
    auto sinks = attach_sinks(*e, 2);
    e->start();
    auto first = e->_thread;
    e->start();  // already running: nothing changes
    EXPECT_EQ(e->_thread, first);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::size_t got = sinks[0]->count();
    int named = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        if (vemra::test::read_file(task.path() / "comm") == "engine\n") ++named;
    EXPECT_EQ(named, 1);
    EXPECT_GT(got, 40u);
    EXPECT_LT(got, 160u);
    e->shutdown();
    EXPECT_TRUE(sinks[0]->closed);
    EXPECT_TRUE(sinks[1]->closed);
    const std::size_t after = sinks[0]->count();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(sinks[0]->count(), after);
}

TEST(RealClock, ShutdownGivesUpOnAHungStepAndTheThreadOutlivesTheEngineSafely) {
    auto e = Engine::create(1);
    auto sinks = attach_sinks(*e, 1);
    auto src = ScriptedSource::constant(0.2f);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto hung = std::make_shared<std::atomic<bool>>(false);
    src->on_read = [hung, released] {
        *hung = true;
        released.wait();
    };
    e->load_source(src);
    e->play();
    e->start();
    ASSERT_TRUE(wait_for([&] { return hung->load(); }));

    const auto t0 = std::chrono::steady_clock::now();
    e->shutdown();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 5.0);
    EXPECT_TRUE(sinks[0]->closed);

    // The window drops its engine; the hung thread still owns it and ends on its own.
    std::weak_ptr<Engine> alive = e;
    e.reset();
    EXPECT_FALSE(alive.expired());
    release.set_value();
    EXPECT_TRUE(wait_for([&] { return alive.expired(); }));
}

TEST(RealClock, StartNeedsASharedOwner) {
    Engine e(1);
    EXPECT_THROW(e.start(), std::logic_error);
    EXPECT_FALSE(e._running);
}

}  // namespace
}  // namespace vemra::engine::test
