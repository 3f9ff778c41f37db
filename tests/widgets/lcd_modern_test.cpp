// Modern display face: interior pixels in both modern skins, blink phases, spectrum bars
// and peaks, the on-air pill.
#include <QFontMetrics>
#include <QtTest>

#include "pixels.hpp"
#include "skins/palette.hpp"
#include "widgets/lcd.hpp"

using vemra::test::blend;
using vemra::test::count_near;
using vemra::test::grab_image;
using vemra::test::near;
using vemra::test::rgb_text;
using vemra::widgets::Lcd;
namespace skins = vemra::skins;

namespace {

// Looks the colour up in the current skin at the moment of the call, so the same name gives
// another colour after skins::use(). Fetch colours inside a test, once init() has chosen its skin.
QColor role(const char* name) {
    return skins::T.color(name);
}

// A macro because QVERIFY2 reports the line it stands on and returns from the enclosing function;
// inside a helper function the test itself would carry on. The arguments appear more than once in
// the expansion, so they must be free of side effects.
#define NEAR(img, x, y, colour, tol)                             \
    QVERIFY2(near((img).pixel((x), (y)), (colour), (tol)),       \
             qPrintable(QStringLiteral("(%1,%2) is %3, want %4") \
                            .arg(x)                              \
                            .arg(y)                              \
                            .arg(rgb_text((img).pixel((x), (y))), rgb_text(colour))))

// Colour of the spectrum gradient at widget row y, for a display of height 100.
QColor gradient_at(double y) {
    // t is 0 at y = 90, the foot of the bars, and 1 from y = 50 upwards. For row 70 the callers
    // pass its centre, 70.5, which gives 19.5 / 40 = 0.4875.
    const double t = std::clamp((90.0 - y) / 40.0, 0.0, 1.0);
    const QColor a = role("accent"), b = role("accent2");
    return QColor(int(a.red() + (b.red() - a.red()) * t),
                  int(a.green() + (b.green() - a.green()) * t),
                  int(a.blue() + (b.blue() - a.blue()) * t));
}

}  // namespace

// Runs its whole set of tests once per modern skin, with a new Lcd for every run. Most tests write
// the display's public fields directly and grab the widget, which tests the painting apart from
// the refresh logic in advance().
class LcdModernTest : public QObject {
    Q_OBJECT

    Lcd* lcd = nullptr;

  private slots:
    // Data added here is global: Qt Test repeats every test function for each row, and init()
    // reads the row with QFETCH_GLOBAL.
    void initTestCase_data() {
        QTest::addColumn<QString>("skin");
        QTest::newRow("graphite") << "graphite";
        QTest::newRow("light") << "light";
    }
    // Qt Test calls this before every test function and row. The skin is chosen before the Lcd is
    // built, so construction already sees the right palette.
    void init() {
        QFETCH_GLOBAL(QString, skin);
        skins::use(skin.toStdString());
        lcd = new Lcd;
        // Keeps the height the widget gave itself, which the first test then checks. The right
        // border is looked for at x = 419 because of the width set here.
        lcd->resize(420, lcd->height());
    }
    // Runs after a failed test as well, so the Lcd is freed even when a check returns early.
    void cleanup() { delete lcd; }

    void box_badge_and_glyphs() {
        // The fixed pixel rows in these tests and the formula in gradient_at() hold for this
        // height alone.
        QCOMPARE(lcd->height(), 100);
        QImage img = grab_image(*lcd);
        const QColor bg = role("lcd_bg");
        NEAR(img, 300, 60, bg, 0);
        NEAR(img, 5, 50, bg, 0);
        NEAR(img, 210, 0, role("lcd_border"), 0);
        NEAR(img, 210, 99, role("lcd_border"), 0);
        NEAR(img, 419, 50, role("lcd_border"), 0);
        // Stop square in the badge: accent core, accent at alpha 45 around it.
        NEAR(img, 24, 24, role("accent"), 0);
        NEAR(img, 20, 20, role("accent"), 0);
        // The tolerance of 2 leaves room for other rounding than blend() uses. Alpha 45 of a 255
        // channel over 0 gives (255 * 45 + 127) / 255 = 45.
        NEAR(img, 24, 14, blend(bg, role("accent"), 45), 2);
        NEAR(img, 16, 16, blend(bg, role("accent"), 45), 2);
        lcd->state = QStringLiteral("play");
        img = grab_image(*lcd);
        NEAR(img, 23, 24, role("accent"), 0);
        NEAR(img, 28, 20, blend(bg, role("accent"), 45), 2);
        lcd->state = QStringLiteral("pause");
        img = grab_image(*lcd);
        NEAR(img, 20, 24, role("accent"), 0);
        NEAR(img, 27, 24, role("accent"), 0);
        // The centre was accent for the stop square; between the two pause bars it shows the badge
        // tint.
        NEAR(img, 24, 24, blend(bg, role("accent"), 45), 2);
        // Nothing reads a role the skin lacks (those paint magenta).
        QCOMPARE(count_near(img, img.rect(), QColor(255, 0, 255), 40), 0);
    }

