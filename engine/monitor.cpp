/*
 * Plays blocks on a local PortAudio output through a short queue between two threads. Blocks enter
 * by push and leave in _cb, which the device calls whenever it needs samples, so neither side
 * waits for the other beyond the queue lock. open builds and starts the stream before it lets push
 * accept anything, and close undoes this in reverse order. A failed open leaves the monitor
 * closed, with the reason in the error text.
 */
#include "engine/monitor.hpp"

#include "engine/published.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

#include "engine/devices.hpp"
#include "engine/sound_stream.hpp"

namespace vemra::engine {

namespace {

// What the device may be behind the engine: 8 blocks, 160 ms.
constexpr std::size_t MAX_QUEUED_BLOCKS = 8;

// `user` is the LocalMonitor passed to Pa_OpenStream. Answering paContinue even when the queue ran
// dry keeps the device running through gaps.
int playback_callback(const void*, void* output, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
    static_cast<LocalMonitor*>(user)->_cb(static_cast<float*>(output), frames);
    return paContinue;
}

}  // namespace

// Thread rules: `lock` guards `q` (mixing thread's push, device callback); `stream` belongs
// to the GUI thread; push reads only the atomic `accepting`, never the stream handle.
struct LocalMonitor::Impl {
    mutable std::mutex lock;
    ChunkQueue q;
    std::atomic<bool> accepting{false};
    SharedText error;
    // Declared last, so destroyed first: the callback has ended before the queue and lock it uses
    // go away.
    SoundStream stream;
};

LocalMonitor::LocalMonitor() : impl_(std::make_unique<Impl>()) {}

LocalMonitor::~LocalMonitor() {
    // _cb reaches its state through impl_, so the stream must stop while impl_ is still set.
    close();
}

bool LocalMonitor::open(const std::optional<std::string>& device) {
    close();
    if (!sound_library_available()) {
        impl_->error.set(sound_library_missing_text());
        return false;
    }
    try {
        const std::optional<int> found = find_device(device, "output");
        const PaDeviceIndex index = found ? *found : Pa_GetDefaultOutputDevice();
        if (index == paNoDevice) throw std::runtime_error("нет устройства вывода по умолчанию");
        const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
        if (!info) throw std::runtime_error(sound_error_text(paInvalidDevice));

        PaStreamParameters params{};
        params.device = index;
        params.channelCount = 1;
        params.sampleFormat = paFloat32;
        params.suggestedLatency = info->defaultLowOutputLatency;
        PaStream* raw = nullptr;
        PaError err =
            Pa_OpenStream(&raw, nullptr, &params, SR, BLOCK, paNoFlag, playback_callback, this);
        if (err != paNoError) throw std::runtime_error(sound_error_text(err));
        // Owned before the start, so a failed Pa_StartStream still closes the stream on the throw.
        SoundStream stream(raw);
        err = Pa_StartStream(raw);
        if (err != paNoError) throw std::runtime_error(sound_error_text(err));
        impl_->stream = std::move(stream);
    } catch (const std::exception& e) {
        impl_->error.set("вывод на ПК не открылся (" + std::string(e.what()) + ")");
        return false;
    }
    impl_->accepting = true;
    impl_->error.set("");
    return true;
}

void LocalMonitor::close() {
    // Cleared first, so blocks arriving while the stream stops are turned away.
    impl_->accepting = false;
    // Waits for a running callback, which may need `lock`; holding `lock` here would deadlock.
    impl_->stream.reset();
}

void LocalMonitor::push(Block block) {
    if (!impl_->accepting || !block) return;
    std::lock_guard g(impl_->lock);
    // With 8 blocks waiting, a ninth makes 9 and the oldest goes: a slow device loses old sound
    // instead of falling further behind.
    impl_->q.push(std::move(block));
    while (impl_->q.chunks() > MAX_QUEUED_BLOCKS) impl_->q.drop_oldest();
}

bool LocalMonitor::is_open() const {
    return impl_->accepting;
}

std::string LocalMonitor::error() const {
    return impl_->error.get();
}

std::size_t LocalMonitor::queued_blocks() const {
    std::lock_guard g(impl_->lock);
    return impl_->q.chunks();
}

std::size_t LocalMonitor::queued_samples() const {
    std::lock_guard g(impl_->lock);
    return impl_->q.samples();
}

void LocalMonitor::_cb(float* out, unsigned long frames) {
    // Zeros first, so whatever the queue cannot fill plays as silence.
    std::fill(out, out + frames, 0.f);
    std::lock_guard g(impl_->lock);
    impl_->q.read_into(out, frames);
}

void LocalMonitor::_set_open(bool open) {
    impl_->accepting = open;
}

}  // namespace vemra::engine
