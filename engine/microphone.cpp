/*
 * Captures sound through PortAudio and hands it out in blocks of any requested size. The capture
 * callback passes each device buffer to _cb(), which converts it to SR, publishes its peak and
 * queues it; read() takes samples from that queue under the same lock. open() and close() manage
 * the stream and leave the queue alone, which clear() empties. Failures in open() become a stored
 * text and a false result.
 */
#include "engine/microphone.hpp"

#include "engine/published.hpp"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "engine/devices.hpp"
#include "engine/sound_stream.hpp"

namespace vemra::engine {

namespace {

int capture_callback(const void* input, void*, unsigned long frames,
                     const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
    // user is the Microphone given to Pa_OpenStream, so the object must outlive the stream. One
    // float32 channel makes input a plain sample array.
    static_cast<Microphone*>(user)->_cb(static_cast<const float*>(input), frames);
    return paContinue;
}

}  // namespace

int capture_rate(double default_rate) {
    // Written as a negation so that NaN also falls back to SR.
    if (!(default_rate >= 1.0)) return SR;
    // Keeps the cast below within the range of int.
    if (default_rate > 1e9) return SR;
    return static_cast<int>(default_rate);
}

// A null or empty buffer gives no samples; a rate equal to SR or not positive copies the input
// unchanged.
Samples convert_to_sr(const float* in, std::size_t m, int rate) {
    if (!in || m == 0) return {};
    if (rate == SR || rate <= 0) return Samples(in, in + m);
    const std::uint64_t num = static_cast<std::uint64_t>(m) * SR;
    const std::uint64_t den = static_cast<std::uint64_t>(rate);
    std::uint64_t k = num / den;
    const std::uint64_t rest = num % den;
    // Integer rounding, halves to even: one sample at 32 000 Hz is 1.5, k = 1 is odd, so it
    // becomes 2. Five at 96 000 Hz are 2.5 and stay 2.
    if (2 * rest > den || (2 * rest == den && (k & 1u))) ++k;
    Samples out(k);
    // A single output sample takes the first input, as the spacing below would divide by zero.
    if (k == 1) out[0] = in[0];
    if (k < 2) return out;
    // Position j is j * (m - 1) / (k - 1), kept as an exact fraction so both ends are whole.
    const std::uint64_t steps = k - 1;
    // For 441 samples at 44 100 Hz, k is 480: j = 1 gives p = 440, so i = 0 and frac = 440/479.
    for (std::uint64_t j = 0; j < k; ++j) {
        const std::uint64_t p = j * (m - 1);
        const std::uint64_t i = p / steps;
        const double frac = static_cast<double>(p % steps) / static_cast<double>(steps);
        const double a = in[i];
        // The last j lands on i = m - 1 with frac 0; taking in[i] directly there avoids reading
        // past the buffer.
        out[j] = frac == 0.0 ? in[i] : static_cast<float>(a + (in[i + 1] - a) * frac);
    }
    return out;
}

// Thread rules: `lock` guards `q` (callback and the mixing thread, after Engine.lock);
// `stream` belongs to the GUI thread; the rest is published as atomics or as a shared text.
struct Microphone::Impl {
    mutable std::mutex lock;
    ChunkQueue q;
    std::atomic<float> level{0.f};
    std::atomic<int> rate{SR};
    std::atomic<bool> running{false};
    SharedText error;
    SoundStream stream;
};

Microphone::Microphone() : impl_(std::make_unique<Impl>()) {}

// Closes while impl_ still exists, because the callback reaches the queue and level through it.
Microphone::~Microphone() {
    close();
}

bool Microphone::open(const std::optional<std::string>& device) {
    close();
    if (!sound_library_available()) {
        impl_->error.set(sound_library_missing_text());
        return false;
    }
    PaDeviceIndex index = paNoDevice;
    const PaDeviceInfo* info = nullptr;
    try {
        // No index from find_device means the system default input.
        const std::optional<int> found = find_device(device, "input");
        index = found ? *found : Pa_GetDefaultInputDevice();
        if (index == paNoDevice) throw std::runtime_error("нет устройства ввода по умолчанию");
        info = Pa_GetDeviceInfo(index);
        if (!info) throw std::runtime_error(sound_error_text(paInvalidDevice));
    } catch (const std::exception& e) {
        impl_->error.set("микрофон не найден (" + std::string(e.what()) + ")");
        return false;
    }
    // Set before the stream starts, because _cb() converts from this rate from its first buffer
    // on.
    impl_->rate = capture_rate(info->defaultSampleRate);

    PaStreamParameters params{};
    params.device = index;
    params.channelCount = 1;
    params.sampleFormat = paFloat32;
    params.suggestedLatency = info->defaultHighInputLatency;
    PaStream* raw = nullptr;
    PaError err = Pa_OpenStream(&raw, &params, nullptr, impl_->rate.load(),
                                paFramesPerBufferUnspecified, paNoFlag, capture_callback, this);
    // Owns raw before the start is tried; impl_->stream receives it only when the start succeeds.
    SoundStream stream(err == paNoError ? raw : nullptr);
    if (err == paNoError) err = Pa_StartStream(raw);
    if (err != paNoError) {
        impl_->error.set("микрофон не открылся (" + sound_error_text(err) + ")");
        return false;
    }
    impl_->stream = std::move(stream);
    impl_->running = true;
    impl_->error.set("");
    return true;
}

// running drops first, so has_stream() is already false while the device closes. Queued sound and
// the last level stay.
void Microphone::close() {
    impl_->running = false;
    impl_->stream.reset();
}

void Microphone::clear() {
    std::lock_guard g(impl_->lock);
    impl_->q.clear();
}

// The block starts as zeros, so whatever the queue cannot fill is silence; n of 0 or less gives an
// empty block.
Samples Microphone::read(int n) {
    Samples out(static_cast<std::size_t>(n > 0 ? n : 0), 0.f);
    std::lock_guard g(impl_->lock);
    impl_->q.read_into(out.data(), out.size());
    return out;
}

bool Microphone::has_stream() const {
    return impl_->running;
}
float Microphone::level() const {
    return impl_->level;
}
std::string Microphone::error() const {
    return impl_->error.get();
}
int Microphone::rate() const {
    return impl_->rate;
}
std::size_t Microphone::queued() const {
    std::lock_guard g(impl_->lock);
    return impl_->q.samples();
}

void Microphone::_set_rate(int hz) {
    impl_->rate = hz;
}

// Converts, measures and allocates before taking the lock, so read() waits only for the queue
// work.
void Microphone::_cb(const float* in, unsigned long frames) {
    Samples x = convert_to_sr(in, frames, impl_->rate);
    float peak = 0.f;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    impl_->level = peak;
    Block chunk = make_block(std::move(x));
    std::lock_guard g(impl_->lock);
    // Trimming drops whole chunks, oldest first: 48 000 queued samples plus a new 480 exceed SR,
    // so the oldest chunk goes.
    impl_->q.push(std::move(chunk));
    while (impl_->q.samples() > static_cast<std::size_t>(SR)) impl_->q.drop_oldest();
}

}  // namespace vemra::engine
