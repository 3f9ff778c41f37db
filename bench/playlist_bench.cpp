// The real main window with long playlists of real files: start, the duration scan and the list
// operations, for 1 000, 10 000 and 50 000 stored rows.
//
// Figures per case:
//   wall      time from the start of the case until its work is done (for a start: window shown)
//   stall     the longest time the event loop did not run (a zero-delay heartbeat timer), from
//             the operation's start until its work is done
//   gui cpu   the GUI thread's CPU time (CLOCK_THREAD_CPUTIME_ID) over the same span, measured
//             in a second run of the case without the heartbeat, whose spinning would count
//
// Files: one short MP3 made once with the ffmpeg CLI, hard-linked under long Cyrillic names.
// Safe run: APPDATA, HOME, XDG_* point into a fresh temporary folder; the settings hold one
// disabled loopback speaker and sound devices that do not exist, so nothing is opened or sent.
//
//   bench_playlist [--rows 1000,10000,50000] [--ops-rows 10000] [--deadline 600] [--no-ops]
//                  [--only <text in the names of the operations to run>]
//
// Run it under Xvfb (DISPLAY) or with QT_QPA_PLATFORM=offscreen.
#include <time.h>
#include <unistd.h>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/file_names.hpp"
#include "app/main_window.hpp"
#include "config/paths.hpp"
#include "config/settings.hpp"
#include "config/store.hpp"
#include "skins/fonts.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vemra::app::MainWindow;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double gui_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Longest gap between two runs of a zero-delay timer: how long the event loop was held.
class Heartbeat {
  public:
    explicit Heartbeat(bool on) {
        if (!on) return;
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            max_gap_ =
                std::max(max_gap_, std::chrono::duration<double, std::milli>(now - last_).count());
            last_ = now;
        });
        last_ = Clock::now();
        timer_.start();
    }
    // The gap still open counts too.
    double max_gap() const {
        return timer_.isActive() ? std::max(max_gap_, ms_since(last_)) : -1.0;
    }

  private:
    QTimer timer_;
    Clock::time_point last_;
    double max_gap_ = 0.0;
};

// Runs the event loop until `done` holds and then `settle_ms` longer, or until the deadline.
// Gives the time until `done` first held, or nullopt at the deadline. The check runs every
// 2 ms from a timer, so the loop idles in between as the program's own loop does.
std::optional<double> run_until(const std::function<bool()>& done, double deadline_s,
                                double settle_ms = 300) {
    const auto start = Clock::now();
    std::optional<double> done_ms;
    QEventLoop loop;
    QTimer check;
    check.setInterval(2);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (!done_ms && done()) done_ms = ms_since(start);
        if ((done_ms && ms_since(start) - *done_ms >= settle_ms) ||
            ms_since(start) > deadline_s * 1e3)
            loop.quit();
    });
    check.start();
    loop.exec();
    return done_ms;
}

struct Env {
    fs::path root;
    fs::path media;
    fs::path tone;

    Env() {
        char tmpl[] = "/tmp/vemra-playlist-bench-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
        root = tmpl;
        media = root / "Музыка";
        for (const char* d : {"appdata", "home", "data", "config", "cache", "run"})
            fs::create_directories(root / d);
        fs::permissions(root / "run", fs::perms::owner_all);
        fs::create_directories(media);
        setenv("APPDATA", (root / "appdata").c_str(), 1);
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        unsetenv("PULSE_SERVER");
        // Every ALSA device of this run is the null plugin.
        std::ofstream(root / "home" / ".asoundrc")
            << "pcm.!default {\n  type asym\n  playback.pcm { type null }\n"
               "  capture.pcm { type null }\n}\n";
        vemra::config::reset_paths();
        tone = media / "tone.mp3";
        const std::string cmd =
            "ffmpeg -nostdin -hide_banner -v error -y -f lavfi -i "
            "sine=frequency=440:sample_rate=44100:duration=0.6 -ac 1 -b:a 64k '" +
            tone.string() + "'";
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("ffmpeg failed");
    }
    ~Env() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // `n` hard links of the tone under long Cyrillic names in `folder` (made once).
    std::vector<QString> files(const std::string& folder, int n) const {
        const fs::path dir = media / folder;
        fs::create_directories(dir);
        std::vector<QString> out;
        out.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            char num[16];
            std::snprintf(num, sizeof num, "%05d", i);
            const fs::path p = dir / (std::string("Очень длинное название композиции номер ") +
                                      num + " — Исполнитель с длинным именем (ремастер 2024).mp3");
            std::error_code ec;
            if (!fs::exists(p, ec)) fs::create_hard_link(tone, p);
            out.push_back(vemra::app::path_text(QByteArray::fromStdString(p.string())));
        }
        return out;
    }

    void write_settings(const std::vector<QString>& playlist) const {
        vemra::config::Json s = vemra::config::default_settings();
        vemra::config::Json sp = vemra::config::new_speaker(0);
        sp["ip"] = "127.0.0.9";
        sp["enabled"] = false;
        s["speakers"] = vemra::config::Json::array({sp});
        s["spk_volume"] = vemra::config::Json::array({1.0});
        s["mic_device"] = "vemra-bench-no-such-mic";
        s["monitor_device"] = "vemra-bench-no-such-monitor";
        vemra::config::Json list = vemra::config::Json::array();
        for (const QString& p : playlist) list.push_back(vemra::app::path_bytes_std(p));
        s["playlist"] = std::move(list);
        std::error_code ec;
        fs::remove(vemra::config::SETTINGS(), ec);
        vemra::config::save(s);
    }
};

