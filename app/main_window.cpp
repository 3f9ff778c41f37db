/*
 * Sets up the running system around the main window and takes it down again. The constructor loads
 * the settings record, creates the engine from it, connects the bridge and builds the widgets;
 * only then does it fill the lists, open the devices and start the engine and the status watcher.
 * Background threads meet the window by two routes: the bridge queues their events into the GUI
 * thread, and the watcher reads a published copy of the speaker addresses.
 */
#include "app/main_window.hpp"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>
#include <utility>

#include "app/password_notice.hpp"
#include "config/store.hpp"
#include "skins/skins.hpp"

namespace vemra::app {

namespace {

// Gives exactly n volumes: an entry that is no number counts as 1.0, missing ones become 1.0 and
// surplus ones are dropped. With n = 3, [0.5, "x"] gives 0.5, 1.0, 1.0.
std::vector<double> volumes_of(const config::Json& list, std::size_t n) {
    std::vector<double> v;
    if (list.is_array())
        for (const auto& x : list) v.push_back(x.is_number() ? x.get<double>() : 1.0);
    v.resize(n, 1.0);
    return v;
}

}  // namespace

MainWindow::MainWindow() : QWidget(nullptr) {
    s = config::load();
    const config::PasswordTrouble passwords = config::last_password_trouble();
    skins::use(s.contains("skin") && s["skin"].is_string() ? s["skin"].get<std::string>()
                                                           : std::string());
    qApp->setStyleSheet(skins::skin_qss());

    const int n = static_cast<int>(s["speakers"].size());
    engine = engine::Engine::create(n);
    engine->master = s["master"].get<double>();
    engine->spk_volume.assign(volumes_of(s["spk_volume"], static_cast<std::size_t>(n)));
    engine->duck_level = s["duck_percent"].get<double>() / 100.0;
    engine->mic_gain = s["mic_gain"].get<double>();
    engine->set_live_duck(s.contains("live_duck") ? s["live_duck"].get<std::string>() : "voice");
    engine->monitor_target = monitor_from_setting(s.value("monitor_target", config::Json(-1)), n);

    // A background thread may drop the last reference, so the deleter only posts the deletion to
    // the GUI thread, where the bridge lives.
    bridge = std::shared_ptr<Bridge>(new Bridge(), [](Bridge* b) { b->deleteLater(); });
    connect(bridge.get(), &Bridge::track_end, this, &MainWindow::_on_track_end);
    connect(bridge.get(), &Bridge::duration, this, &MainWindow::_on_duration);
    engine->set_on_track_end([b = bridge] { emit b->track_end(); });

    durations.clear();
    current = -1;
    air.clear();
    mode = QStringLiteral("file");
    _station_url.reset();
    _station_name.clear();
    _shown_title.reset();

    setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
    setWindowTitle(QString::fromUtf8(WINDOW_TITLE));
    const QString icon = skins::res_path(QStringLiteral("icon.ico"));
    if (QFile::exists(icon)) setWindowIcon(QIcon(icon));
    setAcceptDrops(true);

    _build();
    _space_down = false;
    _space_release = new QTimer(this);
    _space_release->setSingleShot(true);
    _space_release->setInterval(SPACE_RELEASE_GRACE_MS);
    connect(_space_release, &QTimer::timeout, this, &MainWindow::_space_let_go);
    _f9_release = new QTimer(this);
    _f9_release->setSingleShot(true);
    _f9_release->setInterval(SPACE_RELEASE_GRACE_MS);
    connect(_f9_release, &QTimer::timeout, this, &MainWindow::_f9_let_go);

    auto* f9 = new QShortcut(QKeySequence(QStringLiteral("F9")), this);
    f9->setContext(Qt::ApplicationShortcut);
    f9->setAutoRepeat(false);
    // The exchange hands over the press time once and leaves 0 (unknown), so a later activation
    // cannot take a stale time.
    connect(f9, &QShortcut::activated, this,
            [this] { _f9_press(std::exchange(_f9_press_time, 0), false); });
    // A modal dialog holds the shortcut back; the event filter takes F9 there, and takes every
    // release of F9 (window_keys.cpp).
    qApp->installEventFilter(this);

    _load_lists();
    _apply_audio_devices();
    put_password_notice(*status, passwords);  // after the devices' report, which sets the line
    engine->start();
    _make_sinks();

    _watch_ips = std::make_shared<engine::Published<const std::vector<std::string>>>();
    // Published before the watcher starts, so its first read finds a list; the provider captures
    // the shared pointer, not the window.
    _publish_ips();
    watcher = std::make_unique<speakers::StatusWatcher>([ips = _watch_ips] {
        auto list = ips->get();
        return list ? *list : std::vector<std::string>{};
    });
    watcher->start();

    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &MainWindow::_refresh);
    timer->start(REFRESH_MS);

    resize(560, 820);
}

MainWindow::~MainWindow() {
    if (qApp) qApp->removeEventFilter(this);
    // Cleared even after a normal close, so the engine no longer holds the callback with its
    // reference to the bridge.
    if (engine) engine->set_on_track_end(nullptr);
    // A window destroyed without being closed still leaves no threads feeding it.
    if (!_shut_down) {
        if (watcher) watcher->stop();
        if (engine) engine->shutdown();
    }
}

std::vector<std::string> MainWindow::_enabled_ips() const {
    std::vector<std::string> ips;
    const auto it = s.find("speakers");
    if (it == s.end() || !it->is_array()) return ips;
    for (const auto& sp : *it) {
        if (!sp.is_object()) continue;
        const auto en = sp.find("enabled");
        // Only an explicit false leaves a speaker out; a missing or non-boolean mark counts as
        // enabled.
        if (en != sp.end() && en->is_boolean() && !en->get<bool>()) continue;
        ips.push_back(config::text_of(sp, "ip"));
    }
    return ips;
}

// Each call publishes a new immutable list, so one the watcher's thread is still reading does not
// change under it.
void MainWindow::_publish_ips() {
    if (_watch_ips)
        _watch_ips->set(std::make_shared<const std::vector<std::string>>(_enabled_ips()));
}

// An index past the list means all speakers, anything unrecognised means off. With n = 3, 2 stays
// 2, 3 gives all, -1 and 1.5 give off. The range is tested before narrowing to int, so 4294967297
// cannot wrap to 1.
int MainWindow::monitor_from_setting(const config::Json& v, int n) {
    if (v.is_string() && v.get<std::string>() == "all") return engine::Engine::MONITOR_ALL;
    if (v.is_number_integer()) {
        const long long i = v.get<long long>();
        if (i >= n) return engine::Engine::MONITOR_ALL;
        if (i >= 0) return static_cast<int>(i);
    }
    return engine::Engine::MONITOR_OFF;
}

// MONITOR_ALL is tested first because it is negative too and would otherwise be stored as -1,
// which reads back as off.
config::Json MainWindow::monitor_to_setting(int target) {
    if (target == engine::Engine::MONITOR_ALL) return "all";
    if (target < 0) return -1;
    return target;
}

}  // namespace vemra::app
