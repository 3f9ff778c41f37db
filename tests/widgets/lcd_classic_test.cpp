// Classic display face: exact pixels of frame, glyphs, spectrum rows, peak marks, time blink,
// title box and on-air box.
#include <QFontMetrics>
#include <QtTest>

#include "pixels.hpp"
#include "skins/palette.hpp"
#include "widgets/lcd.hpp"
#include "widgets/lcd_colors.hpp"

using vemra::test::count_near;
using vemra::test::grab_image;
using vemra::test::rgb_text;
using vemra::widgets::DIM;
using vemra::widgets::GREEN;
using vemra::widgets::Lcd;
using vemra::widgets::MONO;

namespace {

// Written out as numbers, while GREEN and DIM come from the widget's own header: a change to the
// spectrum colours in the widget shows up here as a failure.
const QColor BLACK(0, 0, 0);
const QColor SPEC_GREEN(0, 220, 0);
const QColor SPEC_YELLOW(230, 220, 0);
const QColor SPEC_RED(240, 40, 0);
const QColor PEAK(180, 180, 200);

// A macro and not a function, because QVERIFY2 returns from the function it stands in: inside a
// helper it would leave the helper alone and the test would run on. The coordinates are evaluated
// more than once, so pass expressions without side effects.
#define PIXEL_IS(img, x, y, colour)                              \
    QVERIFY2((img).pixel((x), (y)) == QColor(colour).rgb(),      \
             qPrintable(QStringLiteral("(%1,%2) is %3, want %4") \
                            .arg(x)                              \
                            .arg(y)                              \
                            .arg(rgb_text((img).pixel((x), (y))), rgb_text(QColor(colour)))))

}  // namespace

// Sets the display's public fields directly, paints it into an image and compares pixels. The
// widget is a member and not a local because Qt Test runs init and cleanup around every test
// function and every data row, also when a check fails, so no state carries over and nothing is
// left undeleted.
class LcdClassicTest : public QObject {
    Q_OBJECT

    Lcd* lcd = nullptr;

  private slots:
    // The skin is chosen before the widget is built, since the constructor already reads it. The
    // coordinates in the tests below assume this 400 x 96 size unless a test resizes the widget.
    void init() {
        vemra::skins::use("classic");
        lcd = new Lcd;
        lcd->resize(400, 96);
    }
    void cleanup() { delete lcd; }

    void idle_face() {
        const QImage img = grab_image(*lcd);
        QCOMPARE(img.size(), QSize(400, 96));
        PIXEL_IS(img, 200, 0, QColor(16, 16, 24));
        PIXEL_IS(img, 0, 50, QColor(16, 16, 24));
        PIXEL_IS(img, 200, 95, QColor(90, 90, 110));
        PIXEL_IS(img, 399, 50, QColor(90, 90, 110));
        PIXEL_IS(img, 1, 1, BLACK);
        PIXEL_IS(img, 398, 94, BLACK);
        // Stop square (10, 10, 9, 9).
        for (int x = 10; x <= 18; ++x) {
            PIXEL_IS(img, x, 10, GREEN);
            PIXEL_IS(img, x, 18, GREEN);
        }
        // The first column and row past the square, which ends at 18 (10 + 9 - 1).
        PIXEL_IS(img, 19, 14, BLACK);
        PIXEL_IS(img, 14, 19, BLACK);
        // No bars, no marks.
        for (int y = 45; y <= 90; ++y) PIXEL_IS(img, 13, y, BLACK);
        // Time "00:00" lit over the ghost digits; idle "ЭФИР" dim, without box.
        QVERIFY(count_near(img, QRect(26, 2, 110, 40), GREEN, 0) > 50);
        // Text is checked by a minimum count of lit pixels, as the exact shape of the letters
        // depends on the installed font.
        QVERIFY(count_near(img, QRect(145, 56, 56, 18), DIM, 0) > 10);
        QCOMPARE(count_near(img, QRect(145, 56, 56, 18), QColor(255, 30, 30), 0), 0);
        PIXEL_IS(img, 146, 65, BLACK);
        // Title box outline (142, 8, tw + 4, 20) with tw = W - 153.
        PIXEL_IS(img, 142, 18, QColor(40, 40, 60));
        // With W = 400, tw is 247 and the outline 251 wide, so its right side lies at 142 + 251 =
        // 393 and its bottom at 8 + 20 = 28. Column 394 is already background.
        PIXEL_IS(img, 393, 18, QColor(40, 40, 60));
        PIXEL_IS(img, 250, 8, QColor(40, 40, 60));
        PIXEL_IS(img, 250, 28, QColor(40, 40, 60));
        PIXEL_IS(img, 394, 18, BLACK);
        // The classic face reads no modern palette role (those would paint magenta).
        QCOMPARE(count_near(img, img.rect(), QColor(255, 0, 255), 40), 0);
    }

