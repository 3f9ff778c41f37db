// The speaker tiles at each refresh: level meters, status lamps with their tooltips from the
// sinks and the status watcher (real fake speakers on loopback), and the on-air marks.
#include <QtTest>

#include "speakers/hik_sink.hpp"
#include "tests/app/window_fixture.hpp"
#include "tests/peers/fake_speaker.hpp"
#include "widgets/meter.hpp"
#include "widgets/speaker_tile.hpp"

using namespace vemra;

// Counts the tooltip changes of the widgets it watches.
struct TipChanges : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::ToolTipChange) ++count;
        return false;
    }
};

class WindowLamps : public QObject {
    Q_OBJECT
    test::WindowEnv env;

    static QString tip(const app::MainWindow& w, int i) { return w.tiles[i]->led->toolTip(); }

  private slots:
    void lamps_follow_sinks_and_watcher() {
        test::FakeSpeaker streaming("127.0.62.1");
        test::FakeSpeaker refusing("127.0.62.4");  // answers, but not to our password
        test::FakeSpeaker no_password("127.0.62.5");
        streaming.start();
        refusing.start();
        no_password.start();
        env.write(test::settings_with({{"127.0.62.1", "secret"},
                                       {"127.0.62.2", ""},  // nothing listens there
                                       {"127.0.62.3", "secret", false},
                                       {"127.0.62.4", "wrong"},
                                       {"127.0.62.5", ""}}));
        auto w = test::open_window();
        QCOMPARE(int(w->tiles.size()), 5);
        // The sinks the window would make for these records.
        w->engine->set_sinks(
            {std::make_shared<speakers::HikSink>("127.0.62.1", "admin", "secret"), nullptr, nullptr,
             std::make_shared<speakers::HikSink>("127.0.62.4", "admin", "wrong"), nullptr});

        QTRY_VERIFY_WITH_TIMEOUT(test::lamp_is(w->tiles[0]->led, "on"), 15000);
        QCOMPARE(tip(*w, 0), QStringLiteral("звук идёт в колонку"));

        QTRY_VERIFY_WITH_TIMEOUT(test::lamp_is(w->tiles[1]->led, "off"), 15000);
        QCOMPARE(tip(*w, 1), QStringLiteral("не отвечает"));

        const QString refused = QStringLiteral("колонка в сети, но звук не принимает: ");
        QTRY_VERIFY_WITH_TIMEOUT(test::lamp_is(w->tiles[3]->led, "off"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(tip(*w, 3).startsWith(refused) &&
                                     tip(*w, 3) != refused + QStringLiteral("подключаюсь..."),
                                 15000);

        QTRY_VERIFY_WITH_TIMEOUT(test::lamp_is(w->tiles[4]->led, "on"), 15000);
        QCOMPARE(tip(*w, 4), QStringLiteral("в сети, но не задан пароль"));

        // A disabled speaker shows nothing and keeps its (empty) tooltip.
        QVERIFY(test::lamp_is(w->tiles[2]->led, "none"));
        QCOMPARE(tip(*w, 2), QString());

        // A lamp whose tooltip stays the same is not sent it again at every refresh.
        TipChanges changes;
        w->tiles[1]->led->installEventFilter(&changes);
        w->tiles[4]->led->installEventFilter(&changes);
        for (int i = 0; i < 5; ++i) w->_refresh();
        QCOMPARE(changes.count, 0);
        QCOMPARE(tip(*w, 1), QStringLiteral("не отвечает"));
        QCOMPARE(tip(*w, 4), QStringLiteral("в сети, но не задан пароль"));
    }

    void on_air_marks_and_levels() {
        env.write(test::settings_with(
            {{"127.0.62.11", ""}, {"127.0.62.12", "", false}, {"127.0.62.13", ""}}));
        auto w = test::open_window();
        QCOMPARE(int(w->tiles.size()), 3);
        const std::string wav = env.tone("ann.wav", 4.0, 700);
        // No target marked: the announcement goes to every speaker, the disabled one too.
        w->engine->play_announcement(wav, {0, 1, 2}, false);
        for (int i = 0; i < 3; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(test::lamp_is(w->tiles[i]->led, "air"), 5000);
            QVERIFY(w->tiles[i]->property("air").toBool());
        }
        QTRY_VERIFY_WITH_TIMEOUT(w->tiles[2]->meter->v > 0.3, 5000);
        w->engine->cancel_announcement();
        for (int i = 0; i < 3; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(!w->tiles[i]->property("air").toBool(), 5000);
            QVERIFY(!test::lamp_is(w->tiles[i]->led, "air"));
        }
        QVERIFY(test::lamp_is(w->tiles[1]->led, "none"));

        // One target: only its tile is marked.
        w->engine->play_announcement(wav, {2}, false);
        QTRY_VERIFY_WITH_TIMEOUT(w->tiles[2]->property("air").toBool(), 5000);
        QVERIFY(test::lamp_is(w->tiles[2]->led, "air"));
        QVERIFY(!w->tiles[0]->property("air").toBool());
        QVERIFY(!test::lamp_is(w->tiles[0]->led, "air"));
        w->engine->cancel_announcement();
        QTRY_VERIFY_WITH_TIMEOUT(w->tiles[0]->meter->v < 0.01, 5000);
    }

    void tiles_and_records_of_different_length() {
        env.write(test::settings_with({{"127.0.62.21", ""}, {"127.0.62.22", ""}}));
        auto w = test::open_window();
        QCOMPARE(int(w->tiles.size()), 2);
        w->tiles[1]->led->setToolTip(QStringLiteral("прежний"));
        w->tiles[1]->led->set_state(QStringLiteral("on"));
        // A record list shorter than the tiles: the extra tile is left alone.
        w->s["speakers"] = config::Json::array({w->s["speakers"][0]});
        w->_refresh();
        QCOMPARE(tip(*w, 1), QStringLiteral("прежний"));
        QVERIFY(test::lamp_is(w->tiles[1]->led, "on"));
    }
};

QTEST_MAIN(WindowLamps)
#include "window_lamps_qtest.moc"
