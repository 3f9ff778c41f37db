// The sink's sound path: 16-bit conversion, frame accounting and the MP3 stream it makes,
// checked with ffprobe and decoded back with ffmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "speakers/mp3_stream.hpp"
#include "tests/peers/mp3_check.hpp"

namespace vemra::speakers {
namespace {

// Pins three rules. Values beyond ±1 clip, so 1.7 gives 32767 and -3.0 gives -32767. The scale is
// 32767 and the fraction is cut towards zero: 0.5 makes 16383.5 and gives 16383, -0.99999 makes
// about -32766.67 and gives -32766. NAN becomes silence.
TEST(Mp3Stream, SixteenBitConversionClipsAndTruncates) {
    struct Case {
        float in;
        std::int16_t out;
    } cases[] = {{1.0f, 32767},   {-1.0f, -32767}, {0.5f, 16383},       {1.7f, 32767},
                 {-3.0f, -32767}, {0.0f, 0},       {-0.99999f, -32766}, {NAN, 0}};
    for (const Case& k : cases) EXPECT_EQ(to_s16(k.in), k.out) << k.in;
    // the block conversion that the stream uses gives the same
    std::vector<float> in;
    for (const Case& k : cases) in.push_back(k.in);
    in.insert(in.end(), in.begin(), in.end());  // long enough for a run of several at a time
    in.insert(in.end(), in.begin(), in.end());
    std::vector<std::int16_t> out(in.size());
    to_s16_all(in.data(), in.size(), out.data());
    // The input repeats the cases in order, so the index modulo the case count finds the expected
    // value.
    for (std::size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(out[i], cases[i % std::size(cases)].out) << in[i];
}

// A 960-sample block never fills a frame alone, so the remainder has to survive between feeds: two
// blocks hold 1920 samples, which makes one frame and leaves 1920 - 1152 = 768.
TEST(Mp3Stream, FramesAreMadeFromWhole1152SampleRuns) {
    Mp3Stream s;
    std::size_t bytes = 0;
    auto count = [&](const std::uint8_t*, std::size_t n) { bytes += n; };
    const std::vector<float> block(960, 0.1f);
    s.feed(block.data(), block.size(), count);
    EXPECT_EQ(s.frames(), 0u);
    EXPECT_EQ(s.pending(), 960u);
    s.feed(block.data(), block.size(), count);
    EXPECT_EQ(s.frames(), 1u);
    EXPECT_EQ(s.pending(), 768u);
    // Six blocks in total are 5760 samples, exactly 5 × 1152, so nothing is left over.
    for (int i = 0; i < 4; ++i) s.feed(block.data(), block.size(), count);
    EXPECT_EQ(s.frames(), 5u);
    EXPECT_EQ(s.pending(), 0u);
}

TEST(Mp3Stream, BareStreamOf384ByteFramesThatDecodesToTheTone) {
    Mp3Stream s;
    std::string out;
    std::vector<std::size_t> packets;
    auto write = [&](const std::uint8_t* p, std::size_t n) {
        out.append(reinterpret_cast<const char*>(p), n);
        packets.push_back(n);
    };
    const int blocks = 150;  // 3 s
    for (int b = 0; b < blocks; ++b) {
        std::vector<float> block(960);
        // The phase comes from the sample's index in the whole stream. Restarting it per block
        // would rest on 1000 Hz fitting a whole number of periods into 960 samples.
        for (int i = 0; i < 960; ++i)
            block[i] = 0.5f * std::sin(2 * M_PI * 1000.0 * (b * 960 + i) / 48000.0);
        s.feed(block.data(), block.size(), write);
    }
    // Without any packet the loops below would pass while checking nothing.
    ASSERT_FALSE(packets.empty());
    for (std::size_t n : packets) EXPECT_EQ(n, 384u);
    // Stepping by 384 works only if the stream starts with a frame and has no tag or padding in
    // between. The size follows from 144 × 128000 / 48000.
    for (std::size_t off = 0; off < out.size(); off += 384) {
        // MPEG-1 Layer III, 128 kbit/s, 48 kHz, no padding
        EXPECT_EQ(std::uint8_t(out[off]), 0xFF);
        // The mask drops the lowest bit, which only tells whether a checksum follows, so 0xFA and
        // 0xFB both pass.
        EXPECT_EQ(std::uint8_t(out[off + 1]) & 0xFE, 0xFA);
        EXPECT_EQ(std::uint8_t(out[off + 2]), 0x94);
    }
    const auto facts = test::probe_mp3(out);
    EXPECT_EQ(facts.codec, "mp3");
    EXPECT_EQ(facts.sample_rate, 48000);
    EXPECT_EQ(facts.channels, 1);
    EXPECT_EQ(facts.bit_rate, 128000);
    ASSERT_EQ(facts.packet_sizes.size(), packets.size());
    for (int n : facts.packet_sizes) EXPECT_EQ(n, 384);

    const auto pcm = test::decode_mp3(out);
    ASSERT_GT(pcm.size(), 48000u * 2);
    // Leaves out the first 12000 samples, where the codec's delay and start-up would disturb the
    // tone and the peak.
    const std::vector<float> middle(pcm.begin() + 12000, pcm.begin() + 12000 + 48000);
    EXPECT_GT(test::tone_share(middle, 1000.0), 0.9);
    EXPECT_LT(test::tone_share(middle, 1500.0), 0.01);
    double peak = 0;
    for (float v : middle) peak = std::max(peak, double(std::fabs(v)));
    // The coding is lossy, so the amplitude may differ by a tenth from the 0.5 that was fed in.
    EXPECT_NEAR(peak, 0.5, 0.05);
}

}  // namespace
}  // namespace vemra::speakers
