// The application-wide event filter: skin corners on every window shown, and the space bar
// as push-to-talk of the main window.
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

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
    if (et == QEvent::KeyPress || et == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(ev);
        if (key->key() == Qt::Key_Space && QApplication::activeWindow() == this &&
            QApplication::activeModalWidget() == nullptr &&
            !types_space(QApplication::focusWidget())) {
            if (key->isAutoRepeat()) return true;
            if (et == QEvent::KeyPress && !_space_down) {
                _space_down = true;
                ptt->setDown(true);
                _ptt_down();
            } else if (et == QEvent::KeyRelease && _space_down) {
                _space_down = false;
                ptt->setDown(false);
                _ptt_up();
            }
            return true;
        }
    } else if (et == QEvent::WindowDeactivate && obj == this && _space_down) {
        _space_down = false;
        ptt->setDown(false);
        _ptt_up();
    }
    return QWidget::eventFilter(obj, ev);
}

}  // namespace vemra::app
