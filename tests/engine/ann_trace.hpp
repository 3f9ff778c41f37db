#pragma once
// Announcement traces through the real mixing step: three speakers on constant music, one
// recording sink each, the microphone fed block by block through its capture callback.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/engine_fakes.hpp"

namespace vemra::engine::test {

inline constexpr float MUSIC = 0.5f;
inline constexpr double DOWN = BLOCK_SEC / 0.3;
inline constexpr double UP = DOWN / 3.0;

// What one tick left behind.
struct TickRecord {
    std::vector<double> g0, g1;  // every speaker's music gain before and after the tick
    std::vector<Block> blocks;   // every speaker's block
    std::optional<AnnState> state;
};

// Speaker i's block of tick r less its music, which moved linearly from g0 to g1.
inline Samples ann_part(const TickRecord& r, int i) {
    const auto u = static_cast<std::size_t>(i);
    const Samples& b = *r.blocks[u];
    Samples out(b.size());
    for (std::size_t k = 0; k < b.size(); ++k) {
        const double g = r.g0[u] + (r.g1[u] - r.g0[u]) * static_cast<double>(k) / (BLOCK - 1);
        out[k] = static_cast<float>(b[k] - MUSIC * g);
    }
    return out;
}

inline double max_diff(const Samples& a, const Samples& b) {
    double d = a.size() == b.size() ? 0.0 : 1e9;
    for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k)
        d = std::max(d, std::fabs(static_cast<double>(a[k]) - b[k]));
    return d;
}

inline Samples silence() {
    return Samples(BLOCK, 0.f);
}

// A speaker that is no target: music at full level, gain 1.0, in this tick.
inline void expect_untouched(const TickRecord& r, int i, const std::string& where) {
    const auto u = static_cast<std::size_t>(i);
    EXPECT_EQ(r.g1[u], 1.0) << where << " speaker " << i;
    for (float x : *r.blocks[u]) ASSERT_EQ(x, MUSIC) << where << " speaker " << i;
}

struct AnnRig {
    AnnRig() {
        e.master = 1.0;
        e.load_source(ScriptedSource::constant(MUSIC));
        e.play();
        sinks = attach_sinks(e, 3);
    }

    // Feeds one block of microphone sound at 48 kHz.
    void say(float v) { say(Samples(BLOCK, v)); }
    void say(const Samples& x) { e.mic._cb(x.data(), x.size()); }

    TickRecord tick() {
        TickRecord r;
        r.g0 = e.duck_gain.values();
        e._tick();
        r.g1 = e.duck_gain.values();
        for (auto& s : sinks) r.blocks.push_back(s->blocks().back());
        r.state = e.ann_state();
        trace.push_back(r);
        return r;
    }

    ScriptedEngine e{3};
    std::vector<std::shared_ptr<RecordingSink>> sinks;
    std::vector<TickRecord> trace;
};

struct AnnTrace : ::testing::Test, AnnRig {};

}  // namespace vemra::engine::test
