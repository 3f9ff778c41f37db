#pragma once
// Move-only owner of a PortAudio stream: stops and closes it on reset and destruction,
// ignoring the library's failures, so a device always ends closed.
#include <portaudio.h>

#include <atomic>
#include <string>
#include <utility>

namespace vemra::engine {

// Streams owned right now; a rescan terminates PortAudio and would free them under their owners.
inline std::atomic<int>& live_sound_streams() {
    static std::atomic<int> count{0};
    return count;
}

class SoundStream {
  public:
    SoundStream() = default;
    explicit SoundStream(PaStream* stream) : stream_(stream) {
        if (stream_) ++live_sound_streams();
    }
    ~SoundStream() { reset(); }
    SoundStream(SoundStream&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)) {}
    SoundStream& operator=(SoundStream&& other) noexcept {
        if (this != &other) {
            reset();
            stream_ = std::exchange(other.stream_, nullptr);
        }
        return *this;
    }
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // Stopping waits for a running callback to return, so the owner's state is not changed
    // under it afterwards.
    void reset() {
        if (!stream_) return;
        Pa_StopStream(stream_);
        Pa_CloseStream(stream_);
        stream_ = nullptr;
        --live_sound_streams();
    }

    PaStream* get() const { return stream_; }
    explicit operator bool() const { return stream_ != nullptr; }

  private:
    PaStream* stream_ = nullptr;
};

// The library's own text for a failure code.
inline std::string sound_error_text(PaError code) {
    const char* text = Pa_GetErrorText(code);
    return text ? text : "неизвестная ошибка";
}

}  // namespace vemra::engine
