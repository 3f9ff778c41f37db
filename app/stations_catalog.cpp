// Opening the radio directory from the radio page.
#include "app/main_window.hpp"

namespace vemra::app {

// The directory dialog is not part of the program yet; the button does nothing until it is.
void MainWindow::_radio_catalog() {}

}  // namespace vemra::app
