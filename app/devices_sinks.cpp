// Opening the sound devices and giving each qualifying speaker its network sink.
#include <QLabel>
#include <optional>
#include <system_error>
#include <thread>

#include "app/main_window.hpp"
#include "app/sink_close.hpp"
#include "app/speaker_rules.hpp"
#include "speakers/hik_sink.hpp"

namespace vemra::app {
namespace {

// A stored device name; none, a missing key and a device number of older settings all mean
// the system default.
std::optional<std::string> device_of(const config::Json& s, const char* key) {
    if (!s.contains(key) || !s[key].is_string()) return std::nullopt;
    return s[key].get<std::string>();
}

}  // namespace

void close_later(std::shared_ptr<engine::Sink> sink) {
    if (!sink) return;
    try {
        std::thread([sink] { sink->close(); }).detach();
    } catch (const std::system_error&) {
        sink->close();  // no thread to spare: closing here is still better than a lost session
    }
}

void MainWindow::_apply_audio_devices() {
    std::string mic_error;
    std::string monitor_error;
    if (!engine->mic.open(device_of(s, "mic_device"))) mic_error = engine->mic.error();
    if (!engine->monitor.open(device_of(s, "monitor_device")))
        monitor_error = engine->monitor.error();
    // The line shows at most 90 characters of the report; the tooltip holds all of it.
    status->set_text(QString::fromStdString(device_status_text(mic_error, monitor_error)),
                     QString::fromStdString(device_report(mic_error, monitor_error)));
}

void MainWindow::_make_sinks() {
    const auto previous = engine->sinks.get();
    engine::SinkList fresh;
    const config::Json& list = s["speakers"];
    if (list.is_array()) {
        for (const config::Json& rec : list) {
            const auto args = sink_args(rec);
            if (args)
                fresh.push_back(std::make_shared<speakers::HikSink>(args->ip, args->user,
                                                                    args->password, args->name));
            else
                fresh.push_back(nullptr);
        }
    }
    engine->set_sinks(std::move(fresh));
    if (previous)
        for (const auto& sink : *previous) close_later(sink);
}

}  // namespace vemra::app
