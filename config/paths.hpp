#pragma once
// Where the settings live. GUI thread; fixed at first use.
#include <string>

namespace vemra::config {

// "$APPDATA/VemraTesk" when APPDATA is set and not empty; otherwise the per-user
// configuration folder ($XDG_CONFIG_HOME, else ~/.config) joined with "VemraTesk".
const std::string& APP_DIR();
// APP_DIR joined with "settings.json".
const std::string& SETTINGS();

// Reads the environment again; for tests that give each case its own APPDATA.
void reset_paths();

}  // namespace vemra::config
