#pragma once
// The one main window. Its methods live in files by concern: window_*.cpp (construction,
// layout, refresh, keys, skin switch, settings hand-off, saving and closing), playlist*.cpp,
// transport_ops.cpp, duration_scan.cpp, stations*.cpp, restore_lists.cpp (playlist, stations
// and transport), speaker_tiles.cpp, talk.cpp, announcements_ui.cpp, devices_sinks.cpp and
// carry_over.cpp (speakers, talk and announcements).
//
// Thread rule: every member runs in the GUI thread, except _watch_ips, which the status
// watcher reads from its own thread through the address provider.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/bridge.hpp"
#include "config/settings.hpp"
#include "engine/engine.hpp"
#include "engine/published.hpp"
#include "speakers/status_watcher.hpp"
#include "widgets/elided_label.hpp"  // status: its setText keeps the tooltip in step

class QButtonGroup;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QEvent;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace vemra::widgets {
class HMeter;
class Lcd;
class SpeakerTile;
}  // namespace vemra::widgets

namespace vemra::app {

// Caption painted in the title bar.
inline constexpr char APP_TITLE[] = "VEMRA РАМО";
// Title the system shows for the window (task bar).
inline constexpr char WINDOW_TITLE[] = "Vemra Рамо";
inline constexpr char VERSION[] = "0.2";
// File endings the playlist takes, compared with the lower-cased file name.
inline constexpr std::array<std::string_view, 8> AUDIO_EXT = {".mp3", ".wav", ".flac", ".ogg",
                                                              ".m4a", ".aac", ".wma",  ".opus"};
// Refresh period of the screen, milliseconds.
inline constexpr int REFRESH_MS = 33;
// How long a release of the space bar or F9 waits for the press that X11 sends right after it for
// a held key (a repeat that arrived too late to be marked as one), milliseconds.
inline constexpr int SPACE_RELEASE_GRACE_MS = 60;
// Largest gap of server time between the release and the press of one X11 repeat pair,
// milliseconds; a finger cannot let go and press again this fast.
inline constexpr unsigned F9_REPEAT_PAIR_MS = 10;

// For each position of a new speaker list, the speaker's index in the old list; nullopt for a
// speaker added in the settings dialog.
using SpeakerMapping = std::vector<std::optional<int>>;

class MainWindow : public QWidget {
    Q_OBJECT
  public:
    // Loads the settings and starts the whole system: engine, devices, sinks, watcher, refresh.
    // The window is left hidden.
    MainWindow();
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // ---- state (construction) ----
    config::Json s;  // the settings record of the run; keys replaced in place, never re-made
    std::shared_ptr<engine::Engine> engine;
    // Shared with the threads that emit through it, so a late emit never meets a freed bridge.
    std::shared_ptr<Bridge> bridge;
    std::map<QString, double> durations;    // file path -> seconds, filled by the duration scan
    int current = -1;                       // playing playlist row, -1 for none
    std::set<int> air;                      // marked targets; empty means all; never saved
    QString mode = QStringLiteral("file");  // "file" or "radio"
    std::optional<QString> _station_url;
    QString _station_name;
    std::optional<QString> _shown_title;
    QListWidgetItem* _current_item = nullptr;  // item last started by play_index
    bool _space_down = false;                  // space bar holds push-to-talk
    // Running while a release of the held space bar waits to see whether its press follows;
    // when it fires, push-to-talk ends.
    QTimer* _space_release = nullptr;
    // F9 toggles live talk once per hold: held from a press that toggled until a release that
    // no press follows within the grace (_f9_release running) or, by server time, at once.
    bool _f9_down = false;
    QTimer* _f9_release = nullptr;
    quint64 _f9_up_time = 0;     // server time of the last release of held F9, 0 unknown
    quint64 _f9_press_time = 0;  // server time of the press the shortcut is about to take
    std::unique_ptr<speakers::StatusWatcher> watcher;
    QTimer* timer = nullptr;
    // Addresses of the enabled speakers in list order, re-published whenever the speaker list
    // changes; the watcher's thread reads this copy, never the settings record.
    std::shared_ptr<engine::Published<const std::vector<std::string>>> _watch_ips;
    bool _shut_down = false;  // closeEvent has stopped the watcher and the engine

    // ---- display and transport panel ----
    QVBoxLayout* body_lay = nullptr;
    widgets::Lcd* lcd = nullptr;
    QSlider* pos = nullptr;                                   // 0..1000 of the track's duration
    std::vector<std::pair<QToolButton*, QString>> transport;  // button and glyph kind
    QPushButton* shuffle = nullptr;
    QPushButton* repeat = nullptr;
    QSlider* master = nullptr;  // 0..100

    // ---- speaker panel, talk controls, announcements ----
    std::vector<widgets::SpeakerTile*> tiles;
    QWidget* tiles_host = nullptr;
    QHBoxLayout* tiles_lay = nullptr;
    QScrollArea* tiles_area = nullptr;
    QPushButton* all_btn = nullptr;
    QLabel* air_lbl = nullptr;
    QCheckBox* chime = nullptr;
    QPushButton* ptt = nullptr;
    QPushButton* live_btn = nullptr;
    widgets::HMeter* mic_meter = nullptr;
    QLabel* mic_state = nullptr;
    QListWidget* annlist = nullptr;
    QVBoxLayout* _ann_col = nullptr;

