// Level meters: the dB mapping and fall, classic rows and segments, modern boxes and bars.
#include <QtTest>
#include <cmath>
#include <limits>

#include "pixels.hpp"
#include "skins/palette.hpp"
#include "widgets/meter.hpp"

using vemra::test::grab_image;
using vemra::test::near;
using vemra::test::rgb_text;
using vemra::widgets::HMeter;
using vemra::widgets::Meter;
namespace skins = vemra::skins;

namespace {

// The classic look is drawn in these exact colours, so its tests compare with PIXEL_IS and allow
// no tolerance.
const QColor BLACK(0, 0, 0);
const QColor GREEN(0, 220, 0);
const QColor YELLOW(230, 220, 0);
const QColor RED(240, 40, 0);

// Exact comparison of whole QRgb values. It works because grab_image() returns RGB32, whose pixels
// read as fully opaque, just as QColor::rgb() does.
#define PIXEL_IS(img, x, y, colour)                              \
    QVERIFY2((img).pixel((x), (y)) == QColor(colour).rgb(),      \
             qPrintable(QStringLiteral("(%1,%2) is %3, want %4") \
                            .arg(x)                              \
                            .arg(y)                              \
                            .arg(rgb_text((img).pixel((x), (y))), rgb_text(QColor(colour)))))

#define NEAR(img, x, y, colour, tol)                             \
    QVERIFY2(near((img).pixel((x), (y)), (colour), (tol)),       \
             qPrintable(QStringLiteral("(%1,%2) is %3, want %4") \
                            .arg(x)                              \
                            .arg(y)                              \
                            .arg(rgb_text((img).pixel((x), (y))), rgb_text(colour))))

const double INF = std::numeric_limits<double>::infinity();

}  // namespace

// The meters keep their reading in v, from 0 to 1. Tests of the mapping and the fall go through
// set_level(); tests of the painting write v directly, so neither the dB scale nor the fall
// affects the picture.
class MeterTest : public QObject {
    Q_OBJECT

  private slots:
    // Just the thickness is fixed, the width of the vertical meter and the height of the
    // horizontal one. The tests below set the length themselves.
    void sizes() {
        Meter m;
        HMeter h;
        QCOMPARE(m.minimumWidth(), 6);
        QCOMPARE(m.maximumWidth(), 6);
        QCOMPARE(h.minimumHeight(), 8);
        QCOMPARE(h.maximumHeight(), 8);
        QCOMPARE(m.v, 0.0);
        QCOMPARE(h.v, 0.0);
    }

    // The scale runs from -48 dB to 0 dB: x = (20 * log10(level) + 48) / 48, held within 0 to 1.
    // Level 0.5 is -6.0206 dB, so 41.9794 / 48 = 0.874571.
    void level_mapping_data() {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("x");
        QTest::newRow("full") << 1.0 << 1.0;
        QTest::newRow("over") << 3.0 << 1.0;
        QTest::newRow("half") << 0.5 << 0.874571;
        QTest::newRow("-20 dB") << 0.1 << 0.583333;
        QTest::newRow("-24 dB") << 0.0630957 << 0.5;
        QTest::newRow("-40 dB") << 0.01 << 0.166667;
        QTest::newRow("-48 dB") << 0.00398107 << 0.0;
        QTest::newRow("below scale") << 0.001 << 0.0;
        QTest::newRow("floor") << 0.00001 << 0.0;
        QTest::newRow("silence") << 0.0 << 0.0;
        QTest::newRow("negative") << -0.7 << 0.0;
        // No finite reading can be derived from these inputs: NaN and minus infinity count as
        // silence, plus infinity as full scale.
        QTest::newRow("nan") << std::nan("") << 0.0;
        QTest::newRow("-inf") << -INF << 0.0;
        QTest::newRow("+inf") << INF << 1.0;
    }
    void level_mapping() {
        QFETCH(double, level);
        QFETCH(double, x);
        // New meters start at 0, so a single set_level() shows the mapped value itself and not a
        // step of the fall.
        Meter m;
        HMeter h;
        m.set_level(level);
        h.set_level(level);
        // The table is rounded to six decimals, hence the tolerance.
        QVERIFY2(std::abs(m.v - x) < 1e-5, qPrintable(QString::number(m.v, 'g', 10)));
        QCOMPARE(h.v, m.v);
    }

