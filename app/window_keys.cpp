// The application-wide event filter: skin corners on every window shown, F9 as live talk in
// every window, and the space bar as push-to-talk of the main window.
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "app/main_window.hpp"
#include "skins/window.hpp"

namespace vemra::app {

namespace {

// Fields that take the space bar as text or as their own key.
bool types_space(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QSpinBox*>(w) || qobject_cast<const QComboBox*>(w);
}

}  // namespace

bool MainWindow::eventFilter(QObject* obj, QEvent* ev) {
    const QEvent::Type et = ev->type();
    if (et == QEvent::Show && obj->isWidgetType()) {
        auto* w = static_cast<QWidget*>(obj);
        if (w->isWindow()) skins::round_corners(w);
    }
    if (et == QEvent::ShortcutOverride) {
        // The shortcut's signal carries no event: keep the press's server time for it.
        const auto* key = static_cast<QKeyEvent*>(ev);
        if (key->key() == Qt::Key_F9) _f9_press_time = key->timestamp();
    } else if (et == QEvent::KeyPress || et == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(ev);
        // F9 toggles live talk in every window of the program. The shortcut takes its press
        // while no modal dialog is open; a modal dialog holds the shortcut back and the press
        // comes here. Every release comes here.
        if (key->key() == Qt::Key_F9 && isVisible() && !_shut_down &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (et == QEvent::KeyPress)
                _f9_press(key->timestamp(), key->isAutoRepeat());
            else
                _f9_up(key->timestamp(), key->isAutoRepeat());
            return true;
        }
        if (key->key() == Qt::Key_Space && QApplication::activeWindow() == this &&
            QApplication::activeModalWidget() == nullptr &&
            !types_space(QApplication::focusWidget())) {
            if (key->isAutoRepeat()) return true;
            if (et == QEvent::KeyPress && !_space_down) {
                _space_down = true;
                ptt->setDown(true);
                _ptt_down();
            } else if (et == QEvent::KeyPress) {
                // The press of a late repeat pair: the bar never went up, the talk goes on.
                _space_release->stop();
            } else if (_space_down && !_space_release->isActive()) {
                // On a loaded X11 a held key's repeat pair can come unmarked; only a release
                // that no press follows within the grace ends the talk.
                _space_release->start();
            }
            return true;
        }
    } else if (et == QEvent::WindowDeactivate) {
        if (obj == this && _space_down) _space_let_go();
        // The release of a key held while the window lost the keyboard goes elsewhere.
        if (_f9_down && obj->isWidgetType() && static_cast<QWidget*>(obj)->isWindow()) {
            _f9_let_go();
            _f9_up_time = 0;
        }
    }
    return QWidget::eventFilter(obj, ev);
}

void MainWindow::_space_let_go() {
    _space_release->stop();
    if (!_space_down) return;
    _space_down = false;
    ptt->setDown(false);
    _ptt_up();
}

void MainWindow::_f9_press(quint64 time, bool marked) {
    if (marked) return;  // a repeat: the key never went up
    // By server time: the press of one repeat pair with the release before it, or a finger
    // that let go and pressed again. Unknown without both times.
    const bool timed = time != 0 && _f9_up_time != 0 && time >= _f9_up_time;
    const bool pair = timed && time - _f9_up_time <= F9_REPEAT_PAIR_MS;
    if (_f9_down && (!_f9_release->isActive() || !timed || pair)) {
        // Held, or the press of a late repeat pair within the grace: the same hold goes on.
        _f9_release->stop();
        return;
    }
    // A new press, even one that comes within the grace of its release. A repeat pair that
    // the event loop took apart by more than the grace goes on without a toggle.
    _f9_release->stop();
    _f9_down = true;
    if (!pair) _live_toggle();
}

void MainWindow::_f9_up(quint64 time, bool marked) {
    if (marked || !_f9_down) return;
    // On a loaded X11 a held key's repeat pair can come unmarked; only a release that no press
    // follows within the grace ends the hold.
    _f9_up_time = time;
    if (!_f9_release->isActive()) _f9_release->start();
}

void MainWindow::_f9_let_go() {
    _f9_release->stop();
    _f9_down = false;
}

}  // namespace vemra::app
