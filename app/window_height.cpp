// The main window's height at its first show and after a skin switch.
#include "app/window_height.hpp"

#include <QCoreApplication>
#include <QLayout>
#include <QListWidget>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>

#include "app/main_window.hpp"

namespace vemra::app {

int fitted_height(int height, int viewport, int row, int available, int rows) {
    const int lacking = rows * row - viewport;
    if (row <= 0 || lacking <= 0) return height;
    return std::max(height, std::min(height + lacking, available));
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous() || _opened) return;
    // The children are laid out at this point and the window is not on screen yet, so it
    // appears at its fitted height. The first refresh fills texts that some rows' heights
    // follow (the microphone state), so the fit is looked at once more after it.
    _fit_height();
    _opened = true;
    auto* once = new QObject(this);
    connect(
        timer, &QTimer::timeout, once,
        [this, once] {
            _fit_height();
            once->deleteLater();
        },
        Qt::QueuedConnection);
}

int MainWindow::_playlist_row_height() const {
    if (playlist->count() > 0) return playlist->sizeHintForRow(0);
    // An empty list has no row to ask; a list styled as it is tells what a row takes.
    QListWidget probe;
    probe.setObjectName(playlist->objectName());
    probe.setUniformItemSizes(true);
    probe.addItem(QStringLiteral("1. 00:00"));
    probe.ensurePolished();
    return probe.sizeHintForRow(0);
}

void MainWindow::_fit_height() {
    if (!isVisible()) return;  // a hidden window's lists have no room of their own yet
    // A changed size climbs the widget tree one posted request per level: all of them first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* l = layout()) l->activate();
    const QRect free = screen() ? screen()->availableGeometry() : QRect();
    // Both pages are built alike, so the list shown has the playlist's room.
    const QListWidget* shown = pages->currentIndex() == 1 ? stations : playlist;
    const int h =
        fitted_height(height(), shown->viewport()->height(), _playlist_row_height(), free.height());
    if (h > height()) resize(width(), h);
    // After a skin switch, which may also have raised the window's minimum height, the bottom
    // stays on the screen. At the first show the window manager places the window.
    if (_opened && free.isValid() && geometry().bottom() > free.bottom())
        move(x(), std::max(free.top(), free.bottom() + 1 - height()));
}

}  // namespace vemra::app
