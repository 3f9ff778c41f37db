// Putting announcements on the air and taking them off: replacement, failures to open, the
// kind rules of stop/retarget, and what the window reads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/engine/ann_trace.hpp"
#include "tests/engine/media_files.hpp"

namespace vemra::engine::test {
namespace {

std::shared_ptr<ScriptedSource> voice_file(int blocks = 200, float v = 0.2f) {
    return std::make_shared<ScriptedSource>(Samples(static_cast<std::size_t>(blocks) * BLOCK, v));
}

// Runs a file announcement to speaker 1 into its main phase (gain fully down).
std::shared_ptr<ScriptedSource> file_in_main(AnnRig& f) {
    auto file = voice_file();
    f.e.play_announcement_source(file, {1}, true);
    for (int t = 0; t < 120; ++t) f.tick();
    EXPECT_EQ(f.e.ann_state()->phase, "main");
    return file;
}

TEST_F(AnnTrace, NewAnnouncementReplacesTheRunningOneAtOnce) {
    struct Case {
        const char* name;
        std::function<void(Engine&)> start;
        std::string kind;
        std::string phase;
    };
    auto second = voice_file(5, 0.1f);
    const Case cases[] = {
        {"file",
         [&](Engine& en) {
             en.play_announcement_source(second, {1, 2}, true);
         },
         "file", "duck"},
        {"mic",
         [](Engine& en) {
             en.start_mic({1, 2}, false);
         },
         "mic", "duck"},
        {"live",
         [](Engine& en) {
             en.start_live({1, 2});
         },
         "live", "main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnnRig f;
        f.e.set_live_duck("always");
        auto first = file_in_main(f);
        ASSERT_EQ(f.e.duck_gain.get(1), 0.15);
        c.start(f.e);
        EXPECT_EQ(first->closes.load(), 1);  // closed at once, not at a later tick
        const auto st = f.e.ann_state();
        ASSERT_TRUE(st);
        EXPECT_EQ(st->kind, c.kind);
        EXPECT_EQ(st->phase, c.phase);
        EXPECT_EQ(st->targets, (std::set<int>{1, 2}));
        EXPECT_EQ(f.e.live(), c.kind == "live");

        const int reads = first->reads.load();
        for (int t = 0; t < 18; ++t) {
            f.say(0.05f);
            const TickRecord r = f.tick();
            // The common target stays lowered; the new one goes down; speaker 0 is left alone.
            EXPECT_EQ(r.g1[1], 0.15) << t;
            EXPECT_LT(r.g1[2], r.g0[2] + (t < 13 ? 0.0 : 1e-12)) << t;
            expect_untouched(r, 0, c.name);
            if (c.kind == "live") {
                EXPECT_LT(max_diff(ann_part(r, 2), Samples(BLOCK, 0.075f)), 1e-6);
            } else {  // the new one's own duck phase: no sound yet, no tail of the old one
                EXPECT_LT(max_diff(ann_part(r, 1), silence()), 1e-6);
            }
        }
        EXPECT_EQ(first->reads.load(), reads);
    }
}

TEST_F(AnnTrace, AFileThatDoesNotOpenFailsToTheCallerAndLeavesTheRunningOneOnAir) {
    MediaFiles media;
    vemra::test::write_file(media.path("broken.mp3"), "no sound in here");
    auto first = file_in_main(*this);
    const auto before = e.ann_state();
    EXPECT_ANY_THROW(e.play_announcement(media.path("broken.mp3"), {0}, true));
    EXPECT_ANY_THROW(e.play_announcement(media.path("missing.wav"), {0}, false));
    EXPECT_EQ(first->closes.load(), 0);
    const auto after = e.ann_state();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->kind, before->kind);
    EXPECT_EQ(after->phase, before->phase);
    EXPECT_EQ(after->targets, before->targets);
    const TickRecord r = tick();
    EXPECT_LT(max_diff(ann_part(r, 1), Samples(BLOCK, 0.2f)), 1e-6);  // still playing
    expect_untouched(r, 0, "speaker 0");

    // With nothing on the air a failed file leaves nothing on the air.
    e.cancel_announcement();
    tick();
    EXPECT_ANY_THROW(e.play_announcement(media.path("missing.wav"), {0}, true));
    EXPECT_FALSE(e.ann_state());
}

TEST_F(AnnTrace, TheVoiceFileOpensWithoutTheEngineLock) {
    MediaFiles media;
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    std::thread holder([&] {
        std::lock_guard g(e.lock);  // a mixing step that takes its time
        held = true;
        std::this_thread::sleep_for(std::chrono::seconds(5));
        released = true;
    });
    ASSERT_TRUE(wait_for([&] { return held.load(); }));
    // The failure to open reaches the caller while the lock is still taken elsewhere.
    EXPECT_ANY_THROW(e.play_announcement(media.path("missing.wav"), {0}, true));
    EXPECT_FALSE(released.load());
    holder.join();
    EXPECT_FALSE(e.ann_state());
}

TEST_F(AnnTrace, StopAndRetargetOnlyTouchTheirOwnKind) {
    // Nothing on the air: nothing changes.
    e.stop_mic();
    e.stop_live();
    e.set_live_targets({0});
    e.cancel_announcement();
    EXPECT_FALSE(e.ann_state());
    EXPECT_FALSE(e.live());

    // Live talk: stop_mic leaves it on.
    e.start_live({0});
    e.stop_mic();
    EXPECT_TRUE(e.live());
    tick();
    EXPECT_EQ(e.ann_state()->phase, "main");

    // Push-to-talk: stop_live and set_live_targets leave it alone.
    e.start_mic({0, 2}, true);
    EXPECT_FALSE(e.live());
    e.stop_live();
    e.set_live_targets({1});
    for (int t = 0; t < 130; ++t) tick();
    ASSERT_TRUE(e.ann_state());
    EXPECT_EQ(e.ann_state()->phase, "main");  // still held
    EXPECT_EQ(e.ann_state()->targets, (std::set<int>{0, 2}));

    // A file announcement keeps its targets.
    e.play_announcement_source(voice_file(), {2}, false);
    e.set_live_targets({0, 1});
    e.stop_mic();
    e.stop_live();
    for (int t = 0; t < 25; ++t) tick();
    EXPECT_EQ(e.ann_state()->targets, std::set<int>{2});
    EXPECT_EQ(e.ann_state()->phase, "main");
}

TEST_F(AnnTrace, AnnStateIsACopyOfOneAnnouncement) {
    e.start_mic({0, 2}, true);
    for (int t = 0; t < 20; ++t) tick();
    auto st = e.ann_state();
    ASSERT_TRUE(st);
    EXPECT_EQ(st->phase, "chime");
    EXPECT_EQ(st->kind, "mic");
    EXPECT_EQ(st->targets, (std::set<int>{0, 2}));
    st->targets.insert(1);
    st->phase = "main";
    EXPECT_EQ(e.ann_state()->targets, (std::set<int>{0, 2}));
    EXPECT_EQ(e.ann_state()->phase, "chime");
    const TickRecord r = tick();
    expect_untouched(r, 1, "speaker 1");
}

TEST_F(AnnTrace, PushToTalkStartDropsWhatTheQueueHeld) {
    say(0.7f);
    say(0.7f);
    ASSERT_EQ(e.mic.queued(), 2u * BLOCK);
    e.start_mic({1}, false);
    EXPECT_EQ(e.mic.queued(), 0u);
    say(0.7f);
    e.start_live({1});
    EXPECT_EQ(e.mic.queued(), 0u);
    say(0.1f);
    const TickRecord r = tick();  // live: the microphone from the first tick
    EXPECT_LT(max_diff(ann_part(r, 1), Samples(BLOCK, 0.15f)), 1e-6);
}

}  // namespace
}  // namespace vemra::engine::test
