// Live talk through the real mixing step: the voice detector, its hold, the three ducking
// policies, retargeting and switching off.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/engine/ann_trace.hpp"

namespace vemra::engine::test {
namespace {

static_assert(Engine::VOICE_HOLD_BLOCKS == 40);

Samples speech_like(float amplitude) {
    Samples x(BLOCK);
    for (std::size_t k = 0; k < x.size(); ++k)
        x[k] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * 300.0 * k / SR));
    return x;
}

// Where the music gain of a target goes in one tick for a duck flag.
double next_gain(double g0, bool duck, double level) {
    return duck ? std::max(level, g0 - DOWN) : std::min(1.0, g0 + UP);
}

struct ModeCase {
    const char* mode;
    int duck;  // 1: ducks while voice, 2: always, 0: never
};

class LiveModes : public AnnTrace, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(LiveModes, MusicFollowsThePolicyAsVoiceStartsAndStops) {
    const ModeCase c = GetParam();
    e.set_live_duck(c.mode);
    e.mic_gain = 1.5;
    e.start_live({1});
    EXPECT_TRUE(e.live());
    EXPECT_FALSE(e.voice);
    // Ticks 1-5 silence, 6-10 speech, then silence; the voice flag holds 39 blocks more.
    double g = 1.0;
    for (int t = 1; t <= 100; ++t) {
        const bool speaking = t >= 6 && t <= 10;
        const Samples x = speaking ? speech_like(0.1f) : Samples(BLOCK, 0.f);
        say(x);
        const TickRecord r = tick();
        const bool voice = t >= 6 && t <= 49;
        const bool duck = c.duck == 2 || (c.duck == 1 && voice);
        const std::string at = std::string(c.mode) + " tick " + std::to_string(t);
        EXPECT_EQ(e.voice.load(), voice) << at;
        g = next_gain(g, duck, 0.15);
        EXPECT_NEAR(r.g1[1], g, 1e-12) << at;
        expect_untouched(r, 0, at);
        expect_untouched(r, 2, at);
        Samples want(BLOCK);
        for (std::size_t k = 0; k < want.size(); ++k) want[k] = x[k] * 1.5f;
        EXPECT_LT(max_diff(ann_part(r, 1), want), 1e-6) << at;  // on the air from tick 1
        ASSERT_TRUE(r.state);
        EXPECT_EQ(r.state->phase, "main");
    }
    if (c.duck == 1) {
        EXPECT_EQ(g, 1.0);  // came back up after the hold
    }
}

INSTANTIATE_TEST_SUITE_P(Policies, LiveModes,
                         ::testing::Values(ModeCase{"voice", 1}, ModeCase{"always", 2},
                                           ModeCase{"off", 0}, ModeCase{"unknown", 1}),
                         [](const ::testing::TestParamInfo<ModeCase>& p) {
                             return std::string(p.param.mode);
                         });

TEST_F(AnnTrace, VoiceThresholdIsStrictAndInDoublePrecision) {
    struct Case {
        float sample;
        double gain;
        bool voice;
    };
    const float at = 0.025f;  // a hair above 0.025 as a double
    const Case cases[] = {
        {at, 1.0, true},       {std::nextafter(at, 0.f), 1.0, false},  // a hair below
        {-at, 1.0, true},      {0.0167f, 1.5, true},  // the block carries the gain: 0.02505
        {0.0166f, 1.5, false}, {0.f, 1.0, false},
    };
    for (const Case& c : cases) {
        e.mic_gain = c.gain;
        e.start_live({0});
        say(c.sample);
        tick();
        EXPECT_EQ(e.voice.load(), c.voice) << c.sample << " x " << c.gain;
    }
    // Directly on blocks, with the gain already applied.
    e.start_live({0});
    EXPECT_TRUE(e._live_ducking(Samples(BLOCK, at)));
    e.start_live({0});
    EXPECT_FALSE(e._live_ducking(Samples(BLOCK, std::nextafter(at, 0.f))));
    EXPECT_FALSE(e._live_ducking(Samples{}));
}

