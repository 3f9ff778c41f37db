// Carrying volumes, mutes, targets, sinks and the monitor target over an edited speaker list.
#include <gtest/gtest.h>

#include <string>

#include "app/carry_over.hpp"

namespace vemra::app {
namespace {

// Checks the carry-over functions on plain values, with no window or engine. In a mapping the
// position is the new index and the value the old one, or none for a new speaker. One table runs
// the same old state of five speakers through the value, target, removal and monitor functions for
// each mapping; separate tests cover the identity check and the moving of shared pointers.
constexpr auto none = std::nullopt;

// Order alone is not enough: {0, 1, 2, 3} is in order, but with five old speakers it means that
// the last one was removed.
TEST(CarryOver, IdentityOnlyForTheSameCountInOrder) {
    EXPECT_TRUE(is_identity({0, 1, 2, 3, 4}, 5));
    EXPECT_TRUE(is_identity({}, 0));
    EXPECT_FALSE(is_identity({0, 1, 2, 3, 4, none, none}, 5));  // added at the end
    EXPECT_FALSE(is_identity({0, 1, 2, 3}, 5));                 // last one removed
    EXPECT_FALSE(is_identity({1, 0, 2, 3, 4}, 5));              // moved
    EXPECT_FALSE(is_identity({0, 1, 2, 3, none}, 5));           // replaced by a new one
}

// One mapping with what each function must return for it; what also becomes the name of the test.
struct Case {
    std::string what;
    SpeakerMapping mapping;
    std::vector<double> volumes;               // expected
    std::vector<bool> mutes;                   // expected
    std::set<int> air;                         // expected from the old marks {2, 4}
    std::vector<int> removed;                  // expected
    std::vector<std::pair<int, int>> monitor;  // old target -> new target
};

// Five speakers with volumes 0.1..0.5, speakers 1 and 3 muted, speakers 2 and 4 marked.
const std::vector<double> kVol = {0.1, 0.2, 0.3, 0.4, 0.5};
// Kept as vector<bool>, so carry_values is also run on the container whose elements are proxies.
const std::vector<bool> kMute = {false, true, false, true, false};
const std::set<int> kAir = {2, 4};

class CarryTable : public ::testing::TestWithParam<Case> {};

TEST_P(CarryTable, StateFollowsItsSpeaker) {
    const Case& c = GetParam();
    // The last argument is the value for places without an old one: full volume here, not muted
    // below.
    EXPECT_EQ(carry_values(kVol, c.mapping, 1.0), c.volumes);
    EXPECT_EQ(carry_values(kMute, c.mapping, false), c.mutes);
    EXPECT_EQ(carry_targets(kAir, c.mapping), c.air);
    EXPECT_EQ(removed_indices(5, c.mapping), c.removed);
    // One mapping is tried with several old targets; printing from tells which pair failed.
    for (auto [from, to] : c.monitor) EXPECT_EQ(carry_monitor(from, c.mapping), to) << from;
}

// For {4, none, 0} the volumes are 0.5, then the default 1.0, then 0.1; the mark on 4 moves to 0
// and the one on 2 is lost. In the last case old index 7 lies past the five values, so its place
// gets the defaults, just as none does.
INSTANTIATE_TEST_SUITE_P(
    Mappings, CarryTable,
    ::testing::Values(
        Case{"unchanged", {0, 1, 2, 3, 4}, kVol, kMute, {2, 4}, {}, {{3, 3}, {0, 0}, {-1, -1}}},
        Case{"second removed",
             {0, 2, 3, 4},
             {0.1, 0.3, 0.4, 0.5},
             {false, false, true, false},
             {1, 3},
             {1},
             {{3, 2}, {1, -1}, {0, 0}, {-1, -1}, {-2, -2}}},
        Case{"two added at the end",
             {0, 1, 2, 3, 4, none, none},
             {0.1, 0.2, 0.3, 0.4, 0.5, 1.0, 1.0},
             {false, true, false, true, false, false, false},
             {2, 4},
             {},
             {{4, 4}, {-2, -2}}},
        Case{"marked ones removed",
             {0, 1, 3},
             {0.1, 0.2, 0.4},
             {false, true, true},
             {},
             {2, 4},
             {{4, -1}, {3, 2}}},
        Case{"reordered with a new one in the middle",
             {4, none, 0},
             {0.5, 1.0, 0.1},
             {false, false, false},
             {0},
             {1, 2, 3},
             {{4, 0}, {0, 2}, {2, -1}}},
        Case{"old index beyond the engine's lists",
             {0, 7},
             {0.1, 1.0},
             {false, false},
             {},
             {1, 2, 3, 4},
             {{0, 0}}}),
    [](const auto& p) {
        // Test names may hold only letters, digits and underscores, so "second removed" becomes
        // "second_removed". The texts must stay distinct after this, because names may not repeat.
        std::string n = p.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(CarryOver, SinksMoveAsPointersAndMissingOnesStayEmpty) {
    auto a = std::make_shared<int>(1), c = std::make_shared<int>(3);
    const std::vector<std::shared_ptr<int>> old = {a, nullptr, c};
    // The empty pointer is the default for none; old index 1 is carried like any other and happens
    // to be null. The checks compare addresses, so the same objects must come back.
    const auto moved = carry_values(old, {2, none, 1, 0}, std::shared_ptr<int>());
    ASSERT_EQ(moved.size(), 4u);
    EXPECT_EQ(moved[0], c);
    EXPECT_EQ(moved[1], nullptr);
    EXPECT_EQ(moved[2], nullptr);  // old index 1 had none
    EXPECT_EQ(moved[3], a);
}

}  // namespace
}  // namespace vemra::app
