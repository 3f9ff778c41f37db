/*
 * Keeps one process-wide table from window id to the last corner wish; setting, looking up and
 * forgetting all go through wishes() and hold its mutex, so they may run on different threads.
 */
#include "platform/window_corners.hpp"

#include <mutex>
#include <unordered_map>

namespace vemra::platform {
namespace {

struct Wishes {
    std::mutex m;
    std::unordered_map<std::uintptr_t, Corners> by_window;
};

Wishes& wishes() {
    static Wishes w;
    return w;
}

}  // namespace

void set_window_corners(std::uintptr_t window_id, Corners wish) noexcept {
    // Id 0 never gets an entry, so looking it up gives nullopt.
    if (window_id == 0) return;
    try {
        auto& w = wishes();
        std::lock_guard lock(w.m);
        // A second wish for the same window replaces the first.
        w.by_window[window_id] = wish;
    } catch (const std::exception&) {
        // Only an allocation can fail here; a lost wish changes nothing on this platform.
    }
}

std::optional<Corners> window_corners(std::uintptr_t window_id) {
    auto& w = wishes();
    std::lock_guard lock(w.m);
    auto it = w.by_window.find(window_id);
    if (it == w.by_window.end()) return std::nullopt;
    return it->second;
}

void forget_window_corners(std::uintptr_t window_id) noexcept {
    auto& w = wishes();
    std::lock_guard lock(w.m);
    w.by_window.erase(window_id);
}

}  // namespace vemra::platform
