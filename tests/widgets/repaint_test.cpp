// What the display and the meters repaint, counted in paint events: nothing while their face
// stands still, once for a change, and the blinks and the title scroll timed by the refresh
// (advance), not by the paints.
#include <QScreen>
#include <QtTest>
#include <vector>

#include "paint_count.hpp"
#include "pixels.hpp"
#include "skins/palette.hpp"
#include "tests/support/skin_rows.hpp"
#include "widgets/lcd.hpp"
#include "widgets/meter.hpp"

using vemra::test::grab_image;
using vemra::test::PaintCounter;
using vemra::test::settle;
using vemra::test::skin_rows;
using vemra::widgets::HMeter;
using vemra::widgets::Lcd;
using vemra::widgets::Meter;
namespace skins = vemra::skins;

namespace {

const std::vector<double> SILENCE(Lcd::BANDS, 0.0);

// A widget shown in a window of its own, its first paints delivered, then counted.
template <class W>
struct Shown {
    QWidget window;
    W* w;
    PaintCounter counter;
    explicit Shown(QSize size) : w(new W(&window)) {
        w->resize(size);
        window.resize(size);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) qWarning("window not exposed");
        settle();
        w->installEventFilter(&counter);
    }
};

// As wide as in the window, where the first title fits its box.
struct ShownLcd : Shown<Lcd> {
    ShownLcd() : Shown<Lcd>(QSize(540, 100)) {}
    // One refresh of a window at rest: the fields rewritten with what they hold.
    void tick() {
        w->time_text = QString(w->time_text);
        w->state = QString(w->state);
        w->air = QString(w->air);
        w->set_spectrum(SILENCE);
        w->advance();
        settle();
    }
    // What the screen shows of the display, as left by the paints so far; takes no paint.
    QImage on_screen() const {
        return window.screen()
            ->grabWindow(window.winId(), 0, 0, w->width(), w->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // A grab paints too; it is left out of the count.
    QImage shot(const QRect& box) {
        w->removeEventFilter(&counter);
        QImage img = grab_image(*w).copy(box);
        w->installEventFilter(&counter);
        return img;
    }
    // The ticks (values of _tick) after which a paint came, over n refreshes.
    std::vector<qint64> painted_ticks(int n) {
        std::vector<qint64> at;
        for (int i = 0; i < n; ++i) {
            const int before = counter.paints;
            tick();
            if (counter.paints != before) at.push_back(w->_tick);
        }
        return at;
    }
};

}  // namespace

class RepaintTest : public QObject {
    Q_OBJECT

  private slots:
    void display_at_rest_paints_nothing_data() { skin_rows(); }
    void display_at_rest_paints_nothing() {
        QFETCH(QString, skin);
        skins::use(skin.toStdString());
        ShownLcd s;
        for (int i = 0; i < 90; ++i) s.tick();
        QCOMPARE(s.counter.paints, 0);
        QCOMPARE(s.w->_tick, 90);
        // A paint that Qt asks for (an expose) advances nothing.
        s.w->grab();
        s.w->repaint();
        QCOMPARE(s.w->_tick, 90);
    }

    void blinks_repaint_at_their_edges_data() {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("air");
        QTest::addColumn<std::vector<qint64>>("edges");
        // The pause blink turns every 15 refreshes, the on-air blink every 8.
        const std::vector<qint64> pause = {15, 30, 45, 60};
        const std::vector<qint64> air = {8, 16, 24, 32, 40, 48, 56};
        const std::vector<qint64> both = {8, 15, 16, 24, 30, 32, 40, 45, 48, 56, 60};
        for (const char* skin : {"classic", "graphite"}) {
            QTest::addRow("%s pause", skin) << skin << "pause"
                                            << "" << pause;
            QTest::addRow("%s on air", skin) << skin << "play"
                                             << "все колонки" << air;
            QTest::addRow("%s both", skin) << skin << "pause"
                                           << "все колонки" << both;
            QTest::addRow("%s stopped", skin) << skin << "stop"
                                              << "" << std::vector<qint64>{};
        }
    }
    void blinks_repaint_at_their_edges() {
        QFETCH(QString, skin);
        QFETCH(QString, state);
        QFETCH(QString, air);
        QFETCH(std::vector<qint64>, edges);
        skins::use(skin.toStdString());
        ShownLcd s;
        s.w->state = state;
        s.w->air = air;
        s.w->advance();  // the change itself: tick 1
        settle();
        s.counter.paints = 0;
        QCOMPARE(s.painted_ticks(59), edges);
    }

