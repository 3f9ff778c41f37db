// The application event filter: the space bar as push-to-talk (only in the active main window,
// outside text fields and modal dialogs, auto-repeat swallowed, released on deactivation) and
// the skin's corners for every window shown.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "platform/window_corners.hpp"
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
    void cleanup() { w.reset(); }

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
        QVERIFY(!w->_space_down);
        QVERIFY(!w->ptt->isDown());
        QTRY_VERIFY_WITH_TIMEOUT(!mic_on_air(*w), 5000);
        QVERIFY(send_space(spy, QEvent::KeyRelease));  // a release while not held
        QCOMPARE(spy->keys, 0);
        // Other keys pass on.
        QTest::keyClick(spy, Qt::Key_A);
        QCOMPARE(spy->keys, 2);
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
