#include "app/duration_scan.hpp"

#include <pthread.h>

#include <cstdio>
#include <system_error>
#include <thread>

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
