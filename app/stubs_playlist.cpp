// Stand-ins for the playlist, station and transport operations until they are written; the
// playlist work deletes this file.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidgetItem>

#include "app/main_window.hpp"

namespace vemra::app {

// The row carries no record, so station_of reads it as an empty object. The members here are also
// defined in the station and transport sources; one program can link one set or the other, not
// both.
QListWidgetItem* MainWindow::_station_item(const config::Json&) {
    return new QListWidgetItem();
}
void MainWindow::_renumber_stations() {}
// An array with no entries keeps the type callers expect, so they can loop over it as usual.
config::Json MainWindow::_station_list() const {
    return config::Json::array();
}
void MainWindow::add_station(const config::Json&) {}
void MainWindow::play_station(std::optional<int>, std::optional<config::Json>) {}
// -1 is the "no such row" answer, the same one given when no station is playing.
int MainWindow::_station_index() const {
    return -1;
}
void MainWindow::_radio_catalog() {}
void MainWindow::_radio_add_url() {}
void MainWindow::_radio_remove() {}
void MainWindow::_load_lists() {}
void MainWindow::_add_item(const QString&) {}
QStringList MainWindow::_paths() const {
    return {};
}
void MainWindow::_renumber() {}
void MainWindow::_scan_durations() {}
void MainWindow::_on_duration(const QString&, double) {}
void MainWindow::add_paths(const QStringList&) {}
void MainWindow::add_files() {}
void MainWindow::add_folder() {}
void MainWindow::remove_selected() {}
void MainWindow::_rows_moved() {}
void MainWindow::clear_playlist() {}
void MainWindow::play_index(int) {}
void MainWindow::play() {}
void MainWindow::pause() {}
void MainWindow::stop() {}
// A negative index tells the callers that there is no row to go to, so nothing gets started.
int MainWindow::_next_index(int) {
    return -1;
}
void MainWindow::_station_step(int) {}
void MainWindow::next() {}
void MainWindow::prev() {}
void MainWindow::_on_track_end() {}
void MainWindow::_seek() {}
// Drag and drop go straight to the base class; the window adds no handling of its own.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    QWidget::dragEnterEvent(event);
}
void MainWindow::dropEvent(QDropEvent* event) {
    QWidget::dropEvent(event);
}

}  // namespace vemra::app