    void time_blinks_dim_in_pause() {
        lcd->time_text = QStringLiteral("12:34");
        lcd->state = QStringLiteral("pause");
        // Covers the time digits alone. The badge lies left of x = 44 and the title and pill right
        // of it, so their colours cannot enter the counts.
        const QRect box(44, 6, 96, 36);
        const QColor bright = role("lcd_time"), dim = role("lcd_dim");
        struct Case {
            int tick;  // refreshes counted so far
            bool dimmed;
        };
        // The phase is tick / 15, dimmed when odd: 14 gives 0, 15 and 29 give 1, 30 gives 2. The
        // cases stand on both sides of each edge.
        for (Case c : {Case{14, false}, Case{15, true}, Case{29, true}, Case{30, false}}) {
            // Setting the counter directly reaches the phase without running advance() that many
            // times.
            lcd->_tick = c.tick;
            const QImage img = grab_image(*lcd);
            const int n_bright = count_near(img, box, bright, 8);
            const int n_dim = count_near(img, box, dim, 8);
            // Having no bright pixels would also be true of a blank area, so the dim phase must
            // show dim digits too.
            QVERIFY2(c.dimmed ? (n_bright == 0 && n_dim > 20) : n_bright > 20,
                     qPrintable(QStringLiteral("refresh %1: %2 bright, %3 dim")
                                    .arg(c.tick)
                                    .arg(n_bright)
                                    .arg(n_dim)));
        }
        lcd->state = QStringLiteral("play");
        // Tick 15 dims the time in pause; in play the same tick must leave it bright.
        lcd->_tick = 15;
        QVERIFY(count_near(grab_image(*lcd), box, bright, 8) > 20);
    }

    void bars_follow_the_gradient_and_low_bars_show_only_the_stub() {
        // A bar is level * 40 px high and stands on y = 90. Level 0.5 makes 20 px, from y = 70
        // down, so on band 2 row 75 is coloured and row 65 is background.
        lcd->bars[0] = 1.0;
        lcd->bars[1] = 0.04;  // 1.6 px: stub only
        lcd->bars[2] = 0.5;
        lcd->bars[3] = 1.7;  // limited to the full 40 px
        lcd->bars[4] = -0.3;
        const QImage img = grab_image(*lcd);
        const QColor bg = role("lcd_bg");
        // Band i spans x = 14 + 5i .. 18 + 5i; its interior column is 16 + 5i.
        for (int y : {55, 70, 85}) NEAR(img, 16, y, gradient_at(y + 0.5), 6);
        // Band 3, limited to full height, must match the full bar of band 0 row for row.
        for (int y : {55, 70, 85}) NEAR(img, 31, y, gradient_at(y + 0.5), 6);
        // The gradient belongs to the display, not to the bar: a half-high bar has at y = 75 the
        // colour a full bar has there, and does not run through the whole range.
        NEAR(img, 26, 75, gradient_at(75.5), 6);
        NEAR(img, 26, 65, bg, 0);
        // The lowest row read is 86, above the stub, which for 1.6 px would begin at y = 88.4.
        for (int y : {60, 80, 86}) NEAR(img, 21, y, bg, 0);
        for (int y : {60, 80, 86}) NEAR(img, 36, y, bg, 0);
        // Above the band area nothing is drawn even for a level above 1.
        NEAR(img, 31, 47, bg, 0);
        // Gaps between bands stay empty.
        NEAR(img, 19, 70, bg, 0);
    }

