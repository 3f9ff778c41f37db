// Stand-ins for the speaker, talk and announcement operations until they are written; the
// speaker-UI work deletes this file.
#include "app/main_window.hpp"

namespace vemra::app {

void MainWindow::_spk_volume(int, float) {}
void MainWindow::_spk_mute(int, bool) {}
void MainWindow::_build_tiles() {}
void MainWindow::_fill_monitor() {}
void MainWindow::_air_changed(int, bool) {}
void MainWindow::_air_all() {}
void MainWindow::_show_air() {}
std::set<int> MainWindow::_targets() const {
    return {};
}
void MainWindow::_ptt_down() {}
void MainWindow::_ptt_up() {}
void MainWindow::_live_clicked(bool) {}
void MainWindow::_live_toggle() {}
void MainWindow::_show_live() {}
void MainWindow::_set_blink(bool) {}
void MainWindow::_ann_add() {}
void MainWindow::_ann_del() {}
void MainWindow::_ann_play() {}
void MainWindow::_monitor_changed() {}
void MainWindow::_apply_audio_devices() {}
void MainWindow::_make_sinks() {}
void MainWindow::_apply_speaker_list(const SpeakerMapping&) {}
void MainWindow::_update_tiles_text() {}
void MainWindow::_fit_ann() {}

}  // namespace vemra::app
