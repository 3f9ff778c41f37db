/*
 * Checks how switching skins refills one shared palette in place, and what the three fixed skin
 * tables hold. use() changes process-wide state that outlives a test, so the tests that switch end
 * on classic, which the first test expects to find without calling use() itself. The later tests
 * compare the tables' keys, count their colours and try the readers on absent keys and wrong
 * kinds.
 */
#include "skins/palette.hpp"

#include <gtest/gtest.h>

#include <set>

namespace vemra::skins {
namespace {

// Sorting into a set makes comparisons independent of the order keys() returns.
std::set<std::string> key_set(const Palette& p) {
    auto k = p.keys();
    return {k.begin(), k.end()};
}

TEST(Palette, HoldsClassicBeforeAnyUse) {
    EXPECT_EQ(T, CLASSIC);
    EXPECT_FALSE(T.modern());
}

TEST(Palette, UseRefillsTheSameObjectInPlace) {
    // This address is taken before the switches, so held->modern() below shows that an old pointer
    // sees the new skin.
    Palette* held = &T;
    Palette& r1 = use("graphite");
    EXPECT_EQ(&r1, held);
    EXPECT_EQ(T.size(), 54u);
    EXPECT_TRUE(T.modern());
    Palette& r2 = use("classic");
    EXPECT_EQ(&r2, held);
    EXPECT_EQ(T, CLASSIC);
    EXPECT_FALSE(held->modern());
    // Graphite has "accent", so its absence proves that a refill drops old entries instead of
    // merging over them.
    EXPECT_FALSE(T.contains("accent"));
}

TEST(Palette, UnknownOrAbsentKeyMakesClassicCurrent) {
    for (std::string_view key : {"nonesuch", "", "Graphite", "classic "}) {
        // Starting from light makes the fallback a visible change, not a leftover classic.
        use("light");
        use(key);
        EXPECT_EQ(T, CLASSIC) << key;
    }
    use("graphite");
    use();
    EXPECT_EQ(T, CLASSIC);
}

TEST(Palette, GetHandsOutTheTableItselfAndTGetsCopies) {
    EXPECT_EQ(&get("light"), &LIGHT);
    EXPECT_EQ(&get("graphite"), &GRAPHITE);
    EXPECT_EQ(&get("x"), &CLASSIC);
    use("light");
    T.set("accent", "#000000");
    EXPECT_EQ(T.text("accent"), "#000000");
    EXPECT_EQ(LIGHT.text("accent"), "#2563eb");
    use("classic");
}

TEST(Palette, SkinOrderAndDefault) {
    // ASSERT stops here on a short list, before the indexing below would run past its end.
    ASSERT_EQ(SKINS.size(), 3u);
    EXPECT_EQ(SKINS[0]->text("key"), "graphite");
    EXPECT_EQ(SKINS[1]->text("key"), "light");
    EXPECT_EQ(SKINS[2]->text("key"), "classic");
    EXPECT_EQ(DEFAULT, "classic");
    EXPECT_EQ(SKINS[0]->text("title"), "Графит (тёмная)");
    EXPECT_EQ(SKINS[1]->text("title"), "Светлая");
    EXPECT_EQ(SKINS[2]->text("title"), "Классика (ретро)");
}

TEST(Palette, KeySetsOfTheTables) {
    EXPECT_EQ(key_set(GRAPHITE), key_set(LIGHT));
    EXPECT_EQ(GRAPHITE.size(), 54u);
    const std::set<std::string> classic = {"key",       "title",   "modern",  "icon",
                                           "list_fg",   "list_hl", "tile_w",  "title_h",
                                           "section_h", "margins", "spacing", "lcd_h"};
    EXPECT_EQ(key_set(CLASSIC), classic);
    // Classic keys are a subset of the modern keys.
    for (const auto& k : classic) EXPECT_TRUE(GRAPHITE.contains(k)) << k;
}

TEST(Palette, EveryColourIsLowerCaseHex) {
    auto hex = [](const std::string& c) {
        return c.size() == 7 && c[0] == '#' &&
               c.find_first_not_of("0123456789abcdef", 1) == std::string::npos;
    };
    const std::set<std::string> not_colours = {"key", "title"};
    for (const Palette* p : SKINS) {
        int colours = 0;
        for (const auto& k : p->keys()) {
            // get_if gives null for values that are not text, such as the margins quad, so those
            // are skipped.
            const auto* s = std::get_if<std::string>(&p->at(k));
            if (!s || not_colours.count(k)) continue;
            EXPECT_TRUE(hex(*s)) << p->text("key") << " " << k << " " << *s;
            ++colours;
        }
        // The exact count keeps the loop from passing merely because it met no colours.
        EXPECT_EQ(colours, p->modern() ? 45 : 3) << p->text("key");
    }
}

TEST(Palette, StrictReadersThrowAndColourReadersDoNot) {
    use("classic");
    EXPECT_THROW(T.at("accent"), std::out_of_range);
    EXPECT_THROW(T.text("accent"), std::out_of_range);
    EXPECT_THROW(T.integer("key"), std::out_of_range);  // wrong kind
    EXPECT_EQ(T.quad("margins"), (Quad{0, 0, 0, 0}));
    EXPECT_EQ(T.integer("title_h"), 18);
    EXPECT_NO_THROW((void)T.color("accent"));
    EXPECT_TRUE(T.color("accent").isValid());
    EXPECT_EQ(T.color("icon"), QColor(0xdc, 0xdc, 0xec));
    use("graphite");
    EXPECT_EQ(T.color("accent"), QColor("#3b82f6"));
    EXPECT_EQ(T.name("border2"), "#475569");
    EXPECT_EQ(T.quad("margins"), (Quad{10, 2, 10, 10}));
    use("classic");
}

}  // namespace
}  // namespace vemra::skins