    void glyphs() {
        lcd->state = QStringLiteral("play");
        QImage img = grab_image(*lcd);
        // The play triangle has its upright edge on the left: column 10 is lit near the top, while
        // column 17 is still dark at rows 11 and 19.
        PIXEL_IS(img, 11, 15, GREEN);
        PIXEL_IS(img, 10, 11, GREEN);
        PIXEL_IS(img, 17, 11, BLACK);
        PIXEL_IS(img, 17, 19, BLACK);
        lcd->state = QStringLiteral("pause");
        img = grab_image(*lcd);
        // Two bars of three columns, 10 to 12 and 15 to 17, with a gap of two between them, on
        // rows 10 to 19.
        for (int y = 10; y <= 19; ++y) {
            PIXEL_IS(img, 10, y, GREEN);
            PIXEL_IS(img, 12, y, GREEN);
            PIXEL_IS(img, 13, y, BLACK);
            PIXEL_IS(img, 14, y, BLACK);
            PIXEL_IS(img, 15, y, GREEN);
            PIXEL_IS(img, 17, y, GREEN);
            PIXEL_IS(img, 18, y, BLACK);
        }
        PIXEL_IS(img, 11, 20, BLACK);
        // A state the display does not know falls back to the stop square.
        lcd->state = QStringLiteral("anything");
        img = grab_image(*lcd);
        PIXEL_IS(img, 18, 18, GREEN);
        PIXEL_IS(img, 13, 14, GREEN);
    }

    // Writes bars and peaks directly, so the decay in set_spectrum plays no part. The outermost
    // bands 0 and 23 are used to pin down both ends of the spectrum.
    void spectrum_rows_by_height() {
        lcd->bars[0] = 1.0;
        lcd->peaks[0] = 1.0;
        lcd->bars[23] = 1.0;
        const QImage img = grab_image(*lcd);
        // First and last column of each band: band i covers 12 + 5 * i and the three columns after
        // it, so band 23 runs from 127 to 130.
        for (int x : {12, 15, 127, 130}) {
            for (int yy = 0; yy < 40; ++yy) {
                // yy counts rows up from the base line at y = 88. Green covers y = 88 to 67,
                // yellow 66 to 57 and red 56 to 49, which makes 40 rows for a full bar.
                const QColor want = yy < 22 ? SPEC_GREEN : yy < 32 ? SPEC_YELLOW : SPEC_RED;
                PIXEL_IS(img, x, 88 - yy, want);
            }
            PIXEL_IS(img, x, 89, BLACK);
        }
        // The columns on either side of both bands stay dark.
        PIXEL_IS(img, 11, 70, BLACK);
        PIXEL_IS(img, 16, 70, BLACK);
        PIXEL_IS(img, 126, 70, BLACK);
        PIXEL_IS(img, 131, 70, BLACK);
        // A full peak sits one empty row above the full bar; band 23 has none.
        PIXEL_IS(img, 12, 48, BLACK);
        PIXEL_IS(img, 12, 47, PEAK);
        PIXEL_IS(img, 15, 47, PEAK);
        PIXEL_IS(img, 12, 46, BLACK);
        PIXEL_IS(img, 127, 47, BLACK);
    }

