// The transport of playlist files: start a row, play, pause, stop, skip, seek and the rule at
// the end of a track. Stations are started in stations_play.cpp.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>

#include "app/file_names.hpp"
#include "app/main_window.hpp"
#include "app/playlist_rules.hpp"
#include "widgets/lcd.hpp"
#include "widgets/time_format.hpp"

namespace vemra::app {

// Loads first and changes the window's state only after that succeeded: when the file does not
// open, the current row, mode and title stay as they were and only the status line tells of it. An
// index outside the list is ignored.
void MainWindow::play_index(int i) {
    if (i < 0 || i >= playlist->count()) return;
    QListWidgetItem* item = playlist->item(i);
    const QString path = item->data(Qt::UserRole).toString();
    std::shared_ptr<engine::FileSource> src;
    try {
        src = engine->load(path_bytes_std(path));
    } catch (const std::exception& e) {
        status->setText(QStringLiteral("Не открылся файл: ") + file_name(path_shown(path)));
        std::printf("load: %s\n", e.what());
        std::fflush(stdout);
        return;
    }
    current = i;
    _current_item = item;
    const double duration = src->duration();
    durations[path] = duration;
    engine->play();
    mode = QStringLiteral("file");
    // Mode and address are both changed before _renumber_stations, which takes the playing mark
    // off the station row by them.
    _station_url.reset();
    _renumber_stations();

    // The title from the file wins; the name made from the path stands in when it is empty.
    QString name = QString::fromStdString(src->title());
    if (name.isEmpty()) name = display_name(path_shown(path));
    lcd->title = QString::number(i + 1) + QStringLiteral(". ") + name + QStringLiteral(" (") +
                 widgets::fmt_time(duration) + QStringLiteral(")");
    lcd->scroll = 0;
    lcd->info = info_line(src->bitrate(), src->src_rate());
    status->setText(QString());
    _renumber();
    playlist->scrollToItem(item);
}

// The order of the cases matters: a paused source is resumed first, whichever page is open; then
// the station page plays a station; then a stopped file starts again without being loaded anew;
// otherwise a playlist row is loaded.
void MainWindow::play() {
    const bool loaded = engine->track.get() != nullptr;
    if (loaded && engine->paused) {
        engine->pause();
        return;
    }
    if (pages->currentIndex() == 1) {
        int row = stations->currentRow();
        // With no row selected, the playing station is taken, or the first row when none is found.
        // play_station ignores row 0 of an empty list.
        if (row == -1) row = std::max(0, _station_index());
        play_station(row);
        return;
    }
    if (loaded && !engine->playing && current >= 0 && mode == QLatin1String("file")) {
        engine->play();
        return;
    }
    const int row = playlist->currentRow();
    // The selected row comes before the current one; with neither, it is row 0, which play_index
    // ignores in an empty playlist.
    play_index(row >= 0 ? row : std::max(0, current));
}

void MainWindow::pause() {
    engine->pause();
}

// A stream is unloaded whole, whereas a file is only stopped: play() counts on a loaded track to
// start it again.
void MainWindow::stop() {
    if (mode == QLatin1String("radio"))
        engine->unload();
    else
        engine->stop();
}

int MainWindow::_next_index(int step) {
    // Made once, on the first call, and kept. It is used only while _random_row is empty, so a
    // picker set there decides the shuffle order.
    static const RandomPick fallback = system_random();
    return next_row(playlist->count(), current, step, shuffle->isChecked(), repeat->isChecked(),
                    _random_row ? _random_row : fallback);
}

void MainWindow::next() {
    if (mode == QLatin1String("radio")) {
        _station_step(+1);
        return;
    }
    const int i = _next_index(+1);
    if (i >= 0) play_index(i);
}

void MainWindow::prev() {
    if (mode == QLatin1String("radio")) {
        _station_step(-1);
        return;
    }
    // More than 3 seconds in, the button goes back to the start of the track: at 3.5 s it rewinds,
    // at 2 s it moves to the previous row. `src` holds the source alive while its position is
    // read.
    if (auto src = engine->track.get(); src && src->position() > 3.0) {
        engine->seek(0.0);
        return;
    }
    const int i = _next_index(-1);
    if (i >= 0) play_index(i);
}

void MainWindow::_on_track_end() {
    // The report is queued: when the operator has started, stopped or replaced anything since
    // the file ended, the report is stale and must not take the new source away.
    {
        // The lock covers the check alone and is released before play_index or stop call into the
        // engine. A live source is never taken as ended here.
        std::lock_guard g(engine->lock);
        const auto src = engine->track.get();
        if (engine->playing || !src || src->live() || !src->finished()) return;
    }
    const int i = _next_index(+1);
    if (i >= 0)
        play_index(i);
    else
        engine->stop();
}

void MainWindow::_seek() {
    const auto src = engine->track.get();
    if (!src || src->duration() == 0.0) return;
    // The slider counts thousandths of the track: 250 on a 200 s file seeks to 50 s. A zero
    // duration gives no scale to seek on, hence the return above.
    engine->seek(pos->value() / 1000.0 * src->duration());
}

}  // namespace vemra::app
