#include "app/duration_scan.hpp"
#include "app/file_names.hpp"

#include <pthread.h>
#include <QListWidget>
#include <QTimer>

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

namespace {

// One detached thread "durations" running `work`.
void run_scan(std::function<void()> work) {
    try {
        std::thread([work = std::move(work)] {
            pthread_setname_np(pthread_self(), "durations");
            work();
        }).detach();
    } catch (const std::system_error& e) {
        // The rows then stay without a length until the next start.
        std::printf("durations: %s\n", e.what());
        std::fflush(stdout);
    }
}

}  // namespace

void start_duration_scan(std::vector<std::string> todo, DurationReport report) {
    if (todo.empty()) return;
    run_scan([todo = std::move(todo), report = std::move(report)] {
        for (const std::string& p : todo) report(p, measure_duration(p));
    });
}

}  // namespace vemra::app

// ---- the window's side of the scan ----

namespace vemra::app {

namespace {

// How long the reports must pause before the total is summed again in row order.
constexpr int TOTAL_CHECK_MS = 250;
// Reports of a scan are labelled together at most this often: each change of a row makes the
// list lay all its rows out again, so labelling per report would cost rows x reports.
constexpr int DURATION_LABEL_MS = 100;

// Starts a single-shot timer of the window, made at first use; `restart` starts it afresh.
void arm(MainWindow* w, QTimer*& timer, int ms, void (MainWindow::*fn)(), bool restart) {
    if (!timer) {
        timer = new QTimer(w);
        timer->setSingleShot(true);
        timer->setInterval(ms);
        QObject::connect(timer, &QTimer::timeout, w, fn);
    }
    if (restart || !timer->isActive()) timer->start();
}

}  // namespace

void MainWindow::_scan_durations() {
    QStringList todo;
    for (const QString& p : _paths())
        if (!durations.count(p)) todo << p;
    if (todo.isEmpty()) return;
    // The thread turns each text into its file name itself (that costs per path) and reports
    // the row's own text. It shares the bridge, so a report after the window is gone meets a
    // live object.
    run_scan([todo = std::move(todo), b = bridge] {
        for (const QString& p : todo) emit b->duration(p, measure_duration(path_bytes_std(p)));
    });
}

void MainWindow::_on_duration(const QString& path, double d) {
    double& entry = durations[path];
    const double change = d - entry;  // entry 0 also for a path not measured before
    entry = d;
    const std::optional<QList<int>> rows = _rows_holding(path);
    if (!rows) {
        // Rows added or moved since the last full pass: their places are not known yet, so the
        // next batch labels all rows.
        _rows_counted = -1;
    } else {
        // A path in no row, or a value the rows already show: nothing to relabel.
        if (rows->isEmpty() || change == 0.0) return;
        _total += static_cast<double>(rows->size()) * change;
        // Added up in arrival order the total may differ from the row-order sum in its last
        // bits; once the reports pause it is summed again as a full pass sums it.
        arm(this, _total_check, TOTAL_CHECK_MS, &MainWindow::_sum_total, true);
        _labels_due.insert(path);
    }
    arm(this, _label_timer, DURATION_LABEL_MS, &MainWindow::_label_due, false);
}

void MainWindow::_label_due() {
    // Rows added or moved since the last full pass (with or without reports due): label all.
    if (_rows_counted != playlist->count()) {
        _renumber();
        return;
    }
    for (const QString& path : std::as_const(_labels_due)) {
        const std::optional<QList<int>> rows = _rows_holding(path);
        if (!rows) {
            _renumber();
            return;
        }
        _label_rows(*rows, path);
    }
    _labels_due.clear();
    _show_total();
}

}  // namespace vemra::app