    void falls_by_003_and_rises_at_once() {
        Meter m;
        m.set_level(1.0);
        for (int call = 1; call <= 40; ++call) {
            m.set_level(0.0);
            // Call 33 leaves 1 - 0.99 = 0.01; call 34 would give -0.02 and is held at 0. The
            // checks below pin down both calls.
            const double want = std::max(0.0, 1.0 - 0.03 * call);
            // Repeated subtraction gathers rounding errors, so values on the way down are compared
            // loosely; the end has to be exactly 0.
            QVERIFY2(std::abs(m.v - want) < 1e-9, qPrintable(QString::number(call)));
            if (call == 33) QVERIFY(m.v > 0.0);
            if (call >= 34) QCOMPARE(m.v, 0.0);
        }
        m.set_level(1.0);
        // Ten steps bring the reading from 1.0 to 0.7, so the next level arrives in the middle of
        // a fall.
        for (int i = 0; i < 10; ++i) m.set_level(0.0);
        m.set_level(0.5);  // 0.8746 is above the falling 0.7
        QVERIFY(std::abs(m.v - 0.874571) < 1e-5);
    }

    void broken_levels_never_stick() {
        // A NaN stored in v would spoil every later reading, since arithmetic with it gives NaN
        // again. The meter must come back to 0 after each of these inputs.
        for (double bad : {std::nan(""), -1.0, -INF, INF}) {
            Meter m;
            m.set_level(0.5);
            m.set_level(bad);
            // Infinity sets the meter to full, the longest way down at 34 steps; 40 calls are
            // enough for every case.
            for (int i = 0; i < 40; ++i) m.set_level(0.0);
            // A plain comparison also catches NaN, which is not equal to 0.
            QVERIFY2(m.v == 0.0, qPrintable(QString::number(bad)));
            HMeter h;
            h.set_level(bad);
            for (int i = 0; i < 40; ++i) h.set_level(0.0);
            QCOMPARE(h.v, 0.0);
        }
    }

    void classic_vertical_rows() {
        skins::use("classic");
        Meter m;
        m.setFixedHeight(70);
        m.set_level(1.0);
        const QImage img = grab_image(m);
        QCOMPARE(img.size(), QSize(6, 70));
        for (int row = 0; row < 70; ++row) {
            // Image rows count from the top, the meter from the bottom: row 68 is y = 2, the
            // lowest lit row.
            const int y = 70 - row;
            QColor want = BLACK;
            // Every second row is lit, from y = 2 to 68. The colour goes by y / 70: 40 is 0.57 and
            // green, 42 is 0.6 and yellow, 58 is 0.83 and yellow, 60 is 0.86 and red. Row y = 70
            // stays dark even at full level.
            if (y % 2 == 0 && y >= 2 && y < 70) want = y <= 40 ? GREEN : y <= 58 ? YELLOW : RED;
            PIXEL_IS(img, 0, row, want);
            PIXEL_IS(img, 5, row, want);
        }
    }

    void classic_vertical_low_levels() {
        skins::use("classic");
        Meter m;
        m.setFixedHeight(70);
        // Written to v directly, because set_level() would pass the value through the dB scale.
        m.v = 2.9 / 70;  // integer part 2: nothing lit
        QImage img = grab_image(m);
        for (int row = 0; row < 70; ++row) PIXEL_IS(img, 3, row, BLACK);
        m.v = 3.0 / 70;  // the first row lights at h = 3
        img = grab_image(m);
        PIXEL_IS(img, 3, 68, GREEN);
        PIXEL_IS(img, 3, 69, BLACK);
        PIXEL_IS(img, 3, 66, BLACK);
        // Exact band boundaries on an 80 px meter: y/H = 0.6 yellow, 0.85 red.
        m.setFixedHeight(80);
        // At 70 px the red limit is 59.5, between two rows. At 80 px both limits fall on lit rows,
        // 0.6 * 80 = 48 and 0.85 * 80 = 68, which shows that a limit belongs to the upper colour.
        m.v = 1.0;
        img = grab_image(m);
        PIXEL_IS(img, 2, 80 - 46, GREEN);
        PIXEL_IS(img, 2, 80 - 48, YELLOW);
        PIXEL_IS(img, 2, 80 - 66, YELLOW);
        PIXEL_IS(img, 2, 80 - 68, RED);
    }