    void pause_blink_follows_the_refresh() {
        skins::use("classic");
        ShownLcd s;
        s.w->state = QStringLiteral("pause");
        s.w->time_text = QStringLiteral("12:34");
        const QRect box(26, 2, 110, 40);
        const QColor green(0, 232, 0);
        for (int i = 0; i < 14; ++i) s.tick();
        QVERIFY(vemra::test::count_near(grab_image(*s.w), box, green, 0) > 50);
        s.tick();  // refresh 15: only the ghost digits
        QCOMPARE(vemra::test::count_near(grab_image(*s.w), box, green, 0), 0);
        // Paints in between change nothing of the timing.
        for (int i = 0; i < 5; ++i) s.w->grab();
        for (int i = 0; i < 14; ++i) s.tick();
        QCOMPARE(vemra::test::count_near(grab_image(*s.w), box, green, 0), 0);
        s.tick();  // refresh 30: shown again
        QVERIFY(vemra::test::count_near(grab_image(*s.w), box, green, 0) > 50);
    }

    void title_scrolls_half_a_pixel_per_refresh_data() {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QRect>("box");
        QTest::newRow("classic") << "classic" << QRect(145, 9, 387, 18);
        QTest::newRow("graphite") << "graphite" << QRect(145, 10, 381, 22);
    }
    void title_scrolls_half_a_pixel_per_refresh() {
        QFETCH(QString, skin);
        QFETCH(QRect, box);
        skins::use(skin.toStdString());
        ShownLcd s;
        s.w->title = QString(80, QLatin1Char('W'));
        s.w->scroll = 0;
        std::vector<QImage> shots;
        std::vector<int> paints;
        for (int i = 0; i < 6; ++i) {
            s.tick();
            paints.push_back(s.counter.paints);
            shots.push_back(s.shot(box));
        }
        // Offsets 0, 0, 1, 1, 2, 2: a new picture at refreshes 1, 3 and 5 only.
        QCOMPARE(paints, (std::vector<int>{1, 1, 2, 2, 3, 3}));
        const QSize cut(box.width() - 1, box.height());
        for (int k : {0, 2, 4}) QCOMPARE(shots[k], shots[k + 1]);
        for (int k : {1, 3}) {
            QVERIFY(shots[k] != shots[k + 1]);
            QCOMPARE(shots[k].copy(QRect(QPoint(1, 0), cut)),
                     shots[k + 1].copy(QRect(QPoint(0, 0), cut)));
        }
        // The grabs painted too, and none of them moved the title.
        QCOMPARE(s.w->scroll, 5);
        // A new title, as the window sets it, starts again at offset 0.
        s.w->title = QString(80, QLatin1Char('W'));
        s.w->scroll = 0;
        s.tick();
        QCOMPARE(s.shot(box), shots[0]);
        s.tick();
        QCOMPARE(s.shot(box), shots[0]);
        s.tick();
        QCOMPARE(s.shot(box), shots[2]);
    }

    void a_title_that_fits_stands_still() {
        skins::use("classic");
        ShownLcd s;
        s.w->title = QStringLiteral("Короткий");
        s.tick();
        QCOMPARE(s.counter.paints, 1);
        for (int i = 0; i < 30; ++i) s.tick();
        QCOMPARE(s.counter.paints, 1);
        QCOMPARE(s.w->scroll, 0);
    }

