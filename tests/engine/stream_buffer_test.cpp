// The station buffer driven by hand: no thread, chunks pushed and blocks read directly.
#include "engine/stream_source.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using vemra::engine::BLOCK;
using vemra::engine::make_block;
using vemra::engine::Samples;
using vemra::engine::SR;
using vemra::engine::StreamSource;

// Three seconds at 48 kHz, 3 * 48000 samples; `kCap` below is fifteen, 15 * 48000.
constexpr std::size_t kPrebuffer = 144000;
constexpr std::size_t kCap = 720000;

// Chunks whose samples count up from `next`, so every sample says where it came from.
class Feeder {
  public:
    // Keeps only a reference, so the source must outlive the feeder. Floats hold whole numbers
    // exactly up to 2^24, far above the 770000 samples pushed at most here, so the ramp can be
    // compared with plain equality.
    explicit Feeder(StreamSource& s) : s_(s) {}
    void push(std::size_t count) {
        Samples x(count);
        std::iota(x.begin(), x.end(), static_cast<float>(next_));
        next_ += count;
        s_._push(make_block(std::move(x)));
    }
    // The last chunk carries the remainder: 143999 samples in chunks of 1152 are 124 full ones and
    // one of 1151. `chunk` must not be zero, or the loop would not advance.
    void push_chunks(std::size_t total, std::size_t chunk) {
        for (std::size_t done = 0; done < total; done += chunk) push(std::min(chunk, total - done));
    }
    std::size_t next() const { return next_; }

  private:
    StreamSource& s_;
    std::size_t next_ = 0;
};

// The returned temporary is built directly in the caller's variable, so the source need not be
// copyable or movable.
StreamSource make() {
    return StreamSource("http://127.0.0.1:9/x", "", StreamSource::NoConnection{});
}

bool silent(const Samples& b) {
    return std::all_of(b.begin(), b.end(), [](float v) { return v == 0.f; });
}

// The fatal assertions leave only this helper, at the first wrong sample; the calling test goes
// on.
void expect_ramp(const Samples& b, float first) {
    ASSERT_EQ(b.size(), static_cast<std::size_t>(BLOCK));
    for (std::size_t i = 0; i < b.size(); ++i)
        ASSERT_EQ(b[i], first + static_cast<float>(i)) << "sample " << i;
}

TEST(StreamBuffer, NewSourceIsSilentUntilExactlyThreeSecondsAreBuffered) {
    StreamSource s = make();
    Feeder f(s);
    EXPECT_EQ(s.state(), "подключение");
    f.push_chunks(kPrebuffer - 1, 1152);
    ASSERT_EQ(s.buffered(), kPrebuffer - 1);
    EXPECT_TRUE(silent(s.read(BLOCK)));
    EXPECT_EQ(s.position(), 0.0);
    EXPECT_EQ(s.state(), "подключение");
    EXPECT_EQ(s.buffered(), kPrebuffer - 1) << "silence must not consume the buffer";

    // The sample that completes the reserve opens the gate during the push itself: the state
    // changes before any read.
    f.push(1);
    EXPECT_EQ(s.state(), "эфир");
    expect_ramp(s.read(BLOCK), 0.f);
    expect_ramp(s.read(BLOCK), static_cast<float>(BLOCK));
    // Only the two played blocks count, 1920 / 48000 = 0.04 s; the silent read before them added
    // nothing.
    EXPECT_DOUBLE_EQ(s.position(), 2.0 * BLOCK / SR);
}

TEST(StreamBuffer, UnderrunGoesBackToBufferingAndWaitsForAFullPrebuffer) {
    StreamSource s = make();
    Feeder f(s);
    f.push_chunks(kPrebuffer + 500, 1000);
    // Read everything but 500 samples.
    std::size_t read = 0;
    // Once open, the gate stays open below three seconds as long as a whole block is there: 144500
    // samples give 150 blocks and leave 500.
    while (s.buffered() >= static_cast<std::size_t>(BLOCK)) {
        expect_ramp(s.read(BLOCK), static_cast<float>(read));
        read += BLOCK;
    }
    const std::size_t left = s.buffered();
    ASSERT_GT(left, 0u);
    const double pos = s.position();

    // With 500 samples for a block of 960 the read gives pure silence, not a padded partial block,
    // and shuts the gate.
    EXPECT_TRUE(silent(s.read(BLOCK)));
    EXPECT_EQ(s.state(), "буферизация");
    EXPECT_EQ(s.buffered(), left) << "the short rest stays for later";
    EXPECT_EQ(s.position(), pos);

    // 960 and even 100 000 samples are not enough once the gate is shut.
    f.push_chunks(100000, 1152);
    EXPECT_TRUE(silent(s.read(BLOCK)));
    EXPECT_EQ(s.position(), pos);
    // The kept 500 count towards the new reserve: 500 + 100000 + 43499 = 143999, one sample short.
    f.push_chunks(kPrebuffer - 100000 - left - 1, 1152);
    EXPECT_TRUE(silent(s.read(BLOCK)));
    EXPECT_EQ(s.state(), "буферизация");

    f.push(1);
    EXPECT_EQ(s.state(), "эфир");
    SCOPED_TRACE("the kept rest plays first");
    expect_ramp(s.read(BLOCK), static_cast<float>(read));
}