    // A bar lights its value times 40 rows, cut to a whole number, from y = 88 upwards. Its mark
    // lies at 87 minus the peak's rows, which leaves one row empty between them. For 0.5 that is
    // 20 rows, so the top is 88 - 19 = 69 and the mark 87 - 20 = 67.
    void bar_heights_and_peak_marks_data() {
        QTest::addColumn<double>("bar");
        QTest::addColumn<double>("peak");
        QTest::addColumn<int>("top");   // highest lit row, or -1
        QTest::addColumn<int>("mark");  // y of the peak mark, or -1
        QTest::newRow("half, peak on bar") << 0.5 << 0.5 << 69 << 67;
        QTest::newRow("quarter, peak above") << 0.25 << 0.7 << 79 << 59;
        // 0.02 * 40 = 0.8 is cut to no row at all, and a peak of no rows gets no mark.
        QTest::newRow("below one row") << 0.02 << 0.02 << -1 << -1;
        QTest::newRow("one row, peak one row") << 0.025 << 0.025 << 88 << 86;
        // A mark is drawn without a bar under it: 0.3 gives 12 rows, so 87 - 12 = 75.
        QTest::newRow("silent bar, falling peak") << 0.0 << 0.3 << -1 << 75;
        QTest::newRow("negative") << -0.4 << -0.4 << -1 << -1;
    }
    void bar_heights_and_peak_marks() {
        QFETCH(double, bar);
        QFETCH(double, peak);
        QFETCH(int, top);
        QFETCH(int, mark);
        lcd->bars[7] = bar;
        lcd->peaks[7] = peak;
        const QImage img = grab_image(*lcd);
        const int x = 12 + 7 * 5;
        // The scan starts above the highest possible mark (47) and ends below the base line (88),
        // so stray pixels outside the bar fail too. A top or mark of -1 never matches a row here.
        for (int y = 40; y <= 90; ++y) {
            QColor want = BLACK;
            if (top >= 0 && y >= top && y <= 88)
                want = 88 - y < 22 ? SPEC_GREEN : 88 - y < 32 ? SPEC_YELLOW : SPEC_RED;
            if (y == mark) want = PEAK;
            PIXEL_IS(img, x, y, want);
            PIXEL_IS(img, x + 3, y, want);
        }
    }

    // The time is hidden during every second run of 15 refreshes, and only while paused. In the
    // play state the same refresh 15 leaves it lit.
    void pause_blink_hides_the_time() {
        lcd->state = QStringLiteral("pause");
        lcd->time_text = QStringLiteral("12:34");
        const QRect box(26, 2, 110, 40);
        lcd->_tick = 14;  // refresh 14: time shown
        QImage img = grab_image(*lcd);
        QVERIFY(count_near(img, box, GREEN, 0) > 50);
        QVERIFY(count_near(img, box, DIM, 0) > 0);
        lcd->advance();  // refresh 15: only the ghost digits
        img = grab_image(*lcd);
        QCOMPARE(count_near(img, box, GREEN, 0), 0);
        QVERIFY(count_near(img, box, DIM, 0) > 50);
        lcd->_tick = 30;  // shown again
        img = grab_image(*lcd);
        QVERIFY(count_near(img, box, GREEN, 0) > 50);
        lcd->state = QStringLiteral("play");
        lcd->_tick = 15;
        img = grab_image(*lcd);
        QVERIFY(count_near(img, box, GREEN, 0) > 50);
    }

    void on_air_box_blinks() {
        lcd->air = QStringLiteral("ВСЕ: объявление");
        // The box changes every 8 refreshes, starting bright: 0 to 7 bright, 8 to 15 dark, 16
        // bright again.
        lcd->_tick = 8;  // dark phase
        QImage img = grab_image(*lcd);
        PIXEL_IS(img, 147, 65, QColor(90, 0, 0));
        PIXEL_IS(img, 199, 65, QColor(90, 0, 0));
        PIXEL_IS(img, 150, 56, QColor(90, 0, 0));
        PIXEL_IS(img, 150, 73, QColor(90, 0, 0));
        // The box is 18 rows high from y = 56, so 73 is its last row and 74 is background.
        PIXEL_IS(img, 150, 74, BLACK);
        QVERIFY(count_near(img, QRect(145, 56, 56, 18), QColor(255, 255, 255), 0) > 10);
        QVERIFY(count_near(img, QRect(209, 56, 183, 18), QColor(255, 120, 120), 0) > 10);
        lcd->_tick = 16;  // bright again
        img = grab_image(*lcd);
        PIXEL_IS(img, 147, 65, QColor(255, 30, 30));
        // Rounded corners leave the box's very corner unlit.
        PIXEL_IS(img, 145, 56, BLACK);
    }

