// The window at rest costs next to nothing: with no speaker enabled, nothing playing and
// microphone and monitor devices that are not there, refreshes repaint no widget, while the
// display still counts every refresh; a change repaints what shows it.
#include <QLabel>
#include <QtTest>
#include <map>

#include "tests/app/window_fixture.hpp"
#include "tests/support/skin_rows.hpp"
#include "widgets/lcd.hpp"
#include "widgets/meter.hpp"
#include "widgets/speaker_tile.hpp"

using namespace vemra;

namespace {

// Counts the paints of every widget in the application; a re-polish shows as a paint too.
struct WorkCounter : QObject {
    std::map<QString, int> paints;  // by class and object name
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints[QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') +
                     o->objectName()];
        return false;
    }
    int total() const {
        int n = 0;
        for (const auto& [name, count] : paints) n += count;
        return n;
    }
    QString text() const {
        QStringList parts;
        for (const auto& [name, count] : paints)
            parts << name + QStringLiteral(": ") + QString::number(count);
        return parts.join(QStringLiteral(", "));
    }
};

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace

class WindowIdle : public QObject {
    Q_OBJECT
    test::WindowEnv env;

    test::WindowPtr open_at_rest(const QString& skin) {
        config::Json s = test::settings_with(
            {{"127.0.63.1", "", false}, {"127.0.63.2", "", false}, {"127.0.63.3", "", false}});
        s["skin"] = skin.toStdString();
        s["mic_device"] = "нет-такого-микрофона";
        s["monitor_device"] = "нет-такого-выхода";
        env.write(s);
        auto w = test::open_window();
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) qWarning("window not exposed");
        // The refreshes below are driven one by one.
        w->timer->stop();
        for (int i = 0; i < 10; ++i) {
            w->_refresh();
            settle();
        }
        return w;
    }

  private slots:
    void refreshes_at_rest_repaint_nothing_data() { test::skin_rows(); }
    void refreshes_at_rest_repaint_nothing() {
        QFETCH(QString, skin);
        auto w = open_at_rest(skin);
        QCOMPARE(w->mic_state->text(), QStringLiteral("не подключён"));
        const std::int64_t ticks = w->lcd->_tick;
        WorkCounter counter;
        qApp->installEventFilter(&counter);
        for (int i = 0; i < 60; ++i) {
            w->_refresh();
            settle();
        }
        qApp->removeEventFilter(&counter);
        QVERIFY2(counter.total() == 0, qPrintable(counter.text()));
        // The display's blink clock still counts every refresh.
        QCOMPARE(w->lcd->_tick, ticks + 60);
    }

    void a_change_repaints_what_shows_it() {
        auto w = open_at_rest(QStringLiteral("classic"));
        WorkCounter counter;
        qApp->installEventFilter(&counter);
        // The microphone meter falls back from full: painted while it falls.
        w->mic_meter->v = 1.0;
        w->_refresh();
        settle();
        QCOMPARE(counter.paints[QStringLiteral("vemra::widgets::HMeter ")], 1);
        // An announcement to speaker 2: the display's on-air text, the lamp and the mark.
        const std::string wav = env.tone("ann.wav", 3.0, 600);
        w->engine->play_announcement(wav, {1}, false);
        QTRY_VERIFY_WITH_TIMEOUT((w->_refresh(), settle(), !w->lcd->air.isEmpty()), 5000);
        QVERIFY2(counter.paints[QStringLiteral("vemra::widgets::Lcd ")] > 0,
                 qPrintable(counter.text()));
        QVERIFY2(counter.paints[QStringLiteral("vemra::widgets::Led ")] > 0,
                 qPrintable(counter.text()));
        QVERIFY2(counter.paints[QStringLiteral("vemra::widgets::SpeakerTile tile")] > 0,
                 qPrintable(counter.text()));
        w->engine->cancel_announcement();
        qApp->removeEventFilter(&counter);
    }
};

QTEST_MAIN(WindowIdle)
#include "window_idle_qtest.moc"
