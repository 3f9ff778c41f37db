// Switching the skin of the running program.
#include <QApplication>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/main_window.hpp"
#include "app/window_util.hpp"
#include "skins/skins.hpp"

namespace vemra::app {

void MainWindow::apply_skin(const QString& key) {
    skins::use(key.toStdString());
    qApp->setStyleSheet(skins::skin_qss());
    const skins::Quad m = skins::T.quad("margins");
    body_lay->setContentsMargins(m[0], m[1], m[2], m[3]);
    body_lay->setSpacing(skins::T.integer("spacing"));
    skins::notify_skin_changed();
    for (auto& [button, kind] : transport) {
        button->setIcon(skins::make_icon(kind));
        button->setFixedSize(transport_button_size());
    }
    _build_tiles();
    _fit_ann();
    // The new sizes hold once the style sheet's layout requests have run.
    QTimer::singleShot(0, this, [this] {
        _fit_ann();
        _fit_height();
    });
    _renumber();
    _renumber_stations();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        skins::round_corners(w);
        w->update();
    }
}

}  // namespace vemra::app
