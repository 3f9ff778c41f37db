// The application event filter: the space bar as push-to-talk (only in the active main window,
// outside text fields and modal dialogs, auto-repeat swallowed, released on deactivation), F9
// as one toggle of live talk per hold in every window, and the skin's corners for every window
// shown.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/window_corners.hpp"
#include "radio/directory.hpp"
#include "tests/app/window_fixture.hpp"

using namespace vemra;

namespace {

// A focusable widget that counts the keys it receives.
class KeySpy : public QWidget {
  public:
    using QWidget::QWidget;
    int keys = 0;

  protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void keyReleaseEvent(QKeyEvent*) override { ++keys; }
};

bool send_space(QWidget* to, QEvent::Type type, bool repeat = false) {
    QKeyEvent ev(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), repeat);
    return QApplication::sendEvent(to, &ev);
}

// Push-to-talk is on the air and still held (not yet running out).
bool mic_held(app::MainWindow& w) {
    std::lock_guard g(w.engine->lock);
    return w.engine->ann && w.engine->ann->kind == "mic" && w.engine->ann->held;
}

// F9 as a key of the window system comes: the press offered to the shortcuts first (with its
// server time), then, if none took it, sent to the focus widget; the release sent to it.
void send_f9(QWidget* to, QEvent::Type type, quint64 time, bool marked = false) {
    if (type == QEvent::KeyPress &&
        qt_sendShortcutOverrideEvent(to, time, Qt::Key_F9, Qt::NoModifier, QString(), marked))
        return;
    QKeyEvent ev(type, Qt::Key_F9, Qt::NoModifier, QString(), marked);
    ev.setTimestamp(time);
    QApplication::sendEvent(to, &ev);
}

// Plays a hold of F9 on `to`: 'p' and 'r' a press and a release unmarked, 'P' and 'R' marked as
// auto-repeat, 'w' a wait well past the release grace while the server's clock runs on, 's' the
// same wait with the server's clock held (a repeat pair that the event loop took apart), 'd' and
// 'D' the server's clock 3 ms and 25 ms on at once, 't' one turn of the event loop. With
// `stamped` false every event has server time 0, as synthetic ones do. Gives the longest real
// time from a release to the press after it, in milliseconds.
qint64 play_f9(app::MainWindow& w, QWidget* to, const QString& steps, bool stamped) {
    const int wait = 4 * w._f9_release->interval() + 300;
    quint64 clock = 100000;
    QElapsedTimer since_release;
    qint64 longest = 0;
    for (QChar c : steps) {
        const quint64 time = stamped ? clock : 0;
        switch (c.unicode()) {
            case 'p':
                if (since_release.isValid()) longest = std::max(longest, since_release.elapsed());
                since_release.invalidate();
                send_f9(to, QEvent::KeyPress, time);
                break;
            case 'r':
                send_f9(to, QEvent::KeyRelease, time);
                since_release.start();
                break;
            case 'd':
                clock += 3;
                break;
            case 'D':
                clock += 25;
                break;
            case 't':
                QCoreApplication::processEvents();
                break;
            case 'P':
                send_f9(to, QEvent::KeyPress, time, true);
                break;
            case 'R':
                send_f9(to, QEvent::KeyRelease, time, true);
                break;
            case 'w':
                clock += wait;
                [[fallthrough]];
            case 's':
                QTest::qWait(wait);
                break;
            default:
                qFatal("unknown step");
        }
    }
    return longest;
}

// Well inside the release grace: a release and press this close must be one hold.
constexpr qint64 F9_GRACE_SURE_MS = 30;

// Moves the focus with Tab until it is on the push button with `text`; nullptr when Tab
// never gets there.
QPushButton* tab_to_button(QWidget* dlg, const QString& text) {
    for (int i = 0; i < 400; ++i) {
        QWidget* f = QApplication::focusWidget();
        if (!f || f->window() != dlg) return nullptr;
        auto* b = qobject_cast<QPushButton*>(f);
        if (b && b->text() == text) return b;
        QTest::keyClick(f, Qt::Key_Tab);
    }
    return nullptr;
}

