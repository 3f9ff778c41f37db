// The announcement phase machine tick by tick through the real mixing step: a voice file with
// chime, push-to-talk released in each phase, and a cancel in every phase.
#include <gtest/gtest.h>

#include "tests/engine/ann_trace.hpp"
#include "tests/engine/media_files.hpp"

namespace vemra::engine::test {
namespace {

// Plays announcements block by block against constant music and checks what each speaker received,
// with which music gain and in which phase. Each test starts an announcement, ticks the engine
// while the fixture records every block, gain and state, then compares the records with tick
// numbers computed from the three constants below. State is read after the mixing step, so a
// record names the phase the next tick will run, while its audio belongs to the tick just mixed.
// Microphone tests must feed a block before each tick, since that tick airs it.
constexpr int DUCK_TICKS = 18;
constexpr int CHIME_TICKS = 95;
// Counted from the last main block to the release tick, so a release tick is last main + 20, and
// only 19 ticks lie between them.
constexpr int TAIL_TICKS = 20;

// Runs 204 ticks first and checks afterwards, so all expectations are indices into the recorded
// trace. The reference samples come from decoding the same file separately.
TEST_F(AnnTrace, FileWithChimeToSpeakerOneOfThree) {
    MediaFiles media;
    // 24240 samples: 25 whole blocks and a quarter block.
    media.ffmpeg(
        "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=0.505 -ac 1 "
        "-c:a pcm_s16le",
        "voice.wav");
    const std::string path = media.path("voice.wav");
    Samples voice;
    {
        FileSource probe(path);
        voice = drain(probe);
    }
    ASSERT_EQ(voice.size(), 24240u);
    // Rounds up: 24240 samples at 960 a block give 26. The resize below adds 720 zeros, so slicing
    // the last block stays inside the vector.
    const std::size_t file_blocks = (voice.size() + BLOCK - 1) / BLOCK;  // the last one padded
    voice.resize(file_blocks * BLOCK, 0.f);

    e.duck_level = 0.15;
    e.play_announcement(path, {1}, true);
    ASSERT_EQ(e.ann_state()->phase, "duck");
    ASSERT_EQ(e.ann_state()->kind, "file");
    ASSERT_EQ(e.ann_state()->targets, std::set<int>{1});

    // Zero-based trace indices: the file starts at 18 + 95 = 113, the tail at 113 + 26 = 139, and
    // the release falls on 158.
    const int main_from = DUCK_TICKS + CHIME_TICKS;
    const int tail_from = main_from + static_cast<int>(file_blocks);
    const int release = tail_from + TAIL_TICKS - 1;  // index of the release tick
    // The 45 extra ticks leave room for the 39 the music needs to return to full level.
    for (int t = 0; t <= release + 45; ++t) tick();

    Samples aired_chime;
    for (int t = 0; t < static_cast<int>(trace.size()); ++t) {
        const TickRecord& r = trace[static_cast<std::size_t>(t)];
        const std::string at = "tick " + std::to_string(t + 1);
        expect_untouched(r, 0, at);
        expect_untouched(r, 2, at);
        const Samples a = ann_part(r, 1);
        if (t < DUCK_TICKS) {
            EXPECT_LT(max_diff(a, silence()), 1e-6) << at;
        } else if (t < main_from) {
            aired_chime.insert(aired_chime.end(), a.begin(), a.end());
        } else if (t < tail_from) {
            const auto from = static_cast<std::ptrdiff_t>(t - main_from) * BLOCK;
            const Samples want(voice.begin() + from, voice.begin() + from + BLOCK);
            EXPECT_LT(max_diff(a, want), 1e-6) << at;
        } else {
            EXPECT_LT(max_diff(a, silence()), 1e-6) << at;  // the tail, then no announcement
        }
        // Stops the test here if a state is absent, because the phase checks further down
        // dereference these optionals.
        if (t < release) {
            ASSERT_TRUE(r.state) << at;
        }
    }
    // A length mismatch makes max_diff return 1e9, so this also proves that the chime fills
    // exactly 95 blocks. The next check rules out a match between two silent signals.
    EXPECT_LT(max_diff(aired_chime, e.chime), 1e-6);
    EXPECT_GT(*std::max_element(aired_chime.begin(), aired_chime.end()), 0.4f);

    // Phases as the window sees them after each tick.
    EXPECT_EQ(trace[DUCK_TICKS - 2].state->phase, "duck");
    // Index 17 is the last silent duck tick, yet its state already reads chime. The same shift by
    // one applies to each phase change below.
    EXPECT_EQ(trace[DUCK_TICKS - 1].state->phase, "chime");
    EXPECT_EQ(trace[main_from - 2].state->phase, "chime");
    EXPECT_EQ(trace[main_from - 1].state->phase, "main");
    EXPECT_EQ(trace[tail_from - 2].state->phase, "main");
    EXPECT_EQ(trace[tail_from - 1].state->phase, "tail");
    EXPECT_EQ(trace[release - 1].state->phase, "tail");
    EXPECT_FALSE(trace[release].state);

    // Gains: 13 ticks down to the duck level, held until the release tick, 39 ticks back up.
    auto g = [&](int t) { return trace[static_cast<std::size_t>(t)].g1[1]; };
    for (int t = 0; t < 12; ++t) EXPECT_GT(g(t), 0.15) << t;
    // Exact equality holds because the ramp stops on the level: 0.85 / (0.02 / 0.3) is 12.75
    // steps, so the 13th step is cut short at 0.15.
    for (int t = 12; t < release; ++t) ASSERT_EQ(g(t), 0.15) << t;
    for (int t = release; t < release + 38; ++t) EXPECT_LT(g(t), 1.0) << t;
    EXPECT_NEAR(g(release), 0.15 + UP, 1e-12);  // coming back in the release tick itself
    // Upward steps are a third as large, 38.25 of them for 0.85. After 38 ticks the gain is still
    // about 0.994, and the 39th lands on 1.0.
    EXPECT_EQ(g(release + 38), 1.0);
    EXPECT_FALSE(e.ann);
    EXPECT_FALSE(e.voice);
}

TEST_F(AnnTrace, WithoutChimeTheDuckPhaseLeadsToTheFileAndAShortLastBlockIsPadded) {
    Samples script(2 * BLOCK + 100);
    // 97 does not divide the block length, so the three blocks start at different values (0,
    // 0.087, 0.077) and a repeated, skipped or shifted block would show.
    for (std::size_t k = 0; k < script.size(); ++k) script[k] = 0.001f * static_cast<float>(k % 97);
    auto file = std::make_shared<ScriptedSource>(script);
    e.ann_volume = 0.5;
    e.play_announcement_source(file, {0, 2}, false);
    // 18 + 3 + 20 + 2 = 43 ticks; the release is at index 40, leaving two ticks after it.
    for (int t = 0; t < DUCK_TICKS + 3 + TAIL_TICKS + 2; ++t) tick();

    for (int t = 0; t < DUCK_TICKS; ++t) {
        EXPECT_LT(max_diff(ann_part(trace[t], 0), silence()), 1e-6);
        EXPECT_EQ(trace[t].state->phase, t == DUCK_TICKS - 1 ? "main" : "duck");
    }
    for (int b = 0; b < 3; ++b) {
        Samples want(BLOCK, 0.f);
        for (int k = 0; k < BLOCK; ++k) {
            const std::size_t at = static_cast<std::size_t>(b * BLOCK + k);
            // Past sample 2020 the expected block keeps its zeros, which is the padding the third
            // block must carry.
            if (at < script.size()) want[static_cast<std::size_t>(k)] = script[at] * 0.5f;
        }
        const TickRecord& r = trace[static_cast<std::size_t>(DUCK_TICKS + b)];
        EXPECT_LT(max_diff(ann_part(r, 0), want), 1e-6) << "file block " << b;
        // Both targets must get the same file block; a separate read per speaker would advance the
        // source and give them different samples.
        EXPECT_LT(max_diff(ann_part(r, 2), want), 1e-6) << "file block " << b;
        expect_untouched(r, 1, "file block");
    }
    EXPECT_EQ(trace[DUCK_TICKS + 1].state->phase, "main");
    EXPECT_EQ(trace[DUCK_TICKS + 2].state->phase, "tail");  // the padded block was the last
    const std::size_t rel = DUCK_TICKS + 3 + TAIL_TICKS - 1;
    EXPECT_EQ(trace[rel - 1].state->phase, "tail");
    EXPECT_FALSE(trace[rel].state);
    EXPECT_EQ(file->closes.load(), 1);  // closed at release
    EXPECT_GT(trace[rel].g1[0], trace[rel].g0[0]);
}

// Calls the step directly, without a tick, to pin down its empty result, then confirms through
// whole ticks that the music stays at full gain.
TEST_F(AnnTrace, NothingOnTheAirGivesNoBlockAndChangesNothing) {
    const Engine::AnnStep step = e._announcement_block();
    EXPECT_FALSE(step.block);
    EXPECT_FALSE(step.duck);
    for (int t = 0; t < 3; ++t) {
        const TickRecord r = tick();
        for (int i = 0; i < 3; ++i) expect_untouched(r, i, "idle");
        EXPECT_FALSE(r.state);
    }
}

// Push-to-talk to speaker 1 whose button is let go before the given tick (1-based).
struct PttCase {
    const char* name;
    bool chime;
    int release_before;
};

class PushToTalk : public AnnTrace, public ::testing::WithParamInterface<PttCase> {};

// A level that identifies the tick, from 0.01 to 0.50 and repeating after 50 ticks: tick 114 gives
// 0.15. Neighbouring ticks differ by at least 0.01, so audio late by one block fails the
// comparison.
float said(int tick) {
    return 0.01f * static_cast<float>(tick % 50 + 1);
}

TEST_P(PushToTalk, RunsOutThroughOneMainBlockAndTheTail) {
    const PttCase c = GetParam();
    e.mic_gain = 1.5;
    say(0.9f);  // before the button: dropped
    e.start_mic({1}, c.chime);
    EXPECT_EQ(e.mic.queued(), 0u);
    const int main_tick = DUCK_TICKS + (c.chime ? CHIME_TICKS : 0) + 1;  // 1-based
    // Letting go before the main phase still yields one main block. With the chime, release before
    // tick 5 gives last main 114 and release tick 134; release before tick 130 gives 130 and 150.
    const int last_main = std::max(main_tick, c.release_before);
    const int release_tick = last_main + TAIL_TICKS;
    for (int t = 1; t <= release_tick + 2; ++t) {
        // The button goes up before this tick's words are fed, and those words must still be
        // aired, as must the ones spoken during the tail.
        if (t == c.release_before) e.stop_mic();
        say(said(t));
        tick();
    }
    for (int t = 1; t <= release_tick + 2; ++t) {
        const TickRecord& r = trace[static_cast<std::size_t>(t - 1)];
        const std::string at = std::string(c.name) + " tick " + std::to_string(t);
        expect_untouched(r, 0, at);
        expect_untouched(r, 2, at);
        const Samples a = ann_part(r, 1);
        if (t < main_tick) {
            if (t <= DUCK_TICKS) {
                EXPECT_LT(max_diff(a, silence()), 1e-6) << at;
            } else {
                const auto from = static_cast<std::ptrdiff_t>(t - DUCK_TICKS - 1) * BLOCK;
                const Samples want(e.chime.begin() + from, e.chime.begin() + from + BLOCK);
                ASSERT_LT(max_diff(a, want), 1e-6) << at;
            }
        } else if (t < release_tick) {
            // Only what was said after the chime: this tick's words, times the gain.
            EXPECT_LT(max_diff(a, Samples(BLOCK, said(t) * 1.5f)), 1e-6) << at;
            // On the last main tick the state already reads tail. Unlike a file's silent tail,
            // this one keeps carrying the microphone, so the audio check above covers both phases.
            EXPECT_EQ(r.state->phase, t < last_main ? "main" : "tail") << at;
        } else {
            EXPECT_LT(max_diff(a, silence()), 1e-6) << at;  // release tick: heard nowhere
            EXPECT_FALSE(r.state) << at;
        }
    }
    EXPECT_EQ(trace[release_tick - 2].state->phase, "tail");
}

INSTANTIATE_TEST_SUITE_P(
    Release, PushToTalk,
    ::testing::Values(PttCase{"during_duck", true, 5}, PttCase{"during_chime", true, 60},
                      PttCase{"last_chime_tick", true, 113}, PttCase{"no_chime_duck", false, 3},
                      PttCase{"during_main", true, 130}, PttCase{"no_chime_main", false, 40}),
    [](const ::testing::TestParamInfo<PttCase>& p) { return std::string(p.param.name); });

// An announcement of `kind` to speaker 1, cancelled before the given tick (1-based).
struct CancelCase {
    const char* name;
    const char* kind;
    int cancel_before;
    const char* phase_then;  // the phase it was in
};

class CancelEveryPhase : public AnnTrace, public ::testing::WithParamInterface<CancelCase> {};

// Cancelling only switches the phase to release; the next tick does the teardown. The checks
// therefore come in two groups, before and after that tick.
TEST_P(CancelEveryPhase, EndsAtTheNextTickWithoutTail) {
    const CancelCase c = GetParam();
    const std::string kind = c.kind;
    auto file = std::make_shared<ScriptedSource>(Samples(30 * BLOCK, 0.2f));
    if (kind == "file") e.play_announcement_source(file, {1}, true);
    if (kind == "mic") e.start_mic({1}, true);
    if (kind == "live") {
        e.set_live_duck("always");
        e.start_live({1});
    }
    // Push-to-talk and live talk let go early enough to be in their tail at tick 150.
    const int let_go = kind == "live" ? 130 : 140;
    for (int t = 1; t < c.cancel_before; ++t) {
        // For a file this calls stop_mic, which leaves file announcements alone. The file reaches
        // its tail by itself, when its 30 blocks end with tick 143.
        if (t == let_go) kind == "live" ? e.stop_live() : e.stop_mic();
        say(0.3f);
        tick();
    }
    ASSERT_EQ(e.ann_state()->phase, c.phase_then);
    const bool live_before = e.live();
    e.cancel_announcement();
    EXPECT_EQ(e.ann_state()->phase, "release");
    EXPECT_EQ(e.live(), live_before);  // until the next tick
    // The caller's cancel must not close the source; the mixing tick does. For microphone and live
    // cases the file was never started, so its count stays 0 throughout.
    EXPECT_EQ(file->closes.load(), 0);

    // Fresh speech is waiting when the release tick runs, so the silence expected below shows that
    // it is not aired.
    say(0.3f);
    const double g_before = e.duck_gain.get(1);
    const TickRecord r = tick();
    EXPECT_FALSE(r.state);
    EXPECT_FALSE(e.live());
    EXPECT_FALSE(e.voice);
    EXPECT_EQ(file->closes.load(), kind == "file" ? 1 : 0);
    EXPECT_LT(max_diff(ann_part(r, 1), silence()), 1e-6);
    // The cap matters for mic_duck, cancelled before any tick with the gain still at 1.0. For
    // file_duck, four steps down give about 0.733, and one step up about 0.756.
    EXPECT_EQ(r.g1[1], std::min(1.0, g_before + UP));  // the music comes back at once
    for (int t = 0; t < 5; ++t) {
        say(0.3f);
        const TickRecord next = tick();
        EXPECT_LT(max_diff(ann_part(next, 1), silence()), 1e-6);
        EXPECT_FALSE(next.state);
    }
    // Still one close after five more ticks: the release must not run a second time.
    EXPECT_EQ(file->closes.load(), kind == "file" ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, CancelEveryPhase,
    ::testing::Values(
        CancelCase{"file_duck", "file", 5, "duck"}, CancelCase{"file_chime", "file", 40, "chime"},
        CancelCase{"file_main", "file", 120, "main"}, CancelCase{"file_tail", "file", 150, "tail"},
        CancelCase{"mic_duck", "mic", 1, "duck"}, CancelCase{"mic_chime", "mic", 100, "chime"},
        CancelCase{"mic_main", "mic", 120, "main"}, CancelCase{"mic_tail", "mic", 150, "tail"},
        CancelCase{"live_main", "live", 10, "main"}, CancelCase{"live_tail", "live", 140, "tail"}),
    [](const ::testing::TestParamInfo<CancelCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vemra::engine::test
