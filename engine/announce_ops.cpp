// Putting announcements, push-to-talk and live talk on the air and taking them off. GUI thread;
// every change lands between two ticks under Engine.lock.
#include "engine/announcement.hpp"
#include "engine/engine.hpp"

namespace vemra::engine {

void Engine::make_current(std::shared_ptr<Announcement> next) {
    std::lock_guard g(lock);
    // The replaced announcement gets no tail; its file closes now, as its release would.
    if (ann && ann->file) ann->file->close();
    ann = std::move(next);
}

void Engine::start_mic(const std::set<int>& targets, bool with_chime) {
    auto a = std::make_shared<Announcement>(targets, "mic", with_chime);
    std::lock_guard g(lock);
    mic.clear();
    make_current(std::move(a));
}

void Engine::stop_mic() {
    std::lock_guard g(lock);
    if (ann && ann->kind == "mic") ann->held = false;
}

void Engine::start_live(const std::set<int>& targets) {
    auto a = std::make_shared<Announcement>(targets, "live", false);
    a->phase = "main";  // on the air at once: no duck phase, no chime
    std::lock_guard g(lock);
    mic.clear();
    make_current(std::move(a));
    voice = false;
    _voice_hold = 0;
}

void Engine::stop_live() {
    std::lock_guard g(lock);
    if (ann && ann->kind == "live") ann->held = false;
}

void Engine::set_live_targets(const std::set<int>& targets) {
    std::lock_guard g(lock);
    if (ann && ann->kind == "live") ann->targets = targets;
}

void Engine::play_announcement(const std::string& path, const std::set<int>& targets,
                               bool with_chime) {
    // Opens the voice file before the lock: a slow disk holds up the caller, not the clock.
    auto a = std::make_shared<Announcement>(targets, "file", with_chime, path);
    make_current(std::move(a));
}

void Engine::play_announcement_source(std::shared_ptr<Source> file, const std::set<int>& targets,
                                      bool with_chime) {
    auto a = std::make_shared<Announcement>(targets, with_chime, std::move(file));
    make_current(std::move(a));
}

void Engine::cancel_announcement() {
    std::lock_guard g(lock);
    if (!ann) return;
    ann->phase = "release";
    ann->t = 0;
}

}  // namespace vemra::engine
