// The tile strip, per-speaker volume and mute, announcement targets and the monitor choice.
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <cmath>

#include "app/main_window.hpp"
#include "app/speaker_rules.hpp"
#include "dialogs/settings_dialog.hpp"
#include "widgets/speaker_tile.hpp"

namespace vemra::app {
namespace {

constexpr int kNoTileHeight = 100;

// The combo box data of a target: the text "all" for MONITOR_ALL, the plain number for the rest.
// monitor_target_of reads it back, so the two must change together.
QVariant monitor_data(int target) {
    if (target == engine::Engine::MONITOR_ALL) return QStringLiteral("all");
    return target;
}

int monitor_target_of(const QVariant& data) {
    if (data.typeId() == QMetaType::QString)
        return data.toString() == QStringLiteral("all") ? engine::Engine::MONITOR_ALL
                                                        : engine::Engine::MONITOR_OFF;
    // Data that holds no number, such as that of a box with no current item, turns the monitor
    // off.
    bool ok = false;
    const int v = data.toInt(&ok);
    return ok ? v : engine::Engine::MONITOR_OFF;
}

}  // namespace

void MainWindow::_build_tiles() {
    // setParent(nullptr) takes an old tile off the strip at once, while deleteLater leaves the
    // object alive until the event loop runs, so a rebuild started from a tile's own signal does
    // not destroy the sender. The loop after it frees what the layout still holds, such as the
    // closing stretch, which would otherwise pile up with each rebuild.
    for (widgets::SpeakerTile* t : tiles) {
        t->setParent(nullptr);
        t->deleteLater();
    }
    while (tiles_lay->count() > 0) delete tiles_lay->takeAt(0);
    tiles.clear();

    const std::vector<double> vols = engine->spk_volume.values();
    const std::vector<bool> mutes = engine->spk_mute.values();
    const int n = engine->n;
    for (int i = 0; i < n; ++i) {
        // A speaker the engine's lists do not reach starts at volume 1.0 and unmuted. The volume
        // is rounded, not truncated: 0.29 * 100 is slightly below 29 in doubles and would land on
        // 28.
        const auto k = static_cast<std::size_t>(i);
        auto* t = new widgets::SpeakerTile(i, tiles_host);
        // State first, signals after: building writes nothing back into the engine.
        t->vol->setValue(static_cast<int>(std::lround((k < vols.size() ? vols[k] : 1.0) * 100)));
        t->mute->setChecked(k < mutes.size() && mutes[k]);
        t->air->setChecked(air.count(i) > 0);
        connect(t, &widgets::SpeakerTile::volume_changed, this, &MainWindow::_spk_volume);
        connect(t, &widgets::SpeakerTile::mute_changed, this, &MainWindow::_spk_mute);
        connect(t, &widgets::SpeakerTile::air_changed, this, &MainWindow::_air_changed);
        tiles_lay->addWidget(t);
        tiles.push_back(t);
    }
    tiles_lay->addStretch(1);
    // Needs the tiles in place, since it writes into the `tiles` list.
    _update_tiles_text();

    // The first tile's height stands for all. The scroll bar's height is added so that the bar,
    // when it appears, does not take room from the tiles.
    const int h = tiles.empty() ? kNoTileHeight : tiles.front()->sizeHint().height();
    tiles_area->setFixedHeight(h + tiles_area->horizontalScrollBar()->sizeHint().height() + 4);
}

void MainWindow::_spk_volume(int i, float v) {
    if (i >= 0 && static_cast<std::size_t>(i) < engine->spk_volume.size())
        engine->spk_volume.set(static_cast<std::size_t>(i), widen(v));
}

void MainWindow::_spk_mute(int i, bool on) {
    if (i >= 0 && static_cast<std::size_t>(i) < engine->spk_mute.size())
        engine->spk_mute.set(static_cast<std::size_t>(i), on);
}

std::set<int> MainWindow::_targets() const {
    return targets_or_all(air, engine->n);
}

// `air` changes first because both the label and _targets read it. With three speakers, marking
// index 1 sends {1}; unmarking it again leaves no mark and sends {0, 1, 2}.
void MainWindow::_air_changed(int i, bool on) {
    if (on)
        air.insert(i);
    else
        air.erase(i);
    _show_air();
    engine->set_live_targets(_targets());
}

void MainWindow::_air_all() {
    air.clear();
    for (widgets::SpeakerTile* t : tiles) {
        // With the button's signals blocked, clearing the marks cannot come back as one change per
        // tile; the engine gets its new targets once, after the loop.
        const QSignalBlocker quiet(t->air);
        t->air->setChecked(false);
    }
    _show_air();
    engine->set_live_targets(_targets());
}

void MainWindow::_show_air() {
    all_btn->setChecked(air.empty());
    air_lbl->setText(QString::fromStdString(air_label_text(air)));
}

void MainWindow::_update_tiles_text() {
    const config::Json& list = s["speakers"];
    if (!list.is_array()) return;
    // Tiles follow the engine's speaker count and records follow the settings, so the lengths may
    // differ; tiles past the shorter one keep their text.
    const std::size_t count = std::min(tiles.size(), list.size());
    for (std::size_t k = 0; k < count; ++k) {
        const config::Json& rec = list[k];
        tiles[k]->name->setText(
            widgets::cut_name(QString::fromStdString(config::text_of(rec, "name"))));
        tiles[k]->ip->setText(speaker_enabled(rec)
                                  ? QString::fromStdString(config::text_of(rec, "ip"))
                                  : QStringLiteral("отключена"));
    }
}

void MainWindow::_fill_monitor() {
    // Clearing and refilling moves the current index. If that reached _monitor_changed, it would
    // overwrite the engine's target, which is read below to choose the item.
    const QSignalBlocker quiet(mon);
    mon->clear();
    mon->addItem(QStringLiteral("выкл"), engine::Engine::MONITOR_OFF);
    const int n = engine->n;
    // The label counts from 1 and the data from 0: "колонку 1" carries 0.
    for (int i = 0; i < n; ++i) mon->addItem(QStringLiteral("колонку %1").arg(i + 1), i);
    mon->addItem(QStringLiteral("все вместе"), QStringLiteral("all"));
    dialogs::SettingsDialog::_select(mon, monitor_data(engine->monitor_target));
}

void MainWindow::_monitor_changed() {
    engine->monitor_target = monitor_target_of(mon->currentData());
    _save_settings();
}

}  // namespace vemra::app
