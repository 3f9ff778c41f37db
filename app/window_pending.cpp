// Placeholders of the shell's own operations while the layout, refresh and skin switch are
// written; removed when they land.
#include "app/main_window.hpp"

namespace vemra::app {

void MainWindow::_build() {}
void MainWindow::_build_player() {}
void MainWindow::_build_zones() {}
void MainWindow::_build_sources() {}
void MainWindow::_switch_tab(int) {}
void MainWindow::apply_skin(const QString&) {}
void MainWindow::_settings() {}
void MainWindow::_refresh() {}
void MainWindow::_refresh_display(std::set<int>&) {}
void MainWindow::_refresh_indicators(const std::set<int>&) {}

}  // namespace vemra::app
