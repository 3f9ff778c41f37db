/*
 * Compares style sheets with expected rules and checks how $ names in the modern template are
 * replaced by palette values. parse() turns a sheet into selectors with their declarations, and
 * expect_rules() and rule_of() both build on it. The sheet tests work on the shared current skin,
 * which the Sheets fixture puts back to classic after each test. The last test stands apart and
 * covers integer division that rounds down.
 */
#include "skins/qss.hpp"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "skins/paint_util.hpp"
#include "tests/skins/sheet_rules.hpp"

namespace vemra::skins {
namespace {

using test::Rule;

// Splits a sheet into rules; white space between the parts of a rule carries no meaning.
std::vector<Rule> parse(const QString& sheet) {
    std::vector<Rule> out;
    // A selector is a run without braces and a body ends at the first closing brace, so nested
    // blocks are not understood.
    static const QRegularExpression rule(QStringLiteral("([^{}]+)\\{([^}]*)\\}"));
    for (auto it = rule.globalMatch(sheet); it.hasNext();) {
        const auto m = it.next();
        Rule r{m.captured(1).simplified().toStdString(), {}};
        // Each declaration gets its semicolon back, so a last one written without it compares
        // equal: "color:  red" becomes "color: red;". A semicolon inside a quoted value would
        // split it in two.
        for (const QString& d : m.captured(2).split(u';', Qt::SkipEmptyParts))
            if (!d.trimmed().isEmpty()) r.decls.push_back(d.simplified().toStdString() + ";");
        out.push_back(std::move(r));
    }
    return out;
}

void expect_rules(const QString& sheet, const std::vector<Rule>& want) {
    EXPECT_TRUE(sheet.startsWith(u'\n'));
    const auto got = parse(sheet);
    // ASSERT leaves this helper on a length mismatch, before got[i] could run past the end.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].selector, want[i].selector) << "rule " << i + 1;
        EXPECT_EQ(got[i].decls, want[i].decls) << "rule " << i + 1 << " " << want[i].selector;
    }
}

// The rule of `sheet` whose selector is `selector`, as "decl decl ...".
std::string rule_of(const QString& sheet, const std::string& selector) {
    // The first matching rule wins. Each declaration is followed by a space, which is why expected
    // texts end in "; ".
    for (const auto& r : parse(sheet)) {
        if (r.selector != selector) continue;
        std::string s;
        for (const auto& d : r.decls) s += d + " ";
        return s;
    }
    return "<no rule " + selector + ">";
}

class Sheets : public ::testing::Test {
  protected:
    // Runs after a failed assertion too, so one failure does not leave its skin to the next test.
    void TearDown() override { use("classic"); }
};

TEST_F(Sheets, ClassicSheetIsItsTextRuleByRule) {
    use("classic");
    EXPECT_EQ(qss(), CLASSIC_QSS);
    expect_rules(CLASSIC_QSS, test::CLASSIC_RULES);
    EXPECT_FALSE(CLASSIC_QSS.contains(u'$'));
}

TEST_F(Sheets, ModernTemplateRuleByRule) {
    expect_rules(MODERN_QSS, test::MODERN_RULES);
}

TEST_F(Sheets, ModernTemplateNamesExactlyTheStyleSheetRoles) {
    static const QRegularExpression ph(QStringLiteral("\\$([A-Za-z_][A-Za-z0-9_]*)"));
    std::set<std::string> roles;
    int count = 0;
    for (auto it = ph.globalMatch(MODERN_QSS); it.hasNext(); ++count)
        roles.insert(it.next().captured(1).toStdString());
    EXPECT_EQ(count, 84);
    // The pattern finds named placeholders and this counts bare signs; equal totals mean that no $
    // stands without a name.
    EXPECT_EQ(MODERN_QSS.count(u'$'), 84);
    EXPECT_EQ(roles.size(), 31u);
    // Both modern tables need each role, because substitute() throws on a missing one.
    for (const auto& r : roles) {
        EXPECT_TRUE(GRAPHITE.contains(r)) << r;
        EXPECT_TRUE(LIGHT.contains(r)) << r;
    }
}

TEST_F(Sheets, ModernSheetsAreFilledFromTheCurrentSkin) {
    struct Case {
        const char* skin;
        const char* val;      // accent_text
        const char* checked;  // accent_txt
        const char* border2;
    };
    for (const Case c : {Case{"graphite", "#60a5fa", "#ffffff", "#475569"},
                         Case{"light", "#2563eb", "#ffffff", "#cbd5e1"}}) {
        use(c.skin);
        const QString s = qss();
        EXPECT_FALSE(s.contains(u'$')) << c.skin;
        EXPECT_EQ(s, substitute(MODERN_QSS, get(c.skin)));
        EXPECT_EQ(rule_of(s, R"(QLabel[tone="val"])"),
                  std::string("color: ") + c.val + "; font-weight: 600; ");
        EXPECT_NE(rule_of(s, "QPushButton:checked, QToolButton:checked")
                      .find(std::string("color: ") + c.checked + ";"),
                  std::string::npos);
        EXPECT_NE(rule_of(s, "QCheckBox::indicator")
                      .find(std::string("border: 1px solid ") + c.border2 + ";"),
                  std::string::npos);
        EXPECT_NE(rule_of(s, "QScrollBar::handle:hover").find(c.border2), std::string::npos);
    }
}

TEST_F(Sheets, SubstitutionTakesTheLongestNameAndFailsOnAMissingRole) {
    // "accent" is a prefix of "accent_text": stopping at the shorter name would give
    // "#111111_text" instead of "#222222".
    const Palette p = {{"accent", std::string("#111111")},
                       {"accent_text", std::string("#222222")},
                       {"border", std::string("#333333")}};
    EXPECT_EQ(substitute(QStringLiteral("a:$accent;b:$accent_text;c:$border"), p),
              QStringLiteral("a:#111111;b:#222222;c:#333333"));
    EXPECT_EQ(substitute(QStringLiteral("$accent$border"), p), QStringLiteral("#111111#333333"));
    // "border" exists, but the name read is "border2", so this must throw and not yield
    // "#3333332".
    EXPECT_THROW(substitute(QStringLiteral("x:$border2;"), p), std::out_of_range);
    EXPECT_THROW(substitute(QStringLiteral("x:$accent_txt;"), p), std::out_of_range);
    EXPECT_THROW(substitute(QStringLiteral("x:$ 1"), p), std::out_of_range);
    EXPECT_THROW(substitute(MODERN_QSS, CLASSIC), std::out_of_range);
}

TEST(FloorDiv, RoundsTowardsMinusInfinity) {
    struct Case {
        int a, b, q;
    };
    // Built-in division truncates towards zero: -3/2 gives -1 and 7/-2 gives -3, where the floor
    // is -2 and -4. Exact quotients such as -4/2 stay as they are.
    for (const Case c : {Case{7, 2, 3}, Case{-3, 2, -2}, Case{-4, 2, -2}, Case{-1, 2, -1},
                         Case{0, 2, 0}, Case{15, 2, 7}, Case{-7, 3, -3}, Case{7, -2, -4}})
        EXPECT_EQ(floor_div(c.a, c.b), c.q) << c.a << "/" << c.b;
}

}  // namespace
}  // namespace vemra::skins