    // ---- source pages and bottom bar ----
    QButtonGroup* tab_group = nullptr;
    QStackedWidget* pages = nullptr;
    QListWidget* playlist = nullptr;
    QLabel* pl_info = nullptr;
    QListWidget* stations = nullptr;
    QLabel* radio_info = nullptr;
    QComboBox* mon = nullptr;
    widgets::ElidedLabel* status = nullptr;

    // ---- main window shell ----
    void _build();
    void _build_player();   // title bar, body and the display and transport panel
    void _build_zones();    // speaker panel, talk controls and the announcement panel
    void _build_sources();  // tab bar, source pages and the bottom bar
    void _switch_tab(int k);
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void _space_let_go();  // the space bar no longer holds push-to-talk
    // A press or release of plain F9 in any window of the program; `time` is the event's
    // server time (0 unknown), `marked` its auto-repeat mark.
    void _f9_press(quint64 time, bool marked);
    void _f9_up(quint64 time, bool marked);
    void _f9_let_go();  // the next press of F9 toggles again
    void apply_skin(const QString& key);
    // Grows the shown window until the playlist shows OPEN_PLAYLIST_ROWS rows, or to the
    // screen's free height; never shrinks it. At the first show and after a skin switch.
    void _fit_height();
    int _playlist_row_height() const;  // of a row, also while the playlist is empty
    bool _opened = false;              // the window has had its first show
    void _settings();
    // The hand-off around one run of a settings dialog of type Dialog, built as
    // Dialog(s, this), with the signal skin_preview(QString), exec() and, once accepted,
    // `mapping`. Defined in app/window_settings.hpp.
    template <class Dialog>
    void _settings_run();
    void _refresh();
    void _refresh_display(std::set<int>& on_air);           // steps 1-7
    void _refresh_indicators(const std::set<int>& on_air);  // steps 8-11
    void _save_settings();
    // Addresses of the enabled speakers of the settings record; the watcher's list.
    std::vector<std::string> _enabled_ips() const;
    void _publish_ips();
    // Stored monitor target (-1, an index or "all") to the engine's form and back.
    static int monitor_from_setting(const config::Json& v, int n);
    static config::Json monitor_to_setting(int target);

    // ---- playlist, stations and transport ----
    QListWidgetItem* _station_item(const config::Json& st);
    void _renumber_stations();
    config::Json _station_list() const;  // a JSON array of station records, row order
    void add_station(const config::Json& st);
    void play_station(std::optional<int> i = std::nullopt,
                      std::optional<config::Json> st = std::nullopt);
    int _station_index() const;
    void _radio_catalog();
    void _radio_add_url();
    void _radio_remove();
    void _load_lists();
    void _add_item(const QString& path);
    QStringList _paths() const;
    void _renumber();
    void _scan_durations();
    void _on_duration(const QString& path, double d);
    void add_paths(const QStringList& paths);
    void add_files();
    void add_folder();
    void remove_selected();
    void _rows_moved();
    void clear_playlist();
    void play_index(int i);
    void play();
    void pause();
    void stop();
    int _next_index(int step = 1);
    void _station_step(int step);
    void next();
    void prev();
    void _on_track_end();
    void _seek();

    // ---- speakers, live microphone and announcements ----
    void _spk_volume(int i, float v);
    void _spk_mute(int i, bool on);
    void _build_tiles();
    void _fill_monitor();
    void _air_changed(int i, bool on);
    void _air_all();
    void _show_air();
    std::set<int> _targets() const;
    void _ptt_down();
    void _ptt_up();
    void _live_clicked(bool on);
    void _live_toggle();
    void _show_live();
    void _set_blink(bool on);
    void _ann_add();
    void _ann_del();
    void _ann_play();
    void _monitor_changed();
    void _apply_audio_devices();
    void _make_sinks();
    void _apply_speaker_list(const SpeakerMapping& mapping);
    void _update_tiles_text();
    void _fit_ann();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  public:
    // subsystem 7 additions
    // The shuffle draw, uniform over 0 .. bound-1; empty means the process's generator.
    std::function<int(int bound)> _random_row;
    // Tells the radio directory that its station `uuid` is being listened to; blocking, so
    // play_station runs it on a detached thread. Empty: the program's directory client.
    std::function<void(const std::string& uuid)> _count_click;

    // Playlist labels kept without full passes (playlist.cpp, duration_scan.cpp): a measured
    // duration relabels only the rows of its path, so a scan costs one pass, not one per file.
    QHash<QString, QList<int>> _rows_of;  // path -> its rows, made when a report needs it
    bool _rows_indexed = true;            // _rows_of matches the rows
    int _rows_counted = 0;                // row count of that pass; -1: unknown, relabel all
    double _total = 0.0;                  // the total that pl_info shows
    QTimer* _total_check = nullptr;       // sums the total again in row order once reports pause
    QSet<QString> _labels_due;            // paths the scan reported since the rows were labelled
    QTimer* _label_timer = nullptr;       // labels them together, at most every 100 ms
    bool _moves_pending = false;          // rows moved inside a drag, handled once it drops
    void _append_rows(const QStringList& paths);
    // The rows holding `path`; nullopt when rows were added or moved since the last full pass.
    std::optional<QList<int>> _rows_holding(const QString& path);
    void _label_rows(const QList<int>& rows, const QString& path);
    void _show_total();
    void _sum_total();
    void _rows_moved_now();
    void _label_due();
    void _index_rows();
};

}  // namespace vemra::app