std::unique_ptr<MainWindow> shown_window() {
    auto w = std::make_unique<MainWindow>();
    w->show();
    run_until([&] { return w->windowHandle() && w->windowHandle()->isExposed(); }, 30, 0);
    return w;
}

void close_window(std::unique_ptr<MainWindow>& w) {
    w->close();
    w.reset();
    QCoreApplication::processEvents();
}

struct Figures {
    double wall = 0, stall = 0, cpu = 0;
    bool finished = true;
};

void print(const char* what, int rows, const Figures& f, const char* extra = "") {
    std::printf("%-34s %6d rows  wall %9.1f ms  stall %8.1f ms  gui cpu %9.1f ms%s%s\n", what, rows,
                f.wall, f.stall, f.cpu, f.finished ? "" : "  (NOT FINISHED by the deadline)",
                extra);
    std::fflush(stdout);
}

// Start with `rows` stored rows: window shown, then the scan until every path is measured.
void start_case(const Env& env, int rows, double deadline) {
    const std::vector<QString> paths = env.files("lib", rows);
    Figures shown;
    Figures scan;
    for (const bool heartbeat : {true, false}) {
        env.write_settings(paths);
        const auto t0 = Clock::now();
        const double c0 = gui_cpu_ms();
        auto w = shown_window();
        const double shown_ms = ms_since(t0);
        const double c_shown = gui_cpu_ms();
        const auto t1 = Clock::now();
        Heartbeat hb(heartbeat);
        const std::optional<double> ok = run_until(
            [&] { return w->durations.size() >= static_cast<std::size_t>(rows); }, deadline);
        if (heartbeat) {
            shown.wall = shown_ms;
            scan.wall = ok ? *ok : ms_since(t1);
            scan.stall = hb.max_gap();
            scan.finished = ok.has_value();
        } else {
            shown.cpu = c_shown - c0;
            scan.cpu = gui_cpu_ms() - c_shown;
            scan.finished = scan.finished && ok.has_value();
        }
        close_window(w);
    }
    shown.stall = shown.wall;  // the event loop was not running before the window was shown
    print("start: window shown", rows, shown);
    print("start: duration scan", rows, scan);
}

// One operation on a window holding `rows` rows whose durations are known, so that no scan
// runs unless the operation adds new files. `op` runs from the event loop; `done` tells when
// its work (a scan included) is over.
std::string only_ops;

void op_case(const char* what, const Env& env, int rows, double deadline,
             const std::function<void(MainWindow&)>& setup,
             const std::function<void(MainWindow&)>& op,
             const std::function<bool(MainWindow&)>& done) {
    if (std::string(what).find(only_ops) == std::string::npos) return;
    const std::vector<QString> paths = env.files("lib", rows);
    Figures f;
    for (const bool heartbeat : {true, false}) {
        env.write_settings({});
        auto w = shown_window();
        for (const QString& p : paths) w->durations[p] = 0.6;
        if (rows > 0) w->add_paths(QStringList(paths.begin(), paths.end()));
        setup(*w);
        run_until([] { return true; }, 5, 200);
        Heartbeat hb(heartbeat);
        const auto t0 = Clock::now();
        const double c0 = gui_cpu_ms();
        bool ran = false;
        QTimer::singleShot(0, w.get(), [&] {
            op(*w);
            ran = true;
        });
        const std::optional<double> ok = run_until([&] { return ran && done(*w); }, deadline);
        if (!ok)
            std::printf("  (%s: %d rows, %zu durations at the deadline)\n", what,
                        w->playlist->count(), w->durations.size());
        if (heartbeat) {
            f.wall = ok ? *ok : ms_since(t0);
            f.stall = hb.max_gap();
            f.finished = ok.has_value();
        } else {
            f.cpu = gui_cpu_ms() - c0;
            f.finished = f.finished && ok.has_value();
        }
        close_window(w);
    }
    print(what, rows, f);
}

