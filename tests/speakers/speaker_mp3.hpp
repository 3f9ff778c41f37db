#pragma once
// What a speaker must receive, as ffprobe reads it.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "tests/peers/mp3_check.hpp"

namespace vemra::test {

// MP3 at 48 kHz, mono, 128 kbit/s, every packet one 384-byte frame, more than `min_packets`.
inline void expect_speaker_mp3(const std::string& bytes, std::size_t min_packets) {
    const Mp3Facts facts = probe_mp3(bytes);
    EXPECT_EQ(facts.codec, "mp3");
    EXPECT_EQ(facts.sample_rate, 48000);
    EXPECT_EQ(facts.channels, 1);
    EXPECT_EQ(facts.bit_rate, 128000);
    ASSERT_GT(facts.packet_sizes.size(), min_packets);
    for (int size : facts.packet_sizes) EXPECT_EQ(size, 384);
}

}  // namespace vemra::test
