// Playing the operator's stations: start one, find the playing one, step through the list.
#include <pthread.h>
#include <QLabel>
#include <QListWidget>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

#include "app/main_window.hpp"
#include "app/playlist_rules.hpp"
#include "app/station_record.hpp"
#include "radio/directory.hpp"
#include "widgets/lcd.hpp"

namespace vemra::app {

namespace {

// The listen report blocks on the network, so it runs apart and nobody waits for it.
// `count_click` empty: the program's directory hears of it.
void report_listen(std::function<void(const std::string&)> count_click, std::string uuid) {
    // The directory is told nothing about stations it did not list.
    if (uuid.empty()) return;
    if (!count_click)
        count_click = [](const std::string& id) { radio::default_directory()->count_click(id); };
    try {
        std::thread([fn = std::move(count_click), uuid = std::move(uuid)] {
            pthread_setname_np(pthread_self(), "listen");
            fn(uuid);
        }).detach();
    } catch (const std::system_error& e) {
        std::printf("radio: %s\n", e.what());
        std::fflush(stdout);
    }
}

}  // namespace

void MainWindow::play_station(std::optional<int> i, std::optional<config::Json> st) {
    if (!st) {
        if (!i || *i < 0 || *i >= stations->count()) return;
        st = station_of(stations->item(*i));
    }
    const std::string url = station_url(*st);
    const std::string name = config::text_of(*st, "name");
    // Records from the directory or a hand-edited settings file: only http and https open.
    if (!is_stream_address(url)) {
        status->setText(QStringLiteral("Станция не открыта: ссылка не http:// и не https://"));
        return;
    }
    engine->load_stream(url, name);
    engine->play();
    mode = QStringLiteral("radio");
    _station_url = QString::fromStdString(url);
    _station_name = QString::fromStdString(name);
    _shown_title.reset();
    lcd->title = QString::fromStdString(name);
    lcd->scroll = 0;
    status->setText(QString());
    _renumber_stations();
    _renumber();
    report_listen(_count_click, config::text_of(*st, "uuid"));
}

int MainWindow::_station_index() const {
    if (!_station_url) return -1;
    return find_station(_station_list().get<std::vector<config::Json>>(),
                        _station_url->toStdString());
}

void MainWindow::_station_step(int step) {
    const int row = station_step_row(stations->count(), _station_index(), step);
    if (row >= 0) play_station(row);
}

}  // namespace vemra::app
