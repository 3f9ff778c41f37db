#pragma once
// The settings dialog hand-off, written over the dialog's type so that any dialog with the
// settings dialog's interface can run it.
#include <QDialog>
#include <QString>

#include "app/main_window.hpp"
#include "engine/devices.hpp"
#include "skins/palette.hpp"

namespace vemra::app {

template <class Dialog>
void MainWindow::_settings_run() {
    // While something is on the air the devices stay open, so the talk goes on.
    const bool refresh = !engine->ann_state().has_value();
    if (refresh) {
        engine->mic.close();
        engine->monitor.close();
        engine::refresh_devices();
    }
    Dialog dlg(s, this);
    const QString old_skin = skins::T.qtext("key");
    connect(&dlg, &Dialog::skin_preview, this, &MainWindow::apply_skin);
    const bool accepted = dlg.exec() == QDialog::Accepted;
    // A stop signal cancels the dialog and closes the window under it: nothing more to do.
    if (_shut_down) return;
    if (!accepted) {
        if (skins::T.qtext("key") != old_skin) apply_skin(old_skin);
    } else {
        engine->duck_level = s["duck_percent"].template get<double>() / 100.0;
        engine->mic_gain = s["mic_gain"].template get<double>();
        engine->set_live_duck(s.contains("live_duck") ? s["live_duck"].template get<std::string>()
                                                      : std::string("voice"));
        SpeakerMapping mapping;
        for (const auto& old : dlg.mapping) mapping.push_back(old);
        _apply_speaker_list(mapping);
        _publish_ips();
    }
    if (accepted || refresh) _apply_audio_devices();
    if (accepted) {
        _update_tiles_text();
        _save_settings();
        _make_sinks();
    }
}

}  // namespace vemra::app
