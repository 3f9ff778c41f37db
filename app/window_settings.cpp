// The settings button: runs the settings dialog through the hand-off.
#include "app/window_settings.hpp"

#include "config/store.hpp"
#include "dialogs/settings_dialog.hpp"

namespace vemra::app {
namespace {

// The settings dialog told, as the status line was at start, which stored passwords the load
// could not open and why, so that their empty fields are explained where they are seen.
class SettingsWithPasswordNote : public dialogs::SettingsDialog {
  public:
    SettingsWithPasswordNote(config::Json& settings, QWidget* parent)
        : SettingsDialog(settings, parent) {
        set_password_trouble(config::last_password_trouble());
    }
};

}  // namespace

void MainWindow::_settings() {
    _settings_run<SettingsWithPasswordNote>();
}

}  // namespace vemra::app