TEST(StreamBuffer, PartlyReadChunkKeepsItsRestAtTheFront) {
    StreamSource s = make();
    Feeder f(s);
    f.push_chunks(kPrebuffer + 1152 * 2, 1152);  // 125 chunks of 1152 plus two more
    expect_ramp(s.read(BLOCK), 0.f);             // 960 of chunk one, 192 stay
    expect_ramp(s.read(BLOCK), 960.f);           // those 192, then 768 of chunk two
    EXPECT_EQ(s.buffered(), kPrebuffer + 2 * 1152 - 2 * BLOCK);
    // The 384 left of chunk two are the oldest audio: a trim that keeps the rest drops just them.
    s.trim(static_cast<double>(s.buffered() - 384) / SR);
    // 144384 - 384 = 144000, exactly the 125 untouched chunks, so the next read starts at chunk
    // three, sample 2 * 1152 = 2304.
    EXPECT_EQ(s.buffered(), kPrebuffer + 2 * 1152 - 2 * BLOCK - 384);
    expect_ramp(s.read(BLOCK), 2304.f);
}

TEST(StreamBuffer, CapDropsOldestWholeChunksOnlyAboveFifteenSeconds) {
    struct Case {
        const char* what;
        std::size_t chunk;
        std::size_t total;
        std::size_t expect_buffered;
        float expect_first;
    };
    const Case cases[] = {
        {"exactly at the cap nothing goes", 1000, kCap, kCap, 0.f},
        {"one sample over drops one whole chunk", 1000, kCap + 1, kCap + 1 - 1000, 1000.f},
        // 5000 over with chunks of 1151: five whole chunks (5755 samples) go.
        {"uneven chunks may end up to one chunk under", 1151, kCap + 5000, kCap + 5000 - 5755,
         5755.f},
    };
    // In the uneven case four chunks (4604 samples) would still leave 396 too many, so a fifth
    // goes and 719245 remain.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamSource s = make();
        Feeder f(s);
        f.push_chunks(c.total, c.chunk);
        EXPECT_EQ(s.buffered(), c.expect_buffered);
        EXPECT_LE(s.buffered(), kCap);
        // The ramp starts at 0, so the first sample read equals the number of samples dropped.
        expect_ramp(s.read(BLOCK), c.expect_first);
    }
}

TEST(StreamBuffer, TrimKeepsAboutThreeSecondsOfTheNewestAudio) {
    StreamSource s = make();
    Feeder f(s);
    f.push_chunks(kCap + 50000, 1152);  // a long pause: capped at 15 s
    ASSERT_EQ(s.state(), "эфир");
    s.trim(StreamSource::PREBUFFER);
    // Trimming stops before it would cut into the reserve, so less than one chunk stays on top:
    // here 125 full chunks and the last one of 464, 144464 in all.
    EXPECT_GE(s.buffered(), kPrebuffer);
    EXPECT_LT(s.buffered(), kPrebuffer + 1152);
    EXPECT_EQ(s.state(), "эфир");
    // Playback goes on with the oldest of what is left, about 3 s behind the newest sample.
    const Samples b = s.read(BLOCK);
    // `buffered()` is taken after the read, so the block just played is subtracted too: 770000 -
    // 143504 - 960 = 625536.
    EXPECT_EQ(b[0], static_cast<float>(f.next() - s.buffered() - BLOCK));
}

TEST(StreamBuffer, TrimLeavesAShortOrEmptyBufferAlone) {
    StreamSource s = make();
    s.trim(StreamSource::PREBUFFER);
    EXPECT_EQ(s.buffered(), 0u);
    Feeder f(s);
    // Below the three seconds asked for, there is nothing to drop.
    f.push_chunks(100000, 1152);
    s.trim(StreamSource::PREBUFFER);
    EXPECT_EQ(s.buffered(), 100000u);
}

TEST(StreamBuffer, StreamNeverFinishesAndIgnoresSeek) {
    StreamSource s("http://127.0.0.1:9/a.pls", "Станция", StreamSource::NoConnection{});
    Feeder f(s);
    f.push_chunks(kPrebuffer, 1152);
    expect_ramp(s.read(BLOCK), 0.f);
    s.seek(0.0);
    s.seek(100.0);
    EXPECT_FALSE(s.finished());
    EXPECT_EQ(s.duration(), 0.0);
    EXPECT_TRUE(s.live());
    EXPECT_EQ(s.name(), "Станция");
    EXPECT_EQ(s.url(), "http://127.0.0.1:9/a.pls");
    // Neither seek moved the playing point: the second block follows the first directly.
    expect_ramp(s.read(BLOCK), static_cast<float>(BLOCK));
    EXPECT_TRUE(s.read(0).empty());
}

}  // namespace
