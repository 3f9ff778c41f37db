// Status lamp: state colours in both looks, painting, and repaints only on a change.
#include <QtTest>

#include "paint_count.hpp"
#include "pixels.hpp"
#include "skins/palette.hpp"
#include "widgets/led.hpp"

using vemra::test::blend;
using vemra::test::grab_image;
using vemra::test::near;
using vemra::test::PaintCounter;
using vemra::test::rgb_text;
using vemra::test::settle;
using vemra::widgets::Led;
namespace skins = vemra::skins;

namespace {

// Paints the lamp over a known colour. Passing DrawChildren without DrawWindowBackground keeps the
// widget's own background out, so pixels the lamp leaves alone still hold bg and can be checked
// exactly.
QImage on_background(Led& led, const QColor& bg) {
    QImage img(led.size(), QImage::Format_RGB32);
    img.fill(bg);
    led.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

}  // namespace

// The skin is global and outlasts a test, so every test here selects its own before creating a
// Led. Colours are checked through the color field, and the drawing through on_background().
class LedTest : public QObject {
    Q_OBJECT

  private slots:
    void classic_state_colours_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("on") << "on" << QColor(0, 230, 0);
        QTest::newRow("off") << "off" << QColor(220, 30, 30);
        QTest::newRow("air") << "air" << QColor(255, 160, 0);
        QTest::newRow("none") << "none" << QColor(70, 70, 70);
        // The empty state and "ON" share the grey of "none": an unlisted state falls back to it,
        // and matching is case-sensitive.
        QTest::newRow("empty") << "" << QColor(70, 70, 70);
        QTest::newRow("unlisted") << "ON" << QColor(70, 70, 70);
    }
    void classic_state_colours() {
        QFETCH(QString, state);
        QFETCH(QColor, colour);
        skins::use("classic");
        Led led;
        QCOMPARE(led.size(), QSize(10, 10));
        // A new lamp is a darker grey than "none" gives, so even the first set_state("none") is a
        // change. The repaint test below counts on that.
        QCOMPARE(led.color, QColor(60, 60, 60));
        led.set_state(state);
        QCOMPARE(led.color, colour);
        // An outlined 8-pixel dot: the colour at the centre, the black outline at its edge,
        // the widget's corners untouched.
        const QColor bg(200, 200, 255);
        const QImage img = on_background(led, bg);
        QVERIFY2(near(img.pixel(5, 5), colour, 0), qPrintable(rgb_text(img.pixel(5, 5))));
        QVERIFY2(near(img.pixel(3, 5), colour, 0), qPrintable(rgb_text(img.pixel(3, 5))));
        const auto sum = [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); };
        // The outline is smoothed, so its pixels are not pure black; a channel sum under 70 % of
        // the state colour's is enough. For "on" that means below 0.7 * 230 = 161. Bare background
        // sums to 655 and would fail, so a missing outline is caught too.
        for (QPoint edge : {QPoint(1, 5), QPoint(5, 1), QPoint(8, 5), QPoint(5, 8)})
            QVERIFY2(sum(img.pixel(edge)) < 0.7 * sum(colour.rgb()),
                     qPrintable(rgb_text(img.pixel(edge))));
        QVERIFY(near(img.pixel(0, 0), bg, 0));
        QVERIFY(near(img.pixel(9, 9), bg, 0));
        QVERIFY(near(img.pixel(9, 0), bg, 0));
    }

    // The rows hold role names instead of colours, because a role's colour is known only after the
    // test has selected the skin.
    void modern_state_colours_data() {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("role");
        for (const char* skin : {"graphite", "light"}) {
            QTest::addRow("%s on", skin) << skin << "on"
                                         << "ok";
            QTest::addRow("%s off", skin) << skin << "off"
                                          << "err";
            QTest::addRow("%s air", skin) << skin << "air"
                                          << "warn";
            QTest::addRow("%s none", skin) << skin << "none"
                                           << "led_off";
            // A state the lamp does not know must look the same as "none".
            QTest::addRow("%s other", skin) << skin << "bogus"
                                            << "led_off";
        }
    }
    void modern_state_colours() {
        QFETCH(QString, skin);
        QFETCH(QString, state);
        QFETCH(QString, role);
        skins::use(skin.toStdString());
        Led led;
        led.set_state(state);
        // Looked up after skins::use(), so it comes from the palette of this row's skin.
        const QColor want = skins::T.color(role.toStdString());
        QCOMPARE(led.color, want);
        // Halo at alpha 60 filling the widget, core of 6 px in the role's colour.
        const QColor bg(255, 255, 255);
        const QImage img = on_background(led, bg);
        QVERIFY2(near(img.pixel(5, 5), want, 0), qPrintable(rgb_text(img.pixel(5, 5))));
        // The 6 px core spans about 2 to 8 around the centre, so x = 3 is still inside it, while x
        // = 1 below shows the halo alone.
        QVERIFY2(near(img.pixel(3, 5), want, 1), qPrintable(rgb_text(img.pixel(3, 5))));
        // Over white, a channel that is 0 in the role's colour becomes (255 * 195 + 127) / 255 =
        // 195. The tolerance covers rounding and smoothing.
        QVERIFY2(near(img.pixel(1, 5), blend(bg, want, 60), 3),
                 qPrintable(rgb_text(img.pixel(1, 5))));
        QVERIFY2(near(img.pixel(5, 1), blend(bg, want, 60), 3),
                 qPrintable(rgb_text(img.pixel(5, 1))));
        // The halo is round and may just touch the corner pixel, hence a small tolerance instead
        // of an exact match.
        QVERIFY(near(img.pixel(0, 0), bg, 10));
    }

    // Guards against skipping work because the state's name is unchanged: set_state() has to look
    // the colour up again, or a lamp would keep the old skin's colour.
    void same_state_after_skin_switch_takes_new_colour() {
        skins::use("graphite");
        Led led;
        led.set_state("off");
        QCOMPARE(led.color, skins::T.color("err"));
        skins::use("classic");
        led.set_state("off");
        QCOMPARE(led.color, QColor(220, 30, 30));
    }

    void repaints_only_on_change() {
        skins::use("classic");
        QWidget window;
        // The window owns the lamp and deletes it, so there is no delete here.
        auto* led = new Led(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Delivers the paints that come with showing the window. The counter is installed after
        // this, so they are not counted.
        QCoreApplication::processEvents();
        PaintCounter counter;
        led->installEventFilter(&counter);
        led->set_state("none");  // (60, 60, 60) -> (70, 70, 70)
        settle();
        QCOMPARE(counter.paints, 1);
        // The state differs but its colour is the same grey, so no paint may follow: what counts
        // is the colour, not the name.
        led->set_state("bogus");  // same colour
        settle();
        QCOMPARE(counter.paints, 1);
        led->set_state("on");
        settle();
        // The count is cumulative: one paint for the first grey and one for "on". Repeating "on"
        // below must leave it at 2.
        QCOMPARE(counter.paints, 2);
        led->set_state("on");
        settle();
        QCOMPARE(counter.paints, 2);
    }
};

QTEST_MAIN(LedTest)
#include "led_test.moc"
