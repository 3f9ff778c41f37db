// Opening the radio directory from the radio page.
#include "app/main_window.hpp"
#include "dialogs/directory_dialog.hpp"

namespace vemra::app {

void MainWindow::_radio_catalog() {
    dialogs::RadioCatalog dlg(
        this, [this](const radio::Station& st) { play_station(std::nullopt, st); },
        [this](const radio::Station& st) { add_station(st); });
    dlg.exec();
}

}  // namespace vemra::app
