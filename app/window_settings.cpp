// The settings button: runs the settings dialog through the hand-off.
#include "app/window_settings.hpp"

#if __has_include("dialogs/settings_dialog.hpp")
#include "dialogs/settings_dialog.hpp"
#define VEMRA_HAVE_SETTINGS_DIALOG 1
#endif

#include <QLabel>

namespace vemra::app {

void MainWindow::_settings() {
#ifdef VEMRA_HAVE_SETTINGS_DIALOG
    _settings_run<dialogs::SettingsDialog>();
#else
    status->setText(QStringLiteral("Настройки пока недоступны"));
#endif
}

}  // namespace vemra::app
