// The settings button: runs the settings dialog through the hand-off.
#include "app/window_settings.hpp"
#include "dialogs/settings_dialog.hpp"

namespace vemra::app {

void MainWindow::_settings() { _settings_run<dialogs::SettingsDialog>(); }

}  // namespace vemra::app