    void title_scrolls_only_when_wider_than_its_box() {
        QFont f(QString::fromLatin1(MONO), 11);
        const QString title = QStringLiteral("Очень длинное название трека");
        const int full = QFontMetrics(f).horizontalAdvance(title);
        lcd->title = title;
        lcd->resize(full + 153, 96);  // tw == full
        lcd->advance();
        lcd->advance();
        QCOMPARE(lcd->scroll, 0);
        // One pixel narrower than the title: tw = full - 1 is the first width at which it has to
        // scroll.
        lcd->resize(full + 152, 96);
        // The first refresh shows the start, each later one moves it on by one step.
        lcd->advance();
        lcd->advance();
        lcd->advance();
        QCOMPARE(lcd->scroll, 2);
    }

    void scrolling_title_wraps_through_its_separator() {
        QFont f(QString::fromLatin1(MONO), 11);
        const QFontMetrics fm(f);
        lcd->title = QString(40, QLatin1Char('W'));
        const int full = fm.horizontalAdvance(lcd->title);
        // The regions below are counted in widths of a space. That fits the stars as well only
        // because the font has a fixed pitch.
        const int cw = fm.horizontalAdvance(QLatin1Char(' '));
        // 247 is the title box's inner width at W = 400; a title that fits would not scroll and
        // the offsets below would mean nothing.
        QVERIFY(full > 247);
        // Offset = the title's width: the box starts with "   ***   " and then the title again.
        lcd->scroll = 2 * full;
        const QImage img = grab_image(*lcd);
        QCOMPARE(lcd->scroll, 2 * full);  // painting moves nothing
        // Three dark spaces, three stars, three dark spaces, then the title. The dark regions stop
        // a pixel short of their lit neighbours, so the edge of a star or letter is not counted as
        // lit space.
        QCOMPARE(count_near(img, QRect(145, 9, 3 * cw - 1, 18), GREEN, 120), 0);
        QVERIFY(count_near(img, QRect(145 + 3 * cw, 9, 3 * cw, 18), GREEN, 120) > 6);
        QCOMPARE(count_near(img, QRect(145 + 6 * cw + 1, 9, 3 * cw - 2, 18), GREEN, 120), 0);
        QVERIFY(count_near(img, QRect(145 + 9 * cw, 9, 2 * cw, 18), GREEN, 120) > 20);
        // One full loop later the picture is the same.
        const int lw = fm.horizontalAdvance(lcd->title + QStringLiteral("   ***   "));
        // Two scroll steps make one pixel, so a loop of lw pixels takes 2 * lw steps.
        lcd->scroll = 2 * full + 2 * lw;
        QCOMPARE(grab_image(*lcd), img);
    }

    void scrolling_title_moves_one_pixel_every_second_refresh() {
        lcd->title = QString(80, QLatin1Char('W'));
        const QRect box(145, 9, 247, 18);
        lcd->advance();
        QImage first = grab_image(*lcd).copy(box);  // scroll 0: offset 0
        lcd->advance();
        QImage second = grab_image(*lcd).copy(box);  // scroll 1: offset 0
        lcd->advance();
        QImage third = grab_image(*lcd).copy(box);  // scroll 2: offset 1
        QCOMPARE(first, second);
        QVERIFY(first != third);
        // Column 1 of the first picture must be column 0 of the third: the text has moved left by
        // exactly one pixel. The last column is left out, since new text enters there.
        QCOMPARE(first.copy(1, 0, box.width() - 1, box.height()),
                 third.copy(0, 0, box.width() - 1, box.height()));
        // Nothing of the title leaks outside its box.
        const QImage img = grab_image(*lcd);
        PIXEL_IS(img, 143, 18, BLACK);
        PIXEL_IS(img, 144, 18, BLACK);
        // The text area starts at 145 and is 247 wide, so 392 is the first column past it.
        QCOMPARE(count_near(img, QRect(392, 9, 1, 18), GREEN, 0), 0);
    }
};

QTEST_MAIN(LcdClassicTest)
#include "lcd_classic_test.moc"