    void each_change_repaints_once_data() {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("field");
        for (const char* skin : {"classic", "graphite"})
            for (const char* field : {"time", "state", "title", "info", "air", "size"})
                QTest::addRow("%s %s", skin, field) << skin << field;
    }
    void each_change_repaints_once() {
        QFETCH(QString, skin);
        QFETCH(QString, field);
        skins::use(skin.toStdString());
        ShownLcd s;
        if (field == "time") s.w->time_text = QStringLiteral("00:01");
        if (field == "state") s.w->state = QStringLiteral("play");
        if (field == "title") s.w->title = QStringLiteral("1. Песня (03:00)");
        if (field == "info") s.w->info = QStringLiteral("128 кбит/с  44 кГц");
        if (field == "air") s.w->air = QStringLiteral("колонки 2");
        if (field == "size") s.window.resize(560, 100), s.w->resize(560, 100);
        s.tick();
        QCOMPARE(s.counter.paints, 1);
        // Held for less than one blink phase: nothing more to paint.
        for (int i = 0; i < 6; ++i) s.tick();
        QCOMPARE(s.counter.paints, 1);
    }

    void spectrum_repaints_while_it_falls_data() { skin_rows(); }
    void spectrum_repaints_while_it_falls() {
        QFETCH(QString, skin);
        skins::use(skin.toStdString());
        ShownLcd s;
        s.w->set_spectrum(std::vector<double>(Lcd::BANDS, 1.0));
        s.w->advance();
        settle();
        QCOMPARE(s.counter.paints, 1);
        // The peak marks need about 50 refreshes to come down; each step that moves a bar or
        // a mark is painted, then the face stands still.
        for (int i = 0; i < 60; ++i) s.tick();
        QVERIFY2(s.counter.paints > 30, qPrintable(QString::number(s.counter.paints)));
        const int fallen = s.counter.paints;
        for (int i = 0; i < 30; ++i) s.tick();
        QCOMPARE(s.counter.paints, fallen);
    }

    void playback_repaints_only_the_time_and_spectrum_column_data() { skin_rows(); }
    void playback_repaints_only_the_time_and_spectrum_column() {
        QFETCH(QString, skin);
        skins::use(skin.toStdString());
        ShownLcd s;
        s.w->state = QStringLiteral("play");
        s.w->title = QStringLiteral("1. Песня (03:00)");
        s.w->advance();
        settle();
        s.counter.paints = 0;
        s.counter.painted = QRegion();
        std::vector<double> v(Lcd::BANDS, 0.0);
        for (int i = 0; i < 40; ++i) {
            for (int b = 0; b < Lcd::BANDS; ++b) v[b] = ((i * 7 + b * 13) % 17) / 16.0;
            s.w->time_text = QStringLiteral("00:%1").arg(i / 30, 2, 10, QLatin1Char('0'));
            s.w->set_spectrum(v);
            s.w->advance();
            settle();
        }
        QCOMPARE(s.counter.paints, 40);
        const int h = s.w->height();
        QCOMPARE(s.counter.painted.boundingRect(), QRect(0, 0, 141, h));
        // A new info line repaints the right column, and only it.
        s.counter.painted = QRegion();
        s.w->info = QStringLiteral("128 кбит/с  44 кГц");
        s.w->advance();
        settle();
        QCOMPARE(s.counter.painted.boundingRect(), QRect(141, 0, 540 - 141, h));
    }

    void partial_repaints_add_up_to_the_whole_face_data() { skin_rows(); }
    void partial_repaints_add_up_to_the_whole_face() {
        QFETCH(QString, skin);
        skins::use(skin.toStdString());
        ShownLcd s;
        std::vector<double> v(Lcd::BANDS, 0.0);
        for (int i = 0; i < 70; ++i) {
            for (int b = 0; b < Lcd::BANDS; ++b) v[b] = i < 30 ? ((i * 5 + b * 11) % 13) / 12.0 : 0;
            s.w->set_spectrum(v);
            s.w->state = i < 20 ? QStringLiteral("play") : QStringLiteral("pause");
            s.w->time_text = QStringLiteral("00:%1").arg(i / 10, 2, 10, QLatin1Char('0'));
            if (i == 10) s.w->title = QString(60, QLatin1Char('W'));
            if (i == 25) s.w->air = QStringLiteral("колонки 1, 3: динь-дон");
            if (i == 40) s.w->info = QStringLiteral("LIVE  128 кбит/с  MP3");
            s.w->advance();
            settle();
            if (i % 7 != 6) continue;
            // What the screen shows after the partial repaints against one whole paint.
            QCOMPARE(s.on_screen(), grab_image(*s.w));
        }
    }

