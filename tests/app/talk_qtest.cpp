// Push-to-talk and live mode: the engine's microphone announcements, the live button's state,
// F9, targets during live talk, and the warning when no microphone is open.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <mutex>

#include "tests/app/speakers_window.hpp"
#include "widgets/speaker_tile.hpp"

using vemra::test::quiet_settings;
using vemra::test::WindowEnv;

namespace {

// Works the talk button, the live button and the keys F9 and Space, then reads from the engine
// which announcement is on the air. Push-to-talk puts up one of kind "mic", held while the button
// is down, and live mode one of kind "live"; on_air copies its fields under the engine lock so
// that tests can compare them at leisure. Live talk has priority: it replaces push-to-talk and is
// not interrupted by it. The button texts here are compared whole, so they must match the window's
// letter for letter.
const QString kLiveOff = QStringLiteral("🎤 ЖИВОЙ ЭФИР  F9");
const QString kLiveOn = QStringLiteral("■ ВЫКЛЮЧИТЬ ЭФИР  F9");
const QString kMicMissing = QStringLiteral("Микрофон не подключён — проверьте в настройках");

// The announcement on the air, copied under the engine lock.
struct OnAir {
    bool any = false;
    std::string kind;
    std::set<int> targets;
    bool chime = false;
    bool held = false;
    // The address of the announcement, used only to tell whether it is still the same one; it is
    // never dereferenced.
    const void* id = nullptr;
};

// With nothing on the air the result keeps its defaults, so any and held are false and kind is
// empty. The lock covers the null check and the copying, so the fields belong to one announcement.
OnAir on_air(vemra::engine::Engine& e) {
    std::lock_guard g(e.lock);
    OnAir a;
    if (!e.ann) return a;
    a = {true, e.ann->kind, e.ann->targets, e.ann->chime, e.ann->held, e.ann.get()};
    return a;
}

}  // namespace

