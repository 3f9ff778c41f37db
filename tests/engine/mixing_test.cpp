// The mixing step driven tick by tick on scripted sources and recording sinks.
#include <gtest/gtest.h>

#include <thread>

#include "tests/engine/engine_fakes.hpp"

namespace vemra::engine::test {
namespace {

// Runs the engine's mixing step by calling _tick directly, so each call yields one block per
// speaker and gains can be checked tick by tick. Scripted sources supply constant music, ann_hook
// supplies the announcement block and its duck flag, and recording sinks keep what each speaker
// was sent. Engine fields such as master, duck_gain and levels are set before a tick and read
// after it. Sinks must be attached before the tick whose output is examined. DOWN is the most a
// music gain may fall in one tick, a full fall from 1 to 0 taking 0.3 seconds.
constexpr double DOWN = BLOCK_SEC / 0.3;

// Three speakers, constant music, master 1.0, one recording sink each.
struct Mix : ::testing::Test {
    void SetUp() override {
        e.master = 1.0;
        music = ScriptedSource::constant(0.5f);
        e.load_source(music);
        e.play();
        sinks = attach_sinks(e, 3);
    }
    // Puts an announcement for `targets` on the air whose block is `level` and duck flag `duck`.
    void air(std::set<int> targets, float level, const bool* duck) {
        auto a = std::make_shared<Announcement>();
        a->targets = std::move(targets);
        e.ann = a;
        // The hook keeps the pointer, not the flag's value, so a test can flip its variable
        // between ticks. That variable must outlive every tick that uses the hook.
        e.ann_hook = [level, duck](Engine&) {
            return Engine::AnnStep{constant_block(level), *duck};
        };
    }
    ScriptedEngine e{3};
    std::shared_ptr<ScriptedSource> music;
    std::vector<std::shared_ptr<RecordingSink>> sinks;
};

// With 20 ms blocks DOWN is 1/15: twelve ticks bring the gain to 0.2, and the thirteenth would
// give 0.133 but is held at 0.15. That clamp is why the settled gain can be compared exactly.
TEST_F(Mix, DuckTraceOfOneTargetAmongThree) {
    bool duck = true;
    air({1}, 0.1f, &duck);
    e.duck_level = 0.15;
    std::vector<double> trace;
    for (int t = 0; t < 20; ++t) {
        e._tick();
        trace.push_back(e.duck_gain.get(1));
        EXPECT_EQ(e.duck_gain.get(0), 1.0);
        EXPECT_EQ(e.duck_gain.get(2), 1.0);
    }
    EXPECT_NEAR(trace[0], 1.0 - DOWN, 1e-12);
    for (int t = 0; t < 12; ++t) EXPECT_GT(trace[t], 0.15) << "tick " << t + 1;
    EXPECT_EQ(trace[12], 0.15);  // the 13th tick reaches the duck level
    EXPECT_EQ(trace.back(), 0.15);

    // Others get the music unchanged and no announcement; the target gets it on top.
    auto last = [&](int i) { return sinks[static_cast<std::size_t>(i)]->blocks().back(); };
    for (float x : *last(0)) ASSERT_EQ(x, 0.5f);
    for (float x : *last(2)) ASSERT_EQ(x, 0.5f);
    for (float x : *last(1)) ASSERT_FLOAT_EQ(x, 0.5f * 0.15f + 0.1f);

    // The first ducking block is a ramp from exactly 1.0 to exactly the new gain.
    const Block first = sinks[1]->blocks()[0];
    // The gain moves across the block instead of jumping at its start, which would be heard as a
    // click.
    EXPECT_EQ((*first)[0], 0.5f * 1.0f + 0.1f);
    EXPECT_EQ((*first)[BLOCK - 1], 0.5f * static_cast<float>(trace[0]) + 0.1f);
    EXPECT_GT((*first)[0], (*first)[BLOCK / 2]);

    // The hook reads this variable through its pointer, so the very next tick starts to raise the
    // gain.
    duck = false;
    int up_ticks = 0;
    // The limit of 100 keeps a gain that never returns from hanging the test.
    while (e.duck_gain.get(1) < 1.0 && up_ticks < 100) {
        e._tick();
        ++up_ticks;
    }
    // Rising is slower than falling: covering 0.85 in 39 ticks means a step of roughly 0.022
    // against 0.067 on the way down.
    EXPECT_EQ(up_ticks, 39);
    EXPECT_EQ(e.duck_gain.get(1), 1.0);
}

// Targets with gaps and outside the speaker range: only the listed speakers that exist get it.
TEST_F(Mix, AnnouncementReachesExactlyTheListedSpeakers) {
    struct Case {
        std::set<int> targets;
        std::vector<bool> reached;
    };
    const std::vector<Case> cases = {
        {{}, {false, false, false}},
        {{1}, {false, true, false}},
        {{0, 2}, {true, false, true}},
        {{-3, -1, 2, 7}, {false, false, true}},
        {{-1, 0, 1, 2, 3}, {true, true, true}},
    };
    // Without ducking the music stays at 0.5, so a reached speaker shows exactly 0.5 + 0.25 =
    // 0.75.
    bool duck = false;
    for (const Case& c : cases) {
        // Replaces the previous announcement and hook, so the cases can share one engine.
        air(c.targets, 0.25f, &duck);
        e._tick();
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ((*sinks[i]->blocks().back())[0], c.reached[i] ? 0.75f : 0.5f)
                << "speaker " << i << " of case " << &c - cases.data();
    }
}

// Muting silences the output and its level but does not freeze the duck gain: three ticks still
// take it from 1.0 to 0.8.
TEST_F(Mix, MutedSpeakerSendsZerosWhileItsGainMoves) {
    bool duck = true;
    air({0}, 0.3f, &duck);
    e.spk_mute.set(0, true);
    for (int t = 0; t < 3; ++t) e._tick();
    for (float x : *sinks[0]->blocks().back()) ASSERT_EQ(x, 0.f);
    EXPECT_EQ(e.levels.get(0), 0.0);
    EXPECT_NEAR(e.duck_gain.get(0), 1.0 - 3 * DOWN, 1e-12);
    EXPECT_EQ(e.levels.get(1), 0.5);
}

TEST_F(Mix, OverflowClipsToExactlyOne) {
    music = ScriptedSource::constant(1.0f);
    e.load_source(music);
    bool duck = false;
    air({0, 1}, 0.5f, &duck);
    e.spk_volume.set(2, 1.0);
    // The sum 1.0 + 0.5 = 1.5 is cut to 1.0, and the level is taken from the clipped block.
    e._tick();
    for (float x : *sinks[0]->blocks().back()) ASSERT_EQ(x, 1.0f);
    EXPECT_EQ(e.levels.get(0), 1.0);

    music = ScriptedSource::constant(-1.0f);
    // Playback goes on with the new source without another play call; otherwise the block would
    // hold just the announcement's -0.5. The level is a magnitude, so -1.0 reads as 1.0.
    e.load_source(music);
    air({0}, -0.5f, &duck);
    e._tick();
    for (float x : *sinks[0]->blocks().back()) ASSERT_EQ(x, -1.0f);
    EXPECT_EQ(e.levels.get(0), 1.0);
}

TEST_F(Mix, VolumesAndSpectrumBlock) {
    e.master = 0.5;
    e.spk_volume.set(1, 0.5);
    bool duck = false;
    air({2}, 0.25f, &duck);
    // Master scales music and announcement together on a speaker: (0.5 + 0.25) * 0.5 = 0.375 for
    // speaker 2. Speaker 1 also has its own volume: 0.5 * 0.5 * 0.5 = 0.125.
    e._tick();
    EXPECT_FLOAT_EQ((*sinks[0]->blocks().back())[10], 0.25f);
    EXPECT_FLOAT_EQ((*sinks[1]->blocks().back())[10], 0.125f);
    EXPECT_FLOAT_EQ((*sinks[2]->blocks().back())[10], (0.5f + 0.25f) * 0.5f);
    EXPECT_FLOAT_EQ(e.levels.get(1), 0.125);
    // The spectrum keeps the music before ducking times master, plus the announcement.
    for (float x : *e.vis.get()) ASSERT_FLOAT_EQ(x, 0.5f * 0.5f + 0.25f);
}

// One monitor setting and the constant sample it should produce; volumes needs an entry for each
// speaker.
struct MonitorCase {
    const char* name;
    int target;
    int speakers;
    std::vector<double> volumes;
    float music;
    std::optional<float> expected;  // nullopt: nothing pushed
};

class MonitorTarget : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(MonitorTarget, PushesWhatTheTargetSays) {
    const MonitorCase c = GetParam();
    ScriptedEngine e(c.speakers);
    e.master = 1.0;
    for (int i = 0; i < c.speakers; ++i) e.spk_volume.set(i, c.volumes[i]);
    e.load_source(ScriptedSource::constant(c.music));
    e.play();
    auto sinks = attach_sinks(e, c.speakers);
    e.monitor_target = c.target;
    e._tick();
    if (!c.expected) {
        EXPECT_TRUE(e.monitor_blocks.empty());
        return;
    }
    ASSERT_EQ(e.monitor_blocks.size(), 1u);
    for (float x : *e.monitor_blocks[0]) ASSERT_FLOAT_EQ(x, *c.expected);
    if (c.target >= 0) {  // the very buffer the speaker's sink received
        // Compares addresses, not samples: the block is shared with the monitor, not copied.
        EXPECT_EQ(e.monitor_blocks[0].get(),
                  sinks[static_cast<std::size_t>(c.target)]->blocks()[0].get());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MonitorTarget,
    ::testing::Values(
        MonitorCase{"AllIsDoubledMean", Engine::MONITOR_ALL, 2, {0.2, 0.6}, 0.5f, 0.4f},
        MonitorCase{"AllIsClipped", Engine::MONITOR_ALL, 2, {1.0, 1.0}, 0.8f, 1.0f},
        MonitorCase{"AllWithoutSpeakers", Engine::MONITOR_ALL, 0, {}, 0.5f, std::nullopt},
        MonitorCase{"Index", 1, 3, {1.0, 0.5, 1.0}, 0.5f, 0.25f},
        MonitorCase{"IndexBeyond", 3, 3, {1.0, 1.0, 1.0}, 0.5f, std::nullopt},
        MonitorCase{"Off", Engine::MONITOR_OFF, 3, {1.0, 1.0, 1.0}, 0.5f, std::nullopt}),
    [](const ::testing::TestParamInfo<MonitorCase>& i) { return std::string(i.param.name); });

TEST(SetCount, GrowsAndShrinksKeepingTheRest) {
    ScriptedEngine e(3);
    e.spk_volume.assign({0.1, 0.2, 0.3});
    e.spk_mute.set(1, true);
    auto sinks = attach_sinks(e, 3);
    e.monitor_target = 1;
    // New speakers start at full volume, unmuted, with no ducking, level 0 and an empty sink slot,
    // while existing entries keep their place.
    e.set_count(5);
    EXPECT_EQ(e.n.load(), 5);
    EXPECT_EQ(e.spk_volume.values(), (std::vector<double>{0.1, 0.2, 0.3, 1.0, 1.0}));
    EXPECT_EQ(e.spk_mute.values(), (std::vector<bool>{false, true, false, false, false}));
    EXPECT_EQ(e.duck_gain.values(), std::vector<double>(5, 1.0));
    EXPECT_EQ(e.levels.values(), std::vector<double>(5, 0.0));
    ASSERT_EQ(e.sinks.get()->size(), 5u);
    EXPECT_EQ((*e.sinks.get())[2], sinks[2]);
    EXPECT_EQ((*e.sinks.get())[3], nullptr);
    EXPECT_EQ(e.monitor_target.load(), 1);

    // Speaker 4 goes away in the shrink, so the monitor has to switch off rather than point at a
    // missing index.
    e.monitor_target = 4;
    e.set_count(2);
    EXPECT_EQ(e.spk_volume.values(), (std::vector<double>{0.1, 0.2}));
    EXPECT_EQ(e.sinks.get()->size(), 2u);
    EXPECT_EQ(e.monitor_target.load(), Engine::MONITOR_OFF);
    EXPECT_FALSE(sinks[2]->closed);  // the window closes removed speakers' sinks

    // This setting names no single speaker, so shrinking leaves it alone.
    e.monitor_target = Engine::MONITOR_ALL;
    e.set_count(1);
    EXPECT_EQ(e.monitor_target.load(), Engine::MONITOR_ALL);
    e._tick();  // the mix runs on the new count
    EXPECT_EQ(sinks[0]->count(), 1u);
    EXPECT_EQ(sinks[1]->count(), 0u);
}

TEST(TrackEnd, LastPartialBlockIsMixedAndTheEndReportedOnce) {
    ScriptedEngine e(2);
    e.master = 1.0;
    // Two full blocks and 300 samples: the third tick gets the partial block, padded with zeros
    // from index 300, and clears playing.
    Samples script(2 * BLOCK + 300, 0.25f);
    auto src = std::make_shared<ScriptedSource>(script);
    e.load_source(src);
    e.play();
    auto sinks = attach_sinks(e, 2);
    std::atomic<int> ends{0};
    e.set_on_track_end([&] { ++ends; });

    e._tick();
    e._tick();
    EXPECT_TRUE(e.playing);
    e._tick();
    EXPECT_FALSE(e.playing);
    const Block last = sinks[0]->blocks().back();
    EXPECT_EQ((*last)[299], 0.25f);
    EXPECT_EQ((*last)[300], 0.f);
    // The end report need not have arrived when _tick returns, so the test waits on an atomic
    // counter.
    ASSERT_TRUE(wait_for([&] { return ends.load() == 1; }));

    for (int t = 0; t < 3; ++t) e._tick();
    EXPECT_EQ(src->reads.load(), 3);  // silence from now on; the source stays loaded
    EXPECT_EQ(e.track.get(), src);
    for (float x : *sinks[0]->blocks().back()) ASSERT_EQ(x, 0.f);
    // Gives a mistaken second report time to arrive before the count is checked again.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ends.load(), 1);
}

TEST(TrackEnd, WithoutCallbackOnlyClearsPlaying) {
    ScriptedEngine e(1);
    // Ten samples are less than one block, so the first tick already reaches the end, with no
    // callback to call.
    e.load_source(std::make_shared<ScriptedSource>(Samples(10, 0.1f)));
    e.play();
    e._tick();
    EXPECT_FALSE(e.playing);
}

TEST(Paused, SourceStandsStillWhileAnnouncementAndGainsGoOn) {
    ScriptedEngine e(2);
    e.master = 1.0;
    auto src = ScriptedSource::constant(0.5f);
    e.load_source(src);
    e.play();
    e.pause();
    auto sinks = attach_sinks(e, 2);
    auto a = std::make_shared<Announcement>();
    a->targets = {1};
    e.ann = a;
    e.ann_hook = [](Engine&) { return Engine::AnnStep{constant_block(0.2f), true}; };
    e._tick();
    e._tick();
    // The source is not read while paused, so no music is lost. The duck gain still moves, and the
    // target hears the bare announcement.
    EXPECT_EQ(src->reads.load(), 0);
    for (float x : *sinks[0]->blocks().back()) ASSERT_EQ(x, 0.f);
    for (float x : *sinks[1]->blocks().back()) ASSERT_FLOAT_EQ(x, 0.2f);
    EXPECT_LT(e.duck_gain.get(1), 1.0);
}

TEST(Failure, FailingPushEndsTheStepAndSendsNothingMore) {
    ScriptedEngine e(3);
    e.load_source(ScriptedSource::constant(0.5f));
    e.play();
    auto sinks = attach_sinks(e, 3);
    sinks[1]->on_push = [] { throw std::runtime_error("sink broke"); };
    e.monitor_target = 2;
    // Sinks are served in speaker order and the monitor after them: sink 0 has its block, while
    // sink 2 and the monitor get nothing once sink 1 throws.
    EXPECT_THROW(e._tick(), std::runtime_error);
    EXPECT_EQ(sinks[0]->count(), 1u);
    EXPECT_EQ(sinks[2]->count(), 0u);
    EXPECT_TRUE(e.monitor_blocks.empty());
    EXPECT_GT(e.levels.get(2), 0.0);  // what the step did before the failure stays
    // The lock was released, so the next step runs.
    sinks[1]->on_push = nullptr;
    e._tick();
    EXPECT_EQ(sinks[2]->count(), 1u);
}

// A slow sink must not hold up other threads that need the engine's lock.
TEST(Locking, BlocksArePushedOutsideTheLock) {
    ScriptedEngine e(2);
    auto sinks = attach_sinks(e, 2);
    std::vector<bool> free_during_push;
    sinks[1]->on_push = [&] {
        bool got = false;
        // The attempt is made from another thread because the ticking thread's own try_lock would
        // prove nothing: it is undefined for a plain mutex it already holds and succeeds for a
        // recursive one.
        std::thread t([&] {
            got = e.lock.try_lock();
            if (got) e.lock.unlock();
        });
        // Joining first makes got ready to read and keeps it alive while the thread uses it.
        t.join();
        free_during_push.push_back(got);
    };
    e._tick();
    EXPECT_EQ(free_during_push, std::vector<bool>{true});
}

}  // namespace
}  // namespace vemra::engine::test