    void peak_marks() {
        // A mark's top is at 90 - 40 * peak - 2, so 0.5 gives 90 - 20 - 2 = 68. Row 68 is covered
        // in full and is the one read below; row 69 gets just a fifth.
        lcd->peaks[0] = 0.5;   // mark from y = 68 to 69.2
        lcd->peaks[1] = 0.05;  // exactly 2 px: no mark
        lcd->peaks[2] = 1.1;   // not limited: mark at y = 44, above the band area
        const QImage img = grab_image(*lcd);
        const QColor bg = role("lcd_bg");
        auto light = [](QRgb c) { return qRed(c) > 150 && qGreen(c) > 150 && qBlue(c) > 150; };
        QVERIFY2(light(img.pixel(16, 68)), qPrintable(rgb_text(img.pixel(16, 68))));
        NEAR(img, 16, 65, bg, 0);
        NEAR(img, 16, 72, bg, 0);
        QVERIFY2(light(img.pixel(26, 44)), qPrintable(rgb_text(img.pixel(26, 44))));
        // With a peak of 0.05 a mark would start at 90 - 2 - 2 = 86, so the scan has to include
        // that row.
        for (int y = 50; y <= 86; ++y) NEAR(img, 21, y, bg, 0);
    }

    void on_air_pill_blinks_and_idle_pill_is_outlined() {
        const QColor bg = role("lcd_bg");
        QImage img = grab_image(*lcd);
        NEAR(img, 148, 80, bg, 0);
        NEAR(img, 175, 70, role("lcd_dim"), 40);
        NEAR(img, 250, 80, bg, 0);

        lcd->air = QStringLiteral("ВСЕ · объявление");
        // The pill turns every 8 refreshes: 16 / 8 = 2 is even and bright, 8 / 8 = 1 is odd and
        // dim.
        lcd->_tick = 16;  // bright
        img = grab_image(*lcd);
        NEAR(img, 148, 80, role("err"), 0);
        NEAR(img, 174, 72, role("err"), 0);
        QVERIFY(count_near(img, QRect(145, 70, 58, 20), QColor(255, 255, 255), 10) > 10);
        QVERIFY(count_near(img, QRect(211, 70, 195, 20), role("lcd_time"), 10) > 10);
        lcd->_tick = 8;  // dim
        img = grab_image(*lcd);
        NEAR(img, 148, 80, blend(bg, role("err"), 90), 2);
    }

    void title_scrolls_only_when_wider_than_its_column() {
        // Must be the font the display draws its title with, since the test rests on the exact
        // pixel where the title stops fitting.
        QFont f(QStringLiteral("Segoe UI"), 11);
        f.setWeight(QFont::DemiBold);
        const QString title = QStringLiteral("Радио · очень длинный заголовок потока");
        const int full = QFontMetrics(f).horizontalAdvance(title);
        lcd->title = title;
        lcd->resize(full + 159, 100);  // tw == full
        lcd->advance();
        // The first advance() of a scrolling title leaves scroll at 0, so it takes a second call
        // to show that this title really stands still.
        lcd->advance();
        QCOMPARE(lcd->scroll, 0);
        lcd->resize(full + 158, 100);
        // One pixel narrower than the title, like the column itself at this width.
        const QRect box(145, 10, full - 1, 22);
        // Each refresh moves it on by one step; the first shows the start.
        lcd->advance();
        const QImage a = grab_image(*lcd).copy(box);
        lcd->advance();
        const QImage b = grab_image(*lcd).copy(box);
        lcd->advance();
        const QImage c = grab_image(*lcd).copy(box);
        // The picture shifts by scroll / 2 whole pixels. The three grabs saw scroll at 0, 1 and 2,
        // hence offsets 0, 0 and 1: a equals b, and c is one pixel further on.
        QCOMPARE(lcd->scroll, 2);
        // Another grab must give the same picture, because painting does not move the title.
        QCOMPARE(grab_image(*lcd).copy(box), c);
        QCOMPARE(a, b);
        // Column 1 of a has become column 0 of c. The last column is left out, as c shows there a
        // part of the title that a did not reach.
        QCOMPARE(a.copy(1, 0, box.width() - 1, 22), c.copy(0, 0, box.width() - 1, 22));
    }
};

QTEST_MAIN(LcdModernTest)
#include "lcd_modern_test.moc"