    void an_expose_of_a_corner_leaves_the_rest_to_the_next_refresh_data() { skin_rows(); }
    void an_expose_of_a_corner_leaves_the_rest_to_the_next_refresh() {
        QFETCH(QString, skin);
        skins::use(skin.toStdString());
        ShownLcd s;
        // Written outside the refresh, as when a file starts, then part of the face exposed.
        s.w->title = QStringLiteral("2. Другая песня (04:10)");
        s.w->info = QStringLiteral("192 кбит/с  48 кГц");
        s.w->time_text = QStringLiteral("00:07");
        s.w->repaint(QRect(0, 0, 20, 20));
        s.w->repaint(QRect(300, 0, 20, 20));
        s.tick();
        QCOMPARE(s.on_screen(), grab_image(*s.w));
    }

    void meters_at_rest_paint_nothing_data() {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<bool>("vertical");
        for (const char* skin : {"classic", "graphite"}) {
            QTest::addRow("%s vertical", skin) << skin << true;
            QTest::addRow("%s horizontal", skin) << skin << false;
        }
    }
    void meters_at_rest_paint_nothing() {
        QFETCH(QString, skin);
        QFETCH(bool, vertical);
        skins::use(skin.toStdString());
        Shown<Meter> vm(QSize(6, 70));
        Shown<HMeter> hm(QSize(200, 8));
        PaintCounter& counter = vertical ? vm.counter : hm.counter;
        auto level = [&](double a) {
            if (vertical)
                vm.w->set_level(a);
            else
                hm.w->set_level(a);
            settle();
        };
        for (int i = 0; i < 60; ++i) level(0.0);
        QCOMPARE(counter.paints, 0);
        // A rise shows at once; each fall step that lights less is painted, then nothing.
        level(1.0);
        QCOMPARE(counter.paints, 1);
        for (int i = 0; i < 34; ++i) level(0.0);
        const int fallen = counter.paints;
        QVERIFY2(fallen > 20 && fallen <= 35, qPrintable(QString::number(fallen)));
        for (int i = 0; i < 30; ++i) level(0.0);
        QCOMPARE(counter.paints, fallen);
    }

    void meter_repaints_only_when_its_bar_changes() {
        skins::use("classic");
        Shown<Meter> m(QSize(6, 70));
        // 0.0631 is -24 dB: half the scale, 35 rows, 17 of them lit.
        m.w->set_level(0.0631);
        settle();
        QCOMPARE(m.counter.paints, 1);
        // A touch higher (35.08 rows) and 36 rows light the same 17; 38 rows light 18.
        m.w->set_level(0.0635);
        settle();
        m.w->set_level(0.07);
        settle();
        QCOMPARE(m.counter.paints, 1);
        m.w->set_level(0.08);
        settle();
        QCOMPARE(m.counter.paints, 2);
    }

    void meter_repaints_when_the_look_changes() {
        skins::use("classic");
        Shown<HMeter> m(QSize(200, 8));
        m.w->set_level(0.0631);
        settle();
        QCOMPARE(m.counter.paints, 1);
        skins::use("graphite");
        m.w->set_level(0.0631);
        settle();
        QCOMPARE(m.counter.paints, 2);
        m.w->set_level(0.0631);
        settle();
        QCOMPARE(m.counter.paints, 2);
    }
};

QTEST_MAIN(RepaintTest)
#include "repaint_test.moc"
