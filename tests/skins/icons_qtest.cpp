// Painted transport icons: shapes, colours and sizes.
#include <QApplication>
#include <QtTest>

#include "skins/icons.hpp"
#include "skins/palette.hpp"

using namespace vemra::skins;

namespace {

// The format is not premultiplied, so colour and coverage can be read separately.
QImage image_of(const QIcon& icon, int s) {
    return icon.pixmap(s, s).toImage().convertToFormat(QImage::Format_ARGB32);
}

bool blank(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).alpha() != 0) return false;
    return true;
}

// Fully inked: the glyph colour at (nearly) full coverage.
bool inked(const QImage& img, QPoint p, const QColor& c) {
    // 250 instead of 255 leaves room for rounding in the antialiasing. The mask drops the alpha
    // byte, so such a pixel still matches an opaque colour.
    const QColor got = img.pixelColor(p);
    return got.alpha() >= 250 && (got.rgb() & 0xffffff) == (c.rgb() & 0xffffff);
}

}  // namespace

// Icons are painted from the current palette when they are made, so these tests select a skin
// first and then call make_icon().
class IconsTest : public QObject {
    Q_OBJECT

  private slots:
    // No style sheet is reset, as these tests change nothing but the skin. The tests that compare
    // with CLASSIC without choosing a skin depend on this.
    void cleanup() { use("classic"); }

