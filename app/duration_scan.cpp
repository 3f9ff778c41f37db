#include "app/duration_scan.hpp"
#include "app/file_names.hpp"

#include <pthread.h>

#include <cstdio>
#include <system_error>
#include <thread>

#include "app/main_window.hpp"
#include "engine/ffmpeg_util.hpp"

namespace vemra::app {

double measure_duration(const std::string& path) noexcept {
    try {
        const engine::ff::InputPtr in = engine::ff::open_local_file(path);
        const std::int64_t d = in->duration;
        if (d == AV_NOPTS_VALUE || d <= 0) return 0.0;
        return static_cast<double>(d) / AV_TIME_BASE;
    } catch (...) {
        // Unreadable files simply show no length.
        return 0.0;
    }
}

void start_duration_scan(std::vector<std::string> todo, DurationReport report) {
    if (todo.empty()) return;
    try {
        std::thread([todo = std::move(todo), report = std::move(report)] {
            pthread_setname_np(pthread_self(), "durations");
            for (const std::string& p : todo) report(p, measure_duration(p));
        }).detach();
    } catch (const std::system_error& e) {
        // The rows then stay without a length until the next start.
        std::printf("durations: %s\n", e.what());
        std::fflush(stdout);
    }
}

}  // namespace vemra::app

// ---- the window's side of the scan ----

namespace vemra::app {

void MainWindow::_scan_durations() {
    std::vector<std::string> todo;
    for (const QString& p : _paths())
        if (!durations.count(p)) todo.push_back(path_bytes_std(p));
    // The thread shares the bridge, so a report after the window is gone meets a live object.
    start_duration_scan(std::move(todo), [b = bridge](const std::string& p, double d) {
        emit b->duration(path_text(QByteArray::fromStdString(p)), d);
    });
}

void MainWindow::_on_duration(const QString& path, double d) {
    durations[path] = d;
    _renumber();
}

}  // namespace vemra::app
