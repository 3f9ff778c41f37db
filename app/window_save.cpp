// Saving the settings record and closing the window.
#include <QCheckBox>
#include <QCloseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <cstdio>
#include <exception>

#include "app/main_window.hpp"
#include "config/store.hpp"

namespace vemra::app {

// Collects the current state of engine and widgets into the record s and writes it out. Keys that
// aren't assigned here, such as "duck_percent", keep the value they have in s. The widgets must
// already be built.
void MainWindow::_save_settings() {
    s["master"] = engine->master.load();
    config::Json vols = config::Json::array();
    for (double v : engine->spk_volume.values()) vols.push_back(v);
    s["spk_volume"] = std::move(vols);
    s["monitor_target"] = monitor_to_setting(engine->monitor_target.load());
    s["chime"] = chime->isChecked();
    s["shuffle"] = shuffle->isChecked();
    s["repeat"] = repeat->isChecked();
    config::Json paths = config::Json::array();
    for (const QString& p : _paths()) paths.push_back(p.toStdString());
    s["playlist"] = std::move(paths);
    s["stations"] = _station_list();
    s["source_tab"] = pages->currentIndex();
    config::Json anns = config::Json::array();
    // The item's UserRole data is saved, not its visible text.
    for (int r = 0; r < annlist->count(); ++r)
        anns.push_back(annlist->item(r)->data(Qt::UserRole).toString().toStdString());
    s["announcements"] = std::move(anns);
    // A failed save is printed and goes no further, so closeEvent() still gets to stop the watcher
    // and shut the engine down.
    try {
        config::save(s);
    } catch (const std::exception& e) {
        std::printf("save: %s\n", e.what());
        std::fflush(stdout);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A second close event skips the whole block. Settings are saved first, while the engine still
    // holds the live volumes; _shut_down also tells eventFilter() and _settings_run() to leave the
    // window alone.
    if (!_shut_down) {
        _save_settings();
        watcher->stop();
        engine->shutdown();
        _shut_down = true;
    }
    QWidget::closeEvent(event);
}

}  // namespace vemra::app
