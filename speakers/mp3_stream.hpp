#pragma once
// The sink's sound path: float blocks -> 16-bit samples -> libmp3lame (48 kHz mono 128 kbit/s,
// bit reservoir off) -> a bare stream of 384-byte MPEG-1 Layer III frames.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace vemra::speakers {

// Clipped to -1..1, times 32767, truncated toward zero; NaN gives 0.
std::int16_t to_s16(float x);
// to_s16 of n samples from `in` into `out`.
void to_s16_all(const float* in, std::size_t n, std::int16_t* out);

// FFmpeg's libmp3lame encoder context; move-only. Throws std::runtime_error when it cannot be
// made. Used by one thread.
class Mp3Encoder {
  public:
    static constexpr int RATE = 48000;
    static constexpr int FRAME = 1152;
    static constexpr long BIT_RATE = 128000;
    // Bytes of one encoded frame: a constant bit rate without padding at 48 kHz.
    static constexpr std::size_t FRAME_BYTES = FRAME * BIT_RATE / 8 / RATE;  // 384
    using Packet = std::function<void(const std::uint8_t* data, std::size_t size)>;

    // LAME's quality, FFmpeg's compression_level: 0 slowest .. 9 fastest, -1 LAME's default.
    static constexpr int QUALITY = 7;  // chosen by bench_quality
    explicit Mp3Encoder(int quality = QUALITY);
    ~Mp3Encoder();
    Mp3Encoder(Mp3Encoder&&) noexcept;
    Mp3Encoder& operator=(Mp3Encoder&&) noexcept;

    // Encodes one frame of FRAME samples; hands every packet the encoder returns to `out`.
    void encode(const std::int16_t* samples, const Packet& out);
    // The encoder's own frame of FRAME samples, to be filled before encode(out); this saves
    // a copy of every frame.
    std::int16_t* frame();
    void encode(const Packet& out);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One session's stream: the encoder plus the samples carried over to the next block.
class Mp3Stream {
  public:
    // Converts and appends the block; encodes every whole frame and writes its packets.
    void feed(const float* samples, std::size_t n, const Mp3Encoder::Packet& write);

    std::size_t pending() const { return fill_; }   // always below FRAME after feed
    std::size_t frames() const { return frames_; }  // frames handed to the encoder

  private:
    Mp3Encoder encoder_;
    std::size_t fill_ = 0;  // samples carried over, already in the encoder's frame
    std::size_t frames_ = 0;
};

}  // namespace vemra::speakers
