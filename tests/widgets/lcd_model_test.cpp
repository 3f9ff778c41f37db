// Display model: fields, fmt_time, spectrum decay and peaks, the time click, skin height.
#include <QMouseEvent>
#include <QtTest>
#include <cmath>
#include <limits>
#include <vector>

#include "skins/palette.hpp"
#include "skins/skin_aware.hpp"
#include "widgets/lcd.hpp"
#include "widgets/time_format.hpp"

using vemra::widgets::fmt_time;
using vemra::widgets::Lcd;

namespace {

// Records presses that reach it, to prove the display keeps its own.
class PressSink : public QWidget {
  public:
    int presses = 0;

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        ++presses;
        e->accept();
    }
};

// Delivers the event before returning, with no event loop needed. Qt offers a mouse press that w
// does not accept to the parent widget, which is how PressSink notices one that got through.
void press(QWidget& w, QPointF pos, QEvent::Type type = QEvent::MouseButtonPress,
           Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent e(type, pos, w.mapToGlobal(pos), button, button, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// One equal value for each band, as set_spectrum takes them.
std::vector<double> all(double v) {
    return std::vector<double>(Lcd::BANDS, v);
}

}  // namespace

// Drives the display through its fields and methods and reads the results back from fields,
// without looking at pixels. The selected skin outlives a single test, and some tests leave
// another one active, so init selects the classic skin again each time.
class LcdModelTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { vemra::skins::use("classic"); }

    void initial_fields() {
        Lcd lcd;
        QCOMPARE(lcd.time_text, QStringLiteral("00:00"));
        QCOMPARE(lcd.state, QStringLiteral("stop"));
        QCOMPARE(lcd.title, QStringLiteral("Vemra Рамо — перетащите MP3 в окно"));
        QVERIFY(lcd.info.isEmpty());
        QVERIFY(lcd.air.isEmpty());
        for (int i = 0; i < Lcd::BANDS; ++i) {
            QCOMPARE(lcd.bars[i], 0.0);
            QCOMPARE(lcd.peaks[i], 0.0);
        }
        QCOMPARE(lcd.scroll, 0);
        QCOMPARE(lcd.show_remaining, false);
        QCOMPARE(lcd._tick, 0);
        // The height comes from the skin at construction; nothing has resized the widget.
        QCOMPARE(lcd.height(), 96);
    }

    void fmt_time_table_data() {
        QTest::addColumn<double>("sec");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00";
        QTest::newRow("truncates") << 59.9 << "00:59";
        QTest::newRow("minute") << 61.0 << "01:01";
        QTest::newRow("hour less one") << 3599.0 << "59:59";
        // Minutes run on past 59, as there is no hours field.
        QTest::newRow("hour not wrapped") << 3600.0 << "60:00";
        QTest::newRow("75 min") << 4500.0 << "75:00";
        QTest::newRow("three digits") << 6000.0 << "100:00";
        QTest::newRow("negative") << -5.0 << "00:00";
        QTest::newRow("small negative") << -0.5 << "00:00";
        // Neither NaN nor an infinity can be converted to a whole number, so all three show as
        // zero.
        QTest::newRow("nan") << std::nan("") << "00:00";
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << "00:00";
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << "00:00";
        // 1e12 seconds are 16666666666 whole minutes with 40 seconds left over.
        QTest::newRow("1e12") << 1e12 << "16666666666:40";
        // Held at the largest whole count instead of overflowing the conversion.
        QTest::newRow("huge") << 1e300 << "153722867280912930:07";
        // The largest signed 64-bit count, 9223372036854775807 seconds, is 153722867280912930
        // minutes and 7 seconds.
        QTest::newRow("max double")
            << std::numeric_limits<double>::max() << "153722867280912930:07";
    }
    void fmt_time_table() {
        QFETCH(double, sec);
        QFETCH(QString, text);
        QCOMPARE(fmt_time(sec), text);
    }

    // In silence a bar shrinks by the factor 0.78 per call, while its peak falls by a fixed 0.02.
    // The peak is therefore slower at first and reaches zero after 50 calls, by when the bar is
    // down to about 4e-6; from then on the peak rests on the bar.
    void full_band_then_silence_decays_and_peak_meets_bar() {
        Lcd lcd;
        lcd.set_spectrum(all(1.0));
        QCOMPARE(lcd.bars[0], 1.0);
        QCOMPARE(lcd.peaks[0], 1.0);
        const std::vector<double> bars_expected = {0.78, 0.6084, 0.474552};
        for (int call = 1; call <= 60; ++call) {
            lcd.set_spectrum(all(0.0));
            if (call <= 3) QVERIFY(qFuzzyCompare(lcd.bars[5], bars_expected[call - 1]));
            QVERIFY2(lcd.peaks[5] >= lcd.bars[5], "peak below its bar");
            // Repeated subtraction of 0.02 gathers rounding errors, hence the small tolerance.
            if (call < 50)
                QVERIFY2(std::abs(lcd.peaks[5] - (1.0 - 0.02 * call)) < 1e-9,
                         qPrintable(QString::number(call)));
            // Exact equality is right here, because the peak takes over the bar's own value.
            if (call >= 50)
                QVERIFY2(lcd.peaks[5] == lcd.bars[5], qPrintable(QString::number(call)));
        }
        QVERIFY(lcd.bars[5] < 1e-5);
    }

    void rising_value_lifts_bar_and_peak_at_once() {
        Lcd lcd;
        lcd.set_spectrum(all(0.3));
        std::vector<double> v = all(0.0);
        v[2] = 0.9;
        lcd.set_spectrum(v);
        QCOMPARE(lcd.bars[2], 0.9);
        QCOMPARE(lcd.peaks[2], 0.9);
        // Band 3 fell silent: its bar decays to 0.3 * 0.78 = 0.234 and its peak drops to 0.3 -
        // 0.02 = 0.28.
        QVERIFY(qFuzzyCompare(lcd.bars[3], 0.3 * 0.78));
        QVERIFY(qFuzzyCompare(lcd.peaks[3], 0.28));
        // A smaller value above the decayed bar replaces it.
        v[3] = 0.25;
        lcd.set_spectrum(v);
        // The old bar would have decayed to 0.234 * 0.78, about 0.183, so the new 0.25 wins. The
        // peak falls to 0.26 and is still above the bar.
        QCOMPARE(lcd.bars[3], 0.25);
        QVERIFY(qFuzzyCompare(lcd.peaks[3], 0.26));
    }

    // A NaN or infinity stored in a bar would survive every multiplication by 0.78 and never fade.
    // NaN and minus infinity therefore enter as 0, plus infinity as a full 1.
    void broken_values_never_stick() {
        Lcd lcd;
        std::vector<double> v = all(0.5);
        v[0] = std::nan("");
        v[1] = std::numeric_limits<double>::infinity();
        v[2] = -std::numeric_limits<double>::infinity();
        lcd.set_spectrum(v);
        QCOMPARE(lcd.bars[0], 0.0);
        QCOMPARE(lcd.bars[1], 1.0);
        QCOMPARE(lcd.bars[2], 0.0);
        // 60 calls outlast even the full peak of band 1, which needs 50 to come down.
        for (int i = 0; i < 60; ++i) lcd.set_spectrum(all(0.0));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(std::isfinite(lcd.bars[i]) && lcd.bars[i] < 1e-5);
            QVERIFY(std::isfinite(lcd.peaks[i]) && lcd.peaks[i] < 1e-5);
        }
    }

    void short_spectrum_reads_missing_bands_as_silence() {
        Lcd lcd;
        lcd.set_spectrum(all(1.0));
        const std::vector<double> few = {1.0, 1.0};
        lcd.set_spectrum(few);
        QCOMPARE(lcd.bars[1], 1.0);
        QVERIFY(qFuzzyCompare(lcd.bars[2], 0.78));
        QVERIFY(qFuzzyCompare(lcd.bars[23], 0.78));
        // An empty spectrum is silence in every band, so band 0 now starts to decay as well.
        lcd.set_spectrum({});
        QVERIFY(qFuzzyCompare(lcd.bars[0], 0.78));
    }

    void click_left_of_130_toggles_remaining() {
        PressSink parent;
        // Owned by parent, which deletes it at the end of the test.
        auto* lcd = new Lcd(&parent);
        lcd->resize(400, 96);
        // The limit is exclusive: 129.5 toggles, 130.0 does not. The button and the height of the
        // click make no difference, as the right click at y = 90 shows.
        press(*lcd, {129.5, 40});
        QCOMPARE(lcd->show_remaining, true);
        press(*lcd, {130.0, 40});
        QCOMPARE(lcd->show_remaining, true);
        press(*lcd, {300.0, 10}, QEvent::MouseButtonPress, Qt::RightButton);
        QCOMPARE(lcd->show_remaining, true);
        press(*lcd, {0.0, 90}, QEvent::MouseButtonPress, Qt::RightButton);
        QCOMPARE(lcd->show_remaining, false);
        // Presses right of the limit change nothing, yet they too stop at the display.
        QCOMPARE(parent.presses, 0);
    }

    void double_click_toggles_twice() {
        Lcd lcd;
        lcd.resize(400, 96);
        press(lcd, {20, 20});
        // Qt reports the second press of a double click as a MouseButtonDblClick event, not as
        // another press. It has to toggle as well, or a quick pair of clicks would count as one.
        press(lcd, {20, 20}, QEvent::MouseButtonDblClick);
        QCOMPARE(lcd.show_remaining, false);
        press(lcd, {20, 20});
        QCOMPARE(lcd.show_remaining, true);
    }

    void each_refresh_counts_once_and_paints_count_nothing() {
        Lcd lcd;
        lcd.resize(400, 96);
        lcd.advance();
        QCOMPARE(lcd._tick, 1);
        // grab() paints at once. A repaint can come at any time, so counting there would upset the
        // blinking and scrolling that depend on _tick.
        lcd.grab();
        lcd.grab();
        QCOMPARE(lcd._tick, 1);
        vemra::skins::use("graphite");
        lcd.advance();
        lcd.grab();
        lcd.advance();
        QCOMPARE(lcd._tick, 3);
    }

    void height_follows_skin() {
        Lcd lcd;
        vemra::skins::use("graphite");
        // Selecting a skin does not touch existing widgets; the height follows when skin_changed
        // is called.
        QCOMPARE(lcd.height(), 96);
        lcd.skin_changed();
        QCOMPARE(lcd.height(), 100);
        vemra::skins::use("classic");
        // Here the display is reached by the general notification and not by a direct call, and
        // goes back from 100 to 96.
        QVERIFY(vemra::skins::notify_skin_changed() >= 1);
        QCOMPARE(lcd.height(), 96);
        vemra::skins::use("light");
        Lcd fresh;
        QCOMPARE(fresh.height(), 100);
    }

    void blink_phases() {
        Lcd lcd;
        lcd.state = QStringLiteral("pause");
        // True means that the time is hidden: tick / 15 in whole numbers is odd, as for 15, 29
        // (both 1) and 45 (3), but not for 14 (0) or 30 (2).
        const std::vector<std::pair<int, bool>> pause = {{1, false}, {14, false}, {15, true},
                                                         {29, true}, {30, false}, {45, true}};
        for (auto [tick, on] : pause) {
            lcd._tick = tick;
            QVERIFY2(lcd.pause_blink() == on, qPrintable(QString::number(tick)));
        }
        lcd.state = QStringLiteral("play");
        lcd._tick = 15;
        QVERIFY(!lcd.pause_blink());
        // Bright while tick / 8 in whole numbers is even. The phase follows the tick even though
        // no announcement is set.
        const std::vector<std::pair<int, bool>> air = {
            {0, true}, {7, true}, {8, false}, {15, false}, {16, true}};
        for (auto [tick, bright] : air) {
            lcd._tick = tick;
            QVERIFY2(lcd.air_bright() == bright, qPrintable(QString::number(tick)));
        }
    }
};

QTEST_MAIN(LcdModelTest)
#include "lcd_model_test.moc"