TEST_F(AnnTrace, OneVoicedBlockHoldsTheFlagForFortyTicks) {
    e.mic_gain = 1.0;
    e.start_live({0});
    say(0.2f);
    int on = 0;
    for (int t = 0; t < 60; ++t) {
        if (t > 0) say(0.f);
        tick();
        if (e.voice) {
            ++on;
            EXPECT_EQ(on, t + 1) << "the flag is one unbroken run from the voiced block";
        }
    }
    EXPECT_EQ(on, 40);
    EXPECT_FALSE(e.voice);
}

TEST_F(AnnTrace, RetargetingMovesTheMicrophoneAndTheDucking) {
    e.set_live_duck("voice");
    e.mic_gain = 1.0;
    e.start_live({0});
    for (int t = 0; t < 15; ++t) {
        say(0.2f);
        tick();
    }
    ASSERT_EQ(e.duck_gain.get(0), 0.15);
    e.set_live_targets({2});
    EXPECT_EQ(e.ann_state()->targets, std::set<int>{2});
    say(0.2f);
    const TickRecord r = tick();
    EXPECT_NEAR(r.g1[0], 0.15 + UP, 1e-12);  // left out: the music comes back
    EXPECT_LT(max_diff(ann_part(r, 0), silence()), 1e-6);
    EXPECT_NEAR(r.g1[2], 1.0 - DOWN, 1e-12);
    EXPECT_LT(max_diff(ann_part(r, 2), Samples(BLOCK, 0.2f)), 1e-6);
    expect_untouched(r, 1, "speaker 1");
}

TEST_F(AnnTrace, SwitchingOffPlaysOneBlockAndTheTailUnderThePolicy) {
    e.set_live_duck("voice");
    e.mic_gain = 1.0;
    e.start_live({1, 2});
    for (int t = 0; t < 20; ++t) {
        say(0.2f);
        tick();
    }
    e.stop_live();
    EXPECT_FALSE(e.live());  // at once
    auto st = e.ann_state();
    ASSERT_TRUE(st);
    EXPECT_EQ(st->phase, "main");
    EXPECT_EQ(st->kind, "live");
    EXPECT_EQ(st->targets, (std::set<int>{1, 2}));

    // One main block and 19 heard tail blocks of microphone sound; voice goes on ducking.
    for (int t = 1; t <= 21; ++t) {
        const float v = 0.01f * static_cast<float>(t) + 0.1f;
        say(v);
        const TickRecord r = tick();
        const std::string at = "tick " + std::to_string(t);
        if (t <= 20) {
            ASSERT_TRUE(r.state) << at;
            EXPECT_EQ(r.state->phase, "tail") << at;  // the first block was the last main one
            EXPECT_EQ(r.g1[1], 0.15) << at;
            EXPECT_LT(max_diff(ann_part(r, 1), Samples(BLOCK, v)), 1e-6) << at;
            EXPECT_TRUE(e.voice) << at;
        } else {
            EXPECT_FALSE(r.state) << at;  // the 20th tail block, heard nowhere
            EXPECT_LT(max_diff(ann_part(r, 1), silence()), 1e-6) << at;
            EXPECT_NEAR(r.g1[1], 0.15 + UP, 1e-12) << at;
            EXPECT_FALSE(e.voice) << at;
        }
    }
}

TEST_F(AnnTrace, StartingLiveTalkAgainResetsTheVoiceFlag) {
    e.mic_gain = 1.0;
    e.start_live({1});
    say(0.2f);
    tick();
    ASSERT_TRUE(e.voice);
    e.start_live({1});
    EXPECT_FALSE(e.voice);
    say(0.f);
    const TickRecord r = tick();
    EXPECT_FALSE(e.voice);  // the old hold is gone
    EXPECT_GT(r.g1[1], r.g0[1]);
}

}  // namespace
}  // namespace vemra::engine::test
