// The music transport: the current source and its two flags, all under Engine.lock.
#include "engine/engine.hpp"

#include "engine/stream_source.hpp"

namespace vemra::engine {

std::shared_ptr<FileSource> Engine::load(const std::string& path) {
    auto source = std::make_shared<FileSource>(path);  // opens before the lock: the clock runs on
    load_source(source);
    return source;
}

std::shared_ptr<StreamSource> Engine::load_stream(const std::string& url, const std::string& name) {
    auto source = std::make_shared<StreamSource>(url, name);  // connects on its own thread
    load_source(source);
    return source;
}

// The old source is closed explicitly because others may still hold a pointer to it. The playing
// and paused flags are left alone, so a new source takes over the current mode.
std::shared_ptr<Source> Engine::load_source(std::shared_ptr<Source> source) {
    std::lock_guard g(lock);
    if (auto old = track.get()) old->close();
    track.set(source);
    return source;
}

void Engine::play() {
    std::lock_guard g(lock);
    if (!track.get()) return;
    playing = true;
    paused = false;
}

void Engine::pause() {
    std::lock_guard g(lock);
    if (!playing.load()) return;
    const bool now_paused = !paused.load();
    paused = now_paused;
    auto src = track.get();
    // A live station goes on filling its buffer during a pause. Cutting it to about the prebuffer
    // length on resume skips stale audio yet leaves enough to play on without buffering again.
    if (!now_paused && src && src->live()) src->trim(StreamSource::PREBUFFER);
}

void Engine::stop() {
    std::lock_guard g(lock);
    playing = false;
    paused = false;
    // Rewinds a file; a station ignores seek and stays connected, since stop does not close the
    // source.
    if (auto src = track.get()) src->seek(0.0);
}

void Engine::unload() {
    std::lock_guard g(lock);
    playing = false;
    paused = false;
    if (auto src = track.get()) src->close();
    track.set(nullptr);
}

void Engine::seek(double seconds) {
    std::lock_guard g(lock);
    if (auto src = track.get()) src->seek(seconds);
}

}  // namespace vemra::engine
