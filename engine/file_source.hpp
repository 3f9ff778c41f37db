#pragma once
// A local audio file decoded lazily, block by block, to 48 kHz mono float.
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/ffmpeg_util.hpp"
#include "engine/source.hpp"

namespace vemra::engine {

// Title of a track from its container tags: "artist - title", the title alone, or "".
std::string track_title(const std::string& artist, const std::string& title);

// Has no lock: Engine.lock keeps threads apart for read/seek/close. duration, title, bitrate,
// src_rate are fixed after construction and position() is atomic, so any thread reads those.
class FileSource : public Source {
  public:
    // GUI thread, outside Engine.lock. Throws ff::Error when the file cannot serve as a source.
    explicit FileSource(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    Samples read(int n) override;
    bool finished() const override { return eof_ && buf_.empty(); }
    double position() const override {
        return static_cast<double>(pos_.load(std::memory_order_relaxed)) / SR;
    }
    void seek(double seconds) override;
    void close() override;

    double duration() const override { return duration_; }
    std::string title() const override { return title_; }
    int bitrate() const override { return bitrate_; }
    int src_rate() const override { return src_rate_; }

  private:
    void _start_decoder();
    // The chunk producer: the next converted chunk, or false at the end. Throws on failure.
    bool _decode(Samples& chunk);
    void resample(const AVFrame* frame, Samples& chunk);
    ff::SwrPtr make_resampler(const AVChannelLayout& layout, int format, int rate);

    ff::InputPtr container_;
    AVStream* stream_ = nullptr;
    ff::CodecPtr codec_;
    ff::SwrPtr resampler_;
    int in_channels_ = 0;  // what resampler_ was set up for
    int in_format_ = -1;
    int in_rate_ = 0;
    ff::PacketPtr packet_;
    ff::FramePtr frame_;

    double duration_ = 0.0;
    int bitrate_ = 0;
    int src_rate_ = 0;
    std::string title_;

    // Producer state: packets exhausted, decoder drained, resampler flushed.
    bool sent_eof_ = false;
    bool decoder_done_ = false;
    bool flushed_ = false;

    Samples buf_;
    std::atomic<std::int64_t> pos_{0};
    bool eof_ = false;
};

}  // namespace vemra::engine
