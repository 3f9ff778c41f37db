/*
 * Checks the queue of shared sample blocks by feeding it ramps, in which a sample's value is its
 * own position in the stream. A lost, repeated or reordered sample therefore shows up as a wrong
 * number. Reads and drops are interleaved, and the returned counts are compared with what the
 * queue says it still holds.
 */
#include "engine/audio.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using vemra::engine::Block;
using vemra::engine::ChunkQueue;
using vemra::engine::make_block;
using vemra::engine::Samples;

Block ramp(int from, int count) {
    Samples s(static_cast<std::size_t>(count));
    std::iota(s.begin(), s.end(), static_cast<float>(from));
    return make_block(std::move(s));
}

TEST(ChunkQueue, ReadsAcrossChunksKeepsRestAndPadsWithZeros) {
    ChunkQueue q;
    q.push(ramp(0, 480));
    q.push(ramp(480, 480));
    q.push(ramp(960, 2000));
    Samples out(960, -1.f);
    EXPECT_EQ(q.read_into(out.data(), out.size()), 960u);
    for (int i = 0; i < 960; ++i) ASSERT_EQ(out[i], static_cast<float>(i));
    EXPECT_EQ(q.samples(), 2000u);
    EXPECT_EQ(q.chunks(), 1u);

    Samples part(1500, 0.f);
    EXPECT_EQ(q.read_into(part.data(), part.size()), 1500u);
    EXPECT_EQ(part.front(), 960.f);
    EXPECT_EQ(q.samples(), 500u);
    EXPECT_EQ(q.oldest_size(), 500u);

    // 960 + 1500 of the 2960 samples are gone, so this read gets the last 500, ending at 2959.
    Samples tail(960, 0.f);
    EXPECT_EQ(q.read_into(tail.data(), tail.size()), 500u);
    EXPECT_EQ(tail[0], 2460.f);
    EXPECT_EQ(tail[499], 2959.f);
    EXPECT_EQ(tail[500], 0.f);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.samples(), 0u);
}

TEST(ChunkQueue, DropOldestCountsOnlyTheUnreadRestAndEmptyChunksLeaveQuietly) {
    ChunkQueue q;
    q.push(ramp(0, 100));
    q.push(make_block({}));
    q.push(ramp(100, 50));
    Samples out(30, 0.f);
    q.read_into(out.data(), out.size());
    // 30 of the first chunk's 100 samples were already read, which leaves 70 to drop.
    EXPECT_EQ(q.drop_oldest(), 70u);
    EXPECT_EQ(q.samples(), 50u);
    Samples rest(60, 0.f);
    EXPECT_EQ(q.read_into(rest.data(), rest.size()), 50u);
    EXPECT_EQ(rest[0], 100.f);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.drop_oldest(), 0u);
}

TEST(ChunkQueue, SharedChunkIsNotCopiedOrChanged) {
    ChunkQueue q;
    Block b = ramp(5, 10);
    q.push(b);
    Samples out(4, 0.f);
    q.read_into(out.data(), out.size());
    EXPECT_EQ(b->size(), 10u);
    EXPECT_EQ((*b)[0], 5.f);
    // One owner is b, the other the queue, which keeps the chunk while 6 of its 10 samples are
    // unread.
    EXPECT_EQ(b.use_count(), 2);
}

}  // namespace