    void classic_horizontal_segments() {
        skins::use("classic");
        HMeter h;
        h.resize(60, 8);
        h.v = 1.0;
        const QImage img = grab_image(h);
        for (int x = 0; x < 60; ++x) {
            const bool lit = x % 3 != 2;
            // The colour is chosen by the segment's left edge, so both lit columns agree: x = 37
            // belongs to the segment at 36, and 36 / 60 = 0.6 makes it yellow.
            const int seg = x - x % 3;
            const double f = seg / 60.0;
            const QColor want = !lit ? BLACK : f < 0.6 ? GREEN : f < 0.85 ? YELLOW : RED;
            // The top and bottom rows stay black as a margin around the segments.
            PIXEL_IS(img, x, 0, BLACK);
            for (int y = 1; y <= 6; ++y) PIXEL_IS(img, x, y, want);
            PIXEL_IS(img, x, 7, BLACK);
        }
        // Exact boundaries: x = 36 is 0.6, x = 51 is 0.85.
        PIXEL_IS(img, 33, 3, GREEN);
        PIXEL_IS(img, 36, 3, YELLOW);
        PIXEL_IS(img, 48, 3, YELLOW);
        PIXEL_IS(img, 51, 3, RED);
    }

    void classic_horizontal_partial() {
        skins::use("classic");
        HMeter h;
        h.resize(60, 8);
        // A segment is lit when its start lies below w and is then drawn in full, not cut off at
        // w.
        h.v = 1.0 / 60;  // w = 1: the first segment lights whole
        QImage img = grab_image(h);
        PIXEL_IS(img, 0, 3, GREEN);
        PIXEL_IS(img, 1, 3, GREEN);
        PIXEL_IS(img, 3, 3, BLACK);
        h.v = 0.5;  // w = 30: segments 0..27
        img = grab_image(h);
        PIXEL_IS(img, 28, 3, GREEN);
        PIXEL_IS(img, 30, 3, BLACK);
        h.v = 0.0;
        img = grab_image(h);
        PIXEL_IS(img, 0, 3, BLACK);
    }

    // Local rows, not global ones as in the display test, because the other tests in this class
    // choose classic themselves or need no skin.
    void modern_meters_data() {
        QTest::addColumn<QString>("skin");
        QTest::newRow("graphite") << "graphite";
        QTest::newRow("light") << "light";
    }
    void modern_meters() {
        QFETCH(QString, skin);
        skins::use(skin.toStdString());
        const QColor bg = skins::T.color("meter_bg");
        const QColor ok = skins::T.color("ok");
        const QColor err = skins::T.color("err");

        Meter m;
        m.setFixedHeight(70);
        QImage img = grab_image(m);
        // The empty meter serves as the reference for levels too small to draw a bar.
        const QImage box_only = img;
        NEAR(img, 3, 35, bg, 0);
        NEAR(img, 3, 68, bg, 0);
        m.v = 0.9 / 70;  // below 1 px: box only
        // Comparing whole pictures shows that not a single pixel of a bar was drawn.
        QCOMPARE(grab_image(m), box_only);
        m.v = 1.1 / 70;
        QVERIFY(grab_image(m) != box_only);
        m.v = 1.0;
        img = grab_image(m);
        NEAR(img, 3, 60, ok, 0);  // bottom 60 % are plain ok
        NEAR(img, 3, 35, ok, 0);
        // The topmost rows lie just short of the gradient's end, so the colour is near err but not
        // equal to it.
        NEAR(img, 3, 1, err, 30);  // top end nearly err
        // The bar fills the lower 35 of 70 rows: row 50 is inside it and row 20 above it.
        m.v = 0.5;
        img = grab_image(m);
        NEAR(img, 3, 20, bg, 0);
        NEAR(img, 3, 50, ok, 0);

        HMeter h;
        // At 100 px wide, v in percent is the bar's length in pixels.
        h.resize(100, 8);
        img = grab_image(h);
        const QImage hbox_only = img;
        NEAR(img, 50, 4, bg, 0);
        // The horizontal bar appears from 2 px on, while the vertical one above already shows at
        // 1.1 px.
        h.v = 0.019;  // 1.9 px: box only
        QCOMPARE(grab_image(h), hbox_only);
        h.v = 0.021;
        QVERIFY(grab_image(h) != hbox_only);
        h.v = 1.0;
        img = grab_image(h);
        NEAR(img, 30, 4, ok, 0);
        NEAR(img, 98, 4, err, 30);
        // The gradient spans the widget: at 70 % it is between ok and warn, whatever the bar.
        const QColor at70 = img.pixel(70, 4);
        // The bar now ends at 75, so x = 70 is still covered and x = 90 is not. A gradient
        // stretched to the bar would turn x = 70 almost to err, and the comparison would fail.
        h.v = 0.75;
        img = grab_image(h);
        QCOMPARE(img.pixel(70, 4), at70.rgb());
        NEAR(img, 90, 4, bg, 0);
    }
};

QTEST_MAIN(MeterTest)
#include "meter_test.moc"