class Talk : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowEnv> env;
    vemra::app::MainWindow& w() { return env->w(); }
    // Reached through env each time, so it follows when a test replaces the window.
    vemra::engine::Engine& e() { return *env->w().engine; }

  private slots:
    void init() { env = std::make_unique<WindowEnv>(quiet_settings(5)); }
    void cleanup() { env.reset(); }

    void microphoneOpensFromTheSettings() {
        // quiet_settings names the fixture's microphone, so the device opens and no warning is
        // left in the status line.
        QVERIFY(e().mic.has_stream());
        QCOMPARE(w().status->text(), QString());
        QCOMPARE(w().live_btn->text(), kLiveOff);
    }

    void pushToTalkHoldsTheMicrophone() {
        w().tiles[1]->air->click();
        w().tiles[3]->air->click();
        // Set before the press, because the announcement takes its chime and targets when the
        // button goes down.
        w().chime->setChecked(false);
        w()._ptt_down();
        auto a = on_air(e());
        QCOMPARE(a.kind, std::string("mic"));
        QCOMPARE(a.targets, (std::set<int>{1, 3}));
        QVERIFY(!a.chime);
        QVERIFY(a.held);
        w().tiles[0]->air->click();  // marks during push-to-talk do not redirect it
        QCOMPARE(on_air(e()).targets, (std::set<int>{1, 3}));
        // Releasing ends the hold, which is not the same as removing the announcement; so the test
        // looks at held and not at any.
        w()._ptt_up();
        QVERIFY(!on_air(e()).held);
        QCOMPARE(w().status->text(), QString());
    }

    void pushToTalkReplacesAFileAnnouncement() {
        w().chime->setChecked(true);
        w()._ptt_down();
        const auto first = on_air(e()).id;
        w()._ptt_up();
        // The second press must create a new announcement and not revive the released one, which
        // the changed id shows. No tile is marked, so it goes to all five speakers.
        w()._ptt_down();
        const auto a = on_air(e());
        QVERIFY(a.id != first);
        QVERIFY(a.held);
        QVERIFY(a.chime);
        QCOMPARE(a.targets, (std::set<int>{0, 1, 2, 3, 4}));
        w()._ptt_up();
    }

    void liveModeOnAndOff() {
        // setChecked does not emit clicked, so the handler is called by hand with the same value.
        // liveButtonClickStartsLiveTalk takes the whole path through a real click.
        w().live_btn->setChecked(true);  // as a click leaves it
        w()._live_clicked(true);
        QVERIFY(e().live());
        const auto a = on_air(e());
        QCOMPARE(a.kind, std::string("live"));
        QVERIFY(!a.chime);
        QCOMPARE(w().live_btn->text(), kLiveOn);
        // The talk button is disabled for as long as live mode is on and must come back when it
        // ends.
        QVERIFY(!w().ptt->isEnabled());
        w().live_btn->setChecked(false);
        w()._live_clicked(false);
        QVERIFY(!e().live());
        QCOMPARE(w().live_btn->text(), kLiveOff);
        QVERIFY(w().ptt->isEnabled());
    }

    void liveButtonClickStartsLiveTalk() {
        w().live_btn->click();
        QVERIFY(w().live_btn->isChecked());
        QVERIFY(e().live());
        w().live_btn->click();
        QVERIFY(!e().live());
        QCOMPARE(w().live_btn->text(), kLiveOff);
    }

    void f9TwiceReturnsToOff() {
        w().show();
        // The window is shown and made active before any key is sent, since key shortcuts depend
        // on the active window.
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        QTest::keyClick(&w(), Qt::Key_F9);
        QVERIFY(w().live_btn->isChecked());
        QVERIFY(e().live());
        QCOMPARE(w().live_btn->text(), kLiveOn);
        // Blinking is switched on by hand, so that turning live mode off has something to clear.
        w()._set_blink(true);
        QCOMPARE(w().live_btn->property("blink"), QVariant(true));
        QTRY_VERIFY(!w()._f9_down);  // a second press, not the first one held
        QTest::keyClick(&w(), Qt::Key_F9);
        QVERIFY(!w().live_btn->isChecked());
        QVERIFY(!e().live());
        QCOMPARE(w().live_btn->text(), kLiveOff);
        QVERIFY(w().ptt->isEnabled());
        QCOMPARE(w().live_btn->property("blink"), QVariant(false));
        // The announcement may outlive the button: it is still there with kind "live", but no
        // longer held.
        const auto a = on_air(e());
        QCOMPARE(a.kind, std::string("live"));
        QVERIFY(!a.held);  // runs out
    }

    void spaceBarTalksExceptDuringLiveTalk() {
        w().show();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        // Focus goes to the talk button, a widget that would normally take Space as a click of its
        // own.
        w().ptt->setFocus();
        QTest::keyPress(&w(), Qt::Key_Space);
        QCOMPARE(on_air(e()).kind, std::string("mic"));
        QVERIFY(on_air(e()).held);
        QTest::keyRelease(&w(), Qt::Key_Space);
        // The release does not take effect at once, so the test polls for it.
        QTRY_VERIFY_WITH_TIMEOUT(!on_air(e()).held, 5000);  // once no press followed it
        w()._live_toggle();
        const auto live = on_air(e()).id;
        // During live talk Space must start nothing: the id stays that of the live announcement.
        QTest::keyPress(&w(), Qt::Key_Space);
        QCOMPARE(on_air(e()).id, live);
        QTest::keyRelease(&w(), Qt::Key_Space);
        // Waits until the release has been dealt with, so the last check shows that it did not end
        // live talk either.
        QTRY_VERIFY_WITH_TIMEOUT(!w()._space_down, 5000);
        QVERIFY(e().live());
    }

    void engineEndingLiveTalkTurnsTheButtonOff() {
        w()._live_toggle();
        QVERIFY(w().live_btn->isChecked());
        // Cancels in the engine without going through the button, which therefore learns of it
        // only in _refresh.
        e().cancel_announcement();  // "■ СТОП"
        QTRY_VERIFY_WITH_TIMEOUT(!e().live(), 10000);
        // Called by hand once the engine has stopped, so the test does not depend on when the
        // window refreshes itself.
        w()._refresh();
        QVERIFY(!w().live_btn->isChecked());
        QCOMPARE(w().live_btn->text(), kLiveOff);
        QVERIFY(w().ptt->isEnabled());
    }

    void blinkChangesOnlyOnADifference() {
        QVERIFY(!w().live_btn->property("blink").isValid());
        w()._set_blink(false);  // absent counts as false: nothing set
        QVERIFY(!w().live_btn->property("blink").isValid());
        w()._set_blink(true);
        QCOMPARE(w().live_btn->property("blink"), QVariant(true));
        // A string in place of the boolean counts as a difference, so the next call must replace
        // it with a real true.
        w().live_btn->setProperty("blink", QString("true"));  // not the boolean true
        w()._set_blink(true);
        QCOMPARE(w().live_btn->property("blink"), QVariant(true));
    }

    void pushToTalkDuringLiveStartsNothing() {
        w()._live_toggle();
        const auto live = on_air(e()).id;
        w()._ptt_down();
        QCOMPARE(on_air(e()).id, live);
        // The release has no push-to-talk to end and must leave the live announcement alone.
        w()._ptt_up();
        QVERIFY(e().live());
        QCOMPARE(on_air(e()).id, live);
    }

    void liveReplacesAHeldPushToTalk() {
        w()._ptt_down();
        QCOMPARE(on_air(e()).kind, std::string("mic"));
        w()._live_toggle();
        QCOMPARE(on_air(e()).kind, std::string("live"));
        // The button was pressed before live mode began; its late release must not stop the live
        // talk that replaced it.
        w()._ptt_up();
        QVERIFY(e().live());
    }

    // Unlike push-to-talk, which keeps the targets it started with, live talk follows the tiles
    // while it runs: {2}, then {2, 4}, then {4}, and all five after the "ВСЕ" button.
    void targetsReachLiveTalkAtOnce() {
        w().tiles[2]->air->click();
        w()._live_toggle();
        QCOMPARE(on_air(e()).targets, std::set<int>{2});
        w().tiles[4]->air->click();
        QCOMPARE(on_air(e()).targets, (std::set<int>{2, 4}));
        w().tiles[2]->air->click();
        QCOMPARE(on_air(e()).targets, std::set<int>{4});
        w().all_btn->click();
        QCOMPARE(on_air(e()).targets, (std::set<int>{0, 1, 2, 3, 4}));
    }

    void announcementRefusedDuringLiveTalk() {
        auto* row = new QListWidgetItem("x");
        // The path leads nowhere, but the message expected below is about live talk, so the
        // refusal does not depend on the file.
        row->setData(Qt::UserRole, QString("/nonexistent/x.wav"));
        // The list takes ownership of the row, so the test does not delete it.
        w().annlist->addItem(row);
        w().annlist->setCurrentItem(row);
        w()._live_toggle();
        w()._ann_play();
        QCOMPARE(w().status->text(), QString("Идёт живой эфир — сначала выключите его (F9)"));
        QVERIFY(e().live());
    }

    void missingMicrophoneWarnsAndTalksAllTheSame() {
        auto s = quiet_settings(3);
        s["mic_device"] = "нет такого микрофона";
        // Replaces the window made by init with one whose microphone name matches no device.
        env = std::make_unique<WindowEnv>(s);
        QVERIFY(!e().mic.has_stream());
        QCOMPARE(w().status->text(),
                 QString("микрофон не найден («нет такого микрофона» не подключено)"));
        w().chime->setChecked(true);
        // The press gives a warning but still puts the announcement up, chime included.
        w()._ptt_down();
        QCOMPARE(w().status->text(), kMicMissing);
        const auto a = on_air(e());
        QCOMPARE(a.kind, std::string("mic"));
        QVERIFY(a.chime);
        w()._ptt_up();
        // Emptied so that the same warning, when it appears again, must come from live mode.
        w().status->setText("");
        w()._live_toggle();
        QCOMPARE(w().status->text(), kMicMissing);
        QVERIFY(e().live());
    }
};

QTEST_MAIN(Talk)
#include "talk_qtest.moc"