std::vector<int> parse_list(const char* s) {
    std::vector<int> out;
    for (const char* p = s; *p;) {
        out.push_back(std::atoi(p));
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
    }
    return out;
}

void select_rows(QListWidget* list, const std::function<bool(int)>& chosen) {
    QItemSelection sel;
    for (int r = 0; r < list->count(); ++r)
        if (chosen(r)) sel.select(list->model()->index(r, 0), list->model()->index(r, 0));
    list->selectionModel()->select(sel, QItemSelectionModel::Select);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {1000, 10000, 50000};
    int ops_rows = 10000;
    double deadline = 600;
    bool ops = true;
    std::string only;  // runs only the operations whose name holds this text
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rows" && i + 1 < argc)
            sizes = parse_list(argv[++i]);
        else if (a == "--ops-rows" && i + 1 < argc)
            ops_rows = std::atoi(argv[++i]);
        else if (a == "--deadline" && i + 1 < argc)
            deadline = std::atof(argv[++i]);
        else if (a == "--no-ops")
            ops = false;
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
    }
    Env env;
    QApplication app(argc, argv);
    vemra::skins::use_fonts();
    std::printf("platform %s, deadline %.0f s per case\n",
                QGuiApplication::platformName().toUtf8().constData(), deadline);

    for (int rows : sizes) start_case(env, rows, deadline);
    if (!ops) return 0;

    const int n = ops_rows;
    only_ops = only;
    const auto nothing = [](MainWindow&) {};
    const auto at_once = [](MainWindow&) { return true; };

    const std::vector<QString> folder = env.files("folder", n);
    const QString folder_path =
        vemra::app::path_text(QByteArray::fromStdString((env.media / "folder").string()));
    op_case(
        "add a folder of new files + scan", env, 0, deadline, nothing,
        [&](MainWindow& w) { w.add_paths({folder_path}); },
        [&](MainWindow& w) {
            return w.playlist->count() == n && w.durations.size() >= static_cast<std::size_t>(n);
        });

    const std::vector<QString> dropped = env.files("drop", 1000);
    op_case(
        "drop 1000 new files + scan", env, n, deadline, nothing,
        [&](MainWindow& w) {
            QMimeData data;
            QList<QUrl> urls;
            for (const QString& p : dropped)
                urls << QUrl::fromLocalFile(QString::fromUtf8(vemra::app::path_bytes(p)));
            data.setUrls(urls);
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            // Straight to the window's handler: a shown window takes drops only from a drag
            // that the platform runs.
            static_cast<QObject&>(w).event(&drop);
        },
        [&](MainWindow& w) {
            return w.playlist->count() == n + 1000 &&
                   w.durations.size() >= static_cast<std::size_t>(n + 1000);
        });

    op_case(
        "remove 5000 selected (one block)", env, n, deadline,
        [&](MainWindow& w) {
            select_rows(w.playlist, [&](int r) { return r >= n / 4 && r < n / 4 + n / 2; });
        },
        [](MainWindow& w) { w.remove_selected(); }, at_once);
    op_case(
        "remove 5000 selected (every 2nd)", env, n, deadline,
        [&](MainWindow& w) { select_rows(w.playlist, [](int r) { return r % 2 == 1; }); },
        [](MainWindow& w) { w.remove_selected(); }, at_once);
    op_case(
        "remove 1 row at the top", env, n, deadline,
        [&](MainWindow& w) { select_rows(w.playlist, [](int r) { return r == 0; }); },
        [](MainWindow& w) { w.remove_selected(); }, at_once);
    op_case(
        "clear", env, n, deadline, nothing, [](MainWindow& w) { w.clear_playlist(); }, at_once);
    // What an internal drop of 100 selected rows does: one move per row, inside the drag.
    op_case(
        "drag-move 100 rows to the end", env, n, deadline, nothing,
        [&](MainWindow& w) {
            auto* drag = new QDrag(w.playlist);
            for (int k = 0; k < 100; ++k)
                w.playlist->model()->moveRow(QModelIndex(), 0, QModelIndex(), w.playlist->count());
            delete drag;
        },
        at_once);
    op_case(
        "skin switch", env, n, deadline, nothing,
        [](MainWindow& w) { w.apply_skin(QStringLiteral("graphite")); }, at_once);
    return 0;
}