// Opens one of the window's modal dialogs ("settings" or "directory") and returns once it is
// closed; one that never came up is cancelled after a minute, so the test cannot hang.
void run_dialog(app::MainWindow& w, const QString& dialog) {
    QTimer::singleShot(60000, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    if (dialog == "settings")
        w._settings();
    else
        w._radio_catalog();
}

bool mic_on_air(const app::MainWindow& w) {
    const auto st = w.engine->ann_state();
    return st && st->kind == "mic" && st->phase != "tail" && st->phase != "release";
}

}  // namespace

class WindowKeys : public QObject {
    Q_OBJECT
    test::WindowEnv env;
    test::WindowPtr w;
    KeySpy* spy = nullptr;

  private slots:
    void init() {
        // The directory dialog searches at once: a mirror on loopback where nothing listens.
        radio::DirectoryConfig dir;
        dir.hosts = {"127.0.63.9"};
        radio::set_default_directory(std::make_shared<const radio::Directory>(dir));
        env.write(test::settings_with({{"127.0.63.1", ""}, {"127.0.63.2", ""}}));
        w = test::open_window();
        spy = new KeySpy(w.get());
        spy->setFocusPolicy(Qt::StrongFocus);
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        spy->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(spy));
    }
    void cleanup() {
        w.reset();
        radio::set_default_directory(nullptr);
    }

    void space_holds_push_to_talk() {
        QVERIFY(send_space(spy, QEvent::KeyPress));
        QVERIFY(w->_space_down);
        QVERIFY(w->ptt->isDown());
        QTRY_VERIFY_WITH_TIMEOUT(mic_on_air(*w), 5000);
        // Auto-repeat is swallowed and changes nothing.
        for (int i = 0; i < 5; ++i) {
            QVERIFY(send_space(spy, QEvent::KeyRelease, true));
            QVERIFY(send_space(spy, QEvent::KeyPress, true));
        }
        QVERIFY(w->_space_down && w->ptt->isDown());
        QVERIFY(send_space(spy, QEvent::KeyPress));  // a second press while held
        QVERIFY(w->_space_down);
        QVERIFY(send_space(spy, QEvent::KeyRelease));
        QTRY_VERIFY_WITH_TIMEOUT(!w->_space_down, 5000);  // once no press followed it
        QVERIFY(!w->ptt->isDown());
        QTRY_VERIFY_WITH_TIMEOUT(!mic_on_air(*w), 5000);
        QVERIFY(send_space(spy, QEvent::KeyRelease));  // a release while not held
        QCOMPARE(spy->keys, 0);
        // Other keys pass on.
        QTest::keyClick(spy, Qt::Key_A);
        QCOMPARE(spy->keys, 2);
    }

    // X11 on a loaded machine delivers a held key's repeat pair (release, then press) late and
    // unmarked. Such a pair must not end the talk; a release that no press follows must.
    // Each step: 'r' release, 'p' press, 'w' wait well past the release grace.
    void unmarked_repeat_pairs_keep_the_talk_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("held");  // push-to-talk still held at the end
        QTest::addColumn<int>("talks");  // push-to-talk announcements started in all
        QTest::newRow("release, press at once") << "rp" << true << 1;
        QTest::newRow("several pairs, each at once") << "rprprp" << true << 1;
        QTest::newRow("pairs spread over time") << "rpwrpwrp" << true << 1;
        QTest::newRow("a real release") << "rw" << false << 1;
        QTest::newRow("a pair, then a real release") << "rprw" << false << 1;
        QTest::newRow("release, press long after") << "rwp" << true << 2;
        QTest::newRow("press while held, then a real release") << "prw" << false << 1;
    }
    void unmarked_repeat_pairs_keep_the_talk() {
        QFETCH(QString, steps);
        QFETCH(bool, held);
        QFETCH(int, talks);
        const int wait = 10 * w->_space_release->interval() + 300;
        QVERIFY(send_space(spy, QEvent::KeyPress));
        QVERIFY(mic_held(*w));
        // Announcements started so far, told apart by identity (an ended one may leave the air).
        int started = 0;
        std::shared_ptr<engine::Announcement> last;
        auto look = [&] {
            std::lock_guard g(w->engine->lock);
            if (w->engine->ann && w->engine->ann != last) {
                last = w->engine->ann;
                ++started;
            }
        };
        look();
        for (QChar c : steps) {
            if (c == 'w') {
                QTest::qWait(wait);
            } else {
                const bool press = c == 'p';
                QVERIFY(send_space(spy, press ? QEvent::KeyPress : QEvent::KeyRelease));
            }
            look();
        }
        QTest::qWait(wait);
        look();
        QCOMPARE(started, talks);
        QCOMPARE(w->_space_down, held);
        QCOMPARE(w->ptt->isDown(), held);
        QCOMPARE(mic_held(*w), held);
        QCOMPARE(spy->keys, 0);
        send_space(spy, QEvent::KeyRelease);
        QTRY_VERIFY_WITH_TIMEOUT(!mic_held(*w), 5000);
    }

    void deactivation_during_a_release_lets_go_at_once() {
        w->_space_release->setInterval(60000);  // the grace alone would never end it here
        QVERIFY(send_space(spy, QEvent::KeyPress));
        QVERIFY(send_space(spy, QEvent::KeyRelease));
        QVERIFY(w->_space_down);
        QEvent off(QEvent::WindowDeactivate);
        QApplication::sendEvent(w.get(), &off);
        QVERIFY(!w->_space_down);
        QVERIFY(!w->ptt->isDown());
        QVERIFY(!w->_space_release->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!mic_on_air(*w), 5000);
    }

    void text_fields_keep_the_space_bar() {
        auto* edit = new QLineEdit(w.get());
        edit->show();
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit));
        QTest::keyClick(edit, Qt::Key_Space);
        QCOMPARE(edit->text(), QStringLiteral(" "));
        QVERIFY(!w->_space_down);
        QVERIFY(!w->ptt->isDown());

        // Held on a button, then the focus moves into the monitor choice: its release is the
        // combo box's, and push-to-talk stays held.
        spy->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(spy));
        QVERIFY(send_space(spy, QEvent::KeyPress));
        w->mon->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->mon));
        send_space(w->mon, QEvent::KeyRelease);
        QVERIFY(w->_space_down);
        QVERIFY(w->ptt->isDown());
    }

    void modal_dialog_takes_the_space_bar() {
        QDialog dlg(w.get());
        dlg.setModal(true);
        dlg.show();
        QTRY_VERIFY(QApplication::activeModalWidget() == &dlg);
        send_space(spy, QEvent::KeyPress);
        QVERIFY(!w->_space_down);
        QVERIFY(!w->ptt->isDown());
        dlg.close();
    }

    void deactivation_lets_go() {
        QVERIFY(send_space(spy, QEvent::KeyPress));
        QVERIFY(w->_space_down);
        QTRY_VERIFY_WITH_TIMEOUT(mic_on_air(*w), 5000);
        QEvent off(QEvent::WindowDeactivate);
        QApplication::sendEvent(w.get(), &off);
        QVERIFY(!w->_space_down);
        QVERIFY(!w->ptt->isDown());
        QTRY_VERIFY_WITH_TIMEOUT(!mic_on_air(*w), 5000);
    }

    void f9_toggles_live_talk_from_a_text_field() {
        auto* edit = new QLineEdit(w.get());
        edit->show();
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit));
        QTest::keyClick(edit, Qt::Key_F9);
        QVERIFY(w->live_btn->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(w->engine->live(), 5000);
        QTRY_VERIFY(!w->_f9_down);  // a second press, not the same one held
        QTest::keyClick(edit, Qt::Key_F9);
        QVERIFY(!w->live_btn->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(!w->engine->live(), 5000);
        QCOMPARE(edit->text(), QString());
    }

    // F9 held, then pressed again, inside each modal dialog that the main window opens: the
    // live button and the engine follow the two presses, the dialog stays open and keeps its
    // focus field's text.
    void f9_works_inside_the_modal_dialogs_data() {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("settings") << "settings";
        QTest::newRow("directory") << "directory";
    }
    void f9_works_inside_the_modal_dialogs() {
        QFETCH(QString, dialog);
        struct Seen {
            bool dialog_open = false;
            bool on_after_first = false, live_after_first = false;
            bool on_after_second = true, live_after_second = true;
            bool still_open = false;
        } seen;
        // Polls until the dialog is up, then holds F9 and presses it again in it, and closes it.
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget* dlg = QApplication::activeModalWidget();
            if (!dlg || !dlg->isVisible()) return;
            poll.stop();
            seen.dialog_open = true;
            QWidget* to = QApplication::focusWidget();
            if (!to || to->window() != dlg) to = dlg;
            play_f9(*w, to, "prprprw", true);
            seen.on_after_first = w->live_btn->isChecked();
            seen.live_after_first = w->engine->live();
            QTest::keyClick(to, Qt::Key_F9);
            seen.on_after_second = w->live_btn->isChecked();
            seen.live_after_second = w->engine->live();
            seen.still_open = dlg->isVisible();
            static_cast<QDialog*>(dlg)->reject();
        });
        poll.start();
        run_dialog(*w, dialog);
        QVERIFY(seen.dialog_open);
        QVERIFY(seen.on_after_first);
        QVERIFY(seen.live_after_first);
        QVERIFY(!seen.on_after_second);
        QVERIFY(!seen.live_after_second);
        QVERIFY(seen.still_open);
        QCOMPARE(w->live_btn->text(), QString("🎤 ЖИВОЙ ЭФИР  F9"));
    }

    // Inside each modal dialog the main window opens, the space bar and Return are the
    // dialog's: Space types a blank in a field; on a button reached by Tab, Space and Return
    // each click it once, and Return on the closing button closes the dialog. Push-to-talk is
    // never touched.
    void dialogs_keep_return_and_space_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("button");  // clicked by Space, then by Return
        QTest::addColumn<QString>("closing");
        QTest::newRow("settings") << "settings"
                                  << "+ КОЛОНКА"
                                  << "ОТМЕНА";
        QTest::newRow("directory") << "directory"
                                   << "НАЙТИ"
                                   << "ЗАКРЫТЬ";
    }
    void dialogs_keep_return_and_space() {
        QFETCH(QString, dialog);
        QFETCH(QString, button);
        QFETCH(QString, closing);
        struct Seen {
            bool open = false, active = false;
            QString typed;
            int clicks_space = 0, clicks_return = 0;
            bool closed_by_return = false;
            bool space_held = false;
        } seen;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible()) return;
            poll.stop();
            seen.open = true;
            // The offscreen platform may hand the activation back to the main window once.
            for (int i = 0; i < 250 && QApplication::activeWindow() != dlg; ++i) {
                dlg->activateWindow();
                QTest::qWait(20);
            }
            seen.active = QApplication::activeWindow() == dlg;
            auto* edit = dlg->findChild<QLineEdit*>();
            edit->setFocus(Qt::TabFocusReason);
            edit->end(false);
            QTest::keyClick(edit, Qt::Key_Space);
            seen.typed = edit->text();
            int clicks = 0;
            QPushButton* b = tab_to_button(dlg, button);
            if (b) {
                connect(b, &QPushButton::clicked, [&clicks] { ++clicks; });
                QTest::keyClick(b, Qt::Key_Space);
                seen.clicks_space = clicks;
                QTest::keyClick(b, Qt::Key_Return);
                seen.clicks_return = clicks - seen.clicks_space;
            }
            seen.space_held = w->_space_down || w->ptt->isDown();
            if (QPushButton* c = tab_to_button(dlg, closing)) {
                QTest::keyClick(c, Qt::Key_Return);
                seen.closed_by_return = !dlg->isVisible();
            }
            if (dlg->isVisible()) dlg->reject();
        });
        poll.start();
        run_dialog(*w, dialog);
        QVERIFY(seen.open);
        QVERIFY(seen.active);
        QVERIFY2(seen.typed.endsWith(u' '), qPrintable(seen.typed));
        QCOMPARE(seen.clicks_space, 1);
        QCOMPARE(seen.clicks_return, 1);
        QVERIFY(seen.closed_by_return);
        QVERIFY(!seen.space_held);
        QVERIFY(!mic_on_air(*w));
        QCOMPARE(spy->keys, 0);
    }

    // One hold of F9 is one toggle however its repeats come: marked, or as unmarked pairs (a
    // release, then a press) at once, spread over time, or taken apart past the grace on a busy
    // machine; each hold here has an even number of repeats, so a toggle per repeat shows. In
    // the main window the shortcut takes the presses, under a modal dialog the event filter.
    void f9_held_down_toggles_once_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("stamped");  // events carry the server's time
        QTest::addColumn<int>("toggles");
        const struct {
            const char* name;
            const char* steps;
            bool stamped;
            int toggles;
        } rows[] = {
            {"marked repeats", "pRPRPRPRPrw", true, 1},
            {"unmarked pairs at once", "prprprprprw", true, 1},
            {"unmarked pairs at once, no server time", "prprprprprw", false, 1},
            {"unmarked pairs spread over time", "pwrpwrpwrpwrpwrw", true, 1},
            {"marked and unmarked pairs mixed", "pRPrpRPrprw", true, 1},
            {"pairs taken apart past the grace", "prsprsprw", true, 1},
            {"two holds", "prprwprprw", true, 2},
            {"two holds, no server time", "prprwprprw", false, 2},
            {"a second press while held", "pprw", true, 1},
            // X11's pair comes a few ms of server time apart on a busy machine: one hold, within
            // the grace and past it.
            {"unmarked pairs a few ms apart", "prdprdprdprw", true, 1},
            {"pairs a few ms apart, taken apart past the grace", "prdsprdsprw", true, 1},
            // The grace alone tells a pair from a new press when the server's time is unknown.
            {"pairs with a turn of the event loop, no server time", "prtprtprtprw", false, 1},
            // A finger that let go and pressed again: a new press, even within the grace.
            {"press again 25 ms after the release", "prDprw", true, 2},
            {"press again 25 ms after a pair", "prdprDprw", true, 2},
        };
        for (const char* where : {"main window", "modal dialog"})
            for (const auto& r : rows)
                QTest::addRow("%s: %s", where, r.name) << r.steps << r.stamped << r.toggles;
    }
    void f9_held_down_toggles_once() {
        QFETCH(QString, steps);
        QFETCH(bool, stamped);
        QFETCH(int, toggles);
        int seen = 0;
        connect(w->live_btn, &QPushButton::toggled, this, [&] { ++seen; });
        QWidget* to = spy;
        std::unique_ptr<QDialog> dlg;
        KeySpy* dlg_spy = nullptr;
        if (QString::fromUtf8(QTest::currentDataTag()).startsWith("modal")) {
            dlg = std::make_unique<QDialog>(w.get());
            dlg_spy = new KeySpy(dlg.get());
            dlg_spy->setFocusPolicy(Qt::StrongFocus);
            dlg->setModal(true);
            dlg->show();
            QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
            dlg_spy->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg_spy));
            to = dlg_spy;
        }
        const qint64 gap = play_f9(*w, to, steps, stamped);
        // Only real time tells the grace's pairs apart: a machine that stalled a pair's press
        // past the grace made it a new press, rightly.
        if (!stamped && steps.contains(u't') && gap >= F9_GRACE_SURE_MS)
            QSKIP("the machine stalled a release past the grace");
        QCOMPARE(seen, toggles);
        QCOMPARE(w->live_btn->isChecked(), toggles % 2 == 1);
        QCOMPARE(w->engine->live(), toggles % 2 == 1);
        QVERIFY(!w->_f9_down);  // let go: the next press toggles
        QCOMPARE(spy->keys, 0);
        if (dlg_spy) QCOMPARE(dlg_spy->keys, 0);
    }

    // A window that loses the keyboard while F9 is held never sees its release: the next press
    // is a new one.
    void f9_deactivation_lets_go() {
        w->_f9_release->setInterval(60000);  // the grace alone would never end it here
        int seen = 0;
        connect(w->live_btn, &QPushButton::toggled, this, [&] { ++seen; });
        send_f9(spy, QEvent::KeyPress, 5000);
        QVERIFY(w->_f9_down);
        QEvent off(QEvent::WindowDeactivate);
        QApplication::sendEvent(w.get(), &off);
        QVERIFY(!w->_f9_down);
        QVERIFY(!w->_f9_release->isActive());
        send_f9(spy, QEvent::KeyPress, 9000);
        QCOMPARE(seen, 2);
    }

    void windows_shown_get_the_skin_corners() {
        const auto id = static_cast<std::uintptr_t>(w->winId());
        QCOMPARE(platform::window_corners(id), platform::Corners::square);  // classic

        skins::use("graphite");
        QDialog dlg(w.get());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(platform::window_corners(static_cast<std::uintptr_t>(dlg.winId())),
                 platform::Corners::round);
        dlg.close();
        skins::use("classic");
    }
};

QTEST_MAIN(WindowKeys)
#include "window_keys_qtest.moc"