    void glyph_pixels_data() {
        // Each row lists points on the 16-pixel grid that must be inked and points that must be
        // fully transparent; the latter sit close to the edges and in the gaps of the shape.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<QPoint>>("filled");
        QTest::addColumn<QList<QPoint>>("empty");
        using P = QList<QPoint>;
        // The bare points at column 10 lie beyond the slanted edges, which tells the triangle from
        // a rectangle.
        QTest::addRow("play") << "play" << P{{5, 8}, {10, 8}, {5, 4}, {5, 11}}
                              << P{{3, 8}, {14, 8}, {10, 4}, {10, 12}};
        // Columns 7 and 8 are the gap between the two bars, and rows 2 and 13 bound them above and
        // below.
        QTest::addRow("pause") << "pause" << P{{4, 3}, {6, 12}, {9, 3}, {11, 12}}
                               << P{{3, 8}, {7, 8}, {8, 8}, {12, 8}, {5, 2}, {5, 13}};
        QTest::addRow("stop") << "stop" << P{{4, 4}, {8, 8}, {11, 11}}
                              << P{{3, 8}, {12, 8}, {8, 3}, {8, 12}, {2, 2}};
        // A bar at the left and a triangle that widens to the right; the bare point (5, 4) lies
        // between them.
        QTest::addRow("prev") << "prev" << P{{3, 3}, {4, 12}, {8, 8}, {12, 4}, {12, 11}}
                              << P{{2, 8}, {5, 4}, {14, 8}, {8, 2}};
        QTest::addRow("next") << "next" << P{{3, 4}, {3, 11}, {7, 8}, {11, 3}, {12, 12}}
                              << P{{2, 8}, {13, 8}, {10, 4}, {8, 2}};
        // A triangle pointing up above a flat bar, with row 10 as the gap between them.
        QTest::addRow("open") << "open" << P{{8, 6}, {4, 8}, {11, 8}, {3, 11}, {12, 12}}
                              << P{{8, 2}, {8, 10}, {2, 12}, {13, 12}, {8, 13}};
    }
    void glyph_pixels() {
        QFETCH(QString, kind);
        QFETCH(QList<QPoint>, filled);
        QFETCH(QList<QPoint>, empty);
        for (const char* skin : {"classic", "graphite", "light"}) {
            use(skin);
            // Made anew for each skin, after use(), because an existing icon would keep its old
            // colour.
            const QImage img = image_of(make_icon(kind), 16);
            QCOMPARE(img.size(), QSize(16, 16));
            for (QPoint p : filled)
                QVERIFY2(inked(img, p, T.color("icon")),
                         qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
            for (QPoint p : empty)
                QVERIFY2(img.pixelColor(p).alpha() == 0,
                         qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        }
    }

    void prev_and_next_are_mirror_images() {
        const QImage prev = image_of(make_icon(QStringLiteral("prev")), 16);
        const QImage next = image_of(make_icon(QStringLiteral("next")), 16);
        // x becomes 16 - x: pixel column c maps to column 15 - c (up to rounding of coverage).
        const QImage mirrored = prev.mirrored(true, false);
        // Coverage alone is compared, with a tolerance of 8 out of 255.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                QVERIFY(qAbs(mirrored.pixelColor(x, y).alpha() - next.pixelColor(x, y).alpha()) <=
                        8);
    }

    void unknown_kinds_give_a_blank_icon() {
        // Kinds are matched exactly: a capital letter or a trailing space is enough to make one
        // unknown.
        for (const char* kind : {"Play", "STOP", "", "record", "play "}) {
            const QIcon icon = make_icon(QString::fromUtf8(kind));
            // The result is a real icon with a transparent picture of the normal size, not a null
            // QIcon.
            QVERIFY(!icon.isNull());
            const QImage img = image_of(icon, 16);
            QCOMPARE(img.size(), QSize(16, 16));
            QVERIFY2(blank(img), kind);
        }
    }

    void given_colour_wins_and_empty_falls_back() {
        use("graphite");
        const QPoint inside(8, 8);
        QCOMPARE(image_of(make_icon(QStringLiteral("stop"), 16, QStringLiteral("#ff0000")), 16)
                     .pixelColor(inside),
                 QColor(255, 0, 0));
        QCOMPARE(image_of(make_icon(QStringLiteral("stop"), 16, QStringLiteral("red")), 16)
                     .pixelColor(inside),
                 QColor(255, 0, 0));
        // An empty string and an invalid QColor both count as no colour given, so the skin's icon
        // colour is used.
        QCOMPARE(image_of(make_icon(QStringLiteral("stop"), 16, QString()), 16).pixelColor(inside),
                 GRAPHITE.color("icon"));
        QCOMPARE(image_of(make_icon(QStringLiteral("stop"), 16, QColor()), 16).pixelColor(inside),
                 GRAPHITE.color("icon"));
        QCOMPARE(image_of(make_icon(QStringLiteral("stop"), 16, QColor(0, 0, 255)), 16)
                     .pixelColor(inside),
                 QColor(0, 0, 255));
    }

    void other_sizes_scale_the_shapes() {
        const QImage stop = image_of(make_icon(QStringLiteral("stop"), 32), 32);
        QCOMPARE(stop.size(), QSize(32, 32));
        // The margin stays at 4 pixels instead of doubling: the square covers 4 to 27 at size 32,
        // against 4 to 11 at size 16.
        QCOMPARE(stop.pixelColor(4, 4), CLASSIC.color("icon"));
        QCOMPARE(stop.pixelColor(27, 27), CLASSIC.color("icon"));
        QCOMPARE(stop.pixelColor(28, 28).alpha(), 0);
        // "open" keeps its rows; only its width follows the size.
        const QImage open = image_of(make_icon(QStringLiteral("open"), 32), 32);
        // The bar now reaches column 28, where at size 16 it ended at 12, while row 12 is still
        // inked and the rows from 14 on stay bare.
        QCOMPARE(open.pixelColor(28, 12), CLASSIC.color("icon"));
        QCOMPARE(open.pixelColor(16, 14).alpha(), 0);
        QCOMPARE(open.pixelColor(16, 15).alpha(), 0);
    }

    void odd_size_puts_the_apex_on_the_row_above_the_centre() {
        const int s = 15;
        const QImage play = image_of(make_icon(QStringLiteral("play"), s), s);
        QCOMPARE(play.size(), QSize(s, s));
        // Apex at row 7, not 7.5: more ink above the middle than below it near the tip.
        QVERIFY(play.pixelColor(10, 6).alpha() > play.pixelColor(10, 8).alpha() + 64);
        const QImage next = image_of(make_icon(QStringLiteral("next"), s), s);
        QVERIFY(next.pixelColor(8, 6).alpha() > next.pixelColor(8, 8).alpha() + 64);
        // The tip of "open" on column 7.
        const QImage open = image_of(make_icon(QStringLiteral("open"), s), s);
        // The same comparison turned on its side: columns 6 and 8 stand on either side of the tip.
        QVERIFY(open.pixelColor(6, 4).alpha() > open.pixelColor(8, 4).alpha() + 64);
    }

    void icon_keeps_its_colour_after_a_skin_switch() {
        use("graphite");
        // The colour is fixed at this moment, so whoever shows icons has to make them again after
        // a skin switch.
        const QIcon old = make_icon(QStringLiteral("play"));
        use("light");
        QCOMPARE(image_of(old, 16).pixelColor(6, 8), GRAPHITE.color("icon"));
        QCOMPARE(image_of(make_icon(QStringLiteral("play")), 16).pixelColor(6, 8),
                 LIGHT.color("icon"));
    }
};

// Provides the application object that QPixmap needs before the tests run.
QTEST_MAIN(IconsTest)
#include "icons_qtest.moc"
