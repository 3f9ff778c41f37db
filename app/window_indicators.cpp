// The 33 ms refresh, talk and speaker part: live button release and blink, microphone meter
// and state, and each tile's meter, lamp with tooltip and on-air mark.
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>

#include "app/main_window.hpp"
#include "speakers/hik_sink.hpp"
#include "widgets/led.hpp"
#include "widgets/meter.hpp"
#include "widgets/speaker_tile.hpp"

namespace vemra::app {

namespace {

// The steady clock does not jump when the system time is set, so the blink keeps its pace.
double monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The first match wins: a closed microphone hides every other state, and an open one that is not
// live gives an empty text.
QString mic_text(bool open, bool live, bool voice, const std::string& live_duck) {
    if (!open) return QStringLiteral("не подключён");
    if (live && voice && live_duck == "voice") return QStringLiteral("говорят → музыка тише");
    if (live && voice) return QStringLiteral("в эфире");
    if (live) return QStringLiteral("в эфире, тишина");
    return {};
}

// Only a boolean false disables here; a missing key or a value of another type leaves the speaker
// enabled.
bool enabled(const config::Json& sp) {
    const auto it = sp.find("enabled");
    return it == sp.end() || !it->is_boolean() || it->get<bool>();
}

// A failure text from the network is shown as it stands, never taken as markup.
QString plain_tip(const QString& text) {
    // Qt tooltips detect markup by themselves, so text that looks like it is escaped first: "<b>"
    // then shows as those three characters.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

// Every setToolTip sends the widget an event, so an unchanged tip is left alone.
void set_tip(QWidget* w, const QString& tip) {
    if (w->toolTip() != tip) w->setToolTip(tip);
}

}  // namespace

void MainWindow::_refresh_indicators(const std::set<int>& on_air) {
    const bool live = engine->live();
    // Live talk can end without a click on the button. setChecked does not emit clicked, so
    // releasing the button here does not act as a press by the operator.
    if (live_btn->isChecked() && !live) {
        live_btn->setChecked(false);
        _show_live();
    }
    // The half second of the clock decides the phase: 10.2 s gives 20, even, off; 10.6 s gives 21,
    // odd, on. Late or skipped refreshes therefore do not slow the blink.
    if (live) _set_blink(static_cast<long long>(std::floor(monotonic_seconds() * 2.0)) % 2 == 1);

    const bool open = engine->mic.has_stream();
    mic_meter->set_level(open ? engine->mic.level() * engine->mic_gain.load() : 0.0);
    const bool voice = open && live && engine->voice.load();
    const auto duck = engine->live_duck.get();
    mic_state->setText(mic_text(open, live, voice, duck ? *duck : std::string()));

    const std::map<std::string, bool> online = watcher->online()->entries();
    const std::vector<double> levels = engine->levels.values();
    // The local shared_ptr keeps this list and its sinks alive through the loop, even if the
    // engine is given another list meanwhile.
    const std::shared_ptr<const engine::SinkList> sinks = engine->sinks.get();
    const config::Json& speakers = s["speakers"];
    // Only tiles that have a settings record are refreshed; the levels and sinks may be shorter
    // still and are checked by index below.
    const std::size_t count = std::min(tiles.size(), speakers.size());
    for (std::size_t i = 0; i < count; ++i) {
        widgets::SpeakerTile* tile = tiles[i];
        const config::Json& sp = speakers[i];
        tile->meter->set_level(i < levels.size() ? levels[i] : 0.0);

        const bool addressed = on_air.count(static_cast<int>(i)) > 0;
        // Being on air outranks every other lamp state, a disabled speaker's included.
        if (addressed) {
            tile->led->set_state(QStringLiteral("air"));
        } else if (!enabled(sp)) {
            tile->led->set_state(QStringLiteral("none"));
        } else {
            const speakers::HikSink* sink = nullptr;
            bool has_sink = false;
            if (sinks && i < sinks->size() && (*sinks)[i]) {
                has_sink = true;
                // A sink of another type leaves `sink` null while has_sink stays true, so the
                // connection and error checks below test the pointer too.
                sink = dynamic_cast<const speakers::HikSink*>((*sinks)[i].get());
            }
            const auto found = online.find(config::text_of(sp, "ip"));
            const bool known = found != online.end();
            // A connected sink is asked before the watcher's answer, so the lamp is "on" even when
            // the address is missing there or marked offline.
            if (has_sink && sink && sink->connected()) {
                tile->led->set_state(QStringLiteral("on"));
                set_tip(tile->led, QStringLiteral("звук идёт в колонку"));
            } else if (has_sink && known && found->second) {
                // A sink without an error text yet is shown as still connecting.
                const std::string error = sink ? sink->error() : std::string();
                tile->led->set_state(QStringLiteral("off"));
                set_tip(tile->led,
                        plain_tip(QStringLiteral("колонка в сети, но звук не принимает: ") +
                                  (error.empty() ? QStringLiteral("подключаюсь...")
                                                 : QString::fromStdString(error))));
            } else if (!known) {
                // No entry for the address gives "none"; an entry that says offline gives "off"
                // further down, with the same tooltip.
                tile->led->set_state(QStringLiteral("none"));
                set_tip(tile->led, QStringLiteral("не отвечает"));
            } else if (found->second) {
                // Reached only without a sink: an online speaker that has one was taken by a
                // branch above.
                tile->led->set_state(QStringLiteral("on"));
                set_tip(tile->led, QStringLiteral("в сети, но не задан пароль"));
            } else {
                tile->led->set_state(QStringLiteral("off"));
                set_tip(tile->led, QStringLiteral("не отвечает"));
            }
        }
        // Set on each refresh, outside the lamp's branches, so the mark also goes out once the
        // speaker is no longer addressed.
        tile->set_air(addressed);
    }
}

}  // namespace vemra::app
