#pragma once
// Move-only owners of the FFmpeg contexts the radio thread uses, and FFmpeg's error text.
#include <memory>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace vemra::engine::ff {

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrFreer {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecFreer>;
using Resampler = std::unique_ptr<SwrContext, SwrFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;

// Dictionary that frees itself; FFmpeg takes the options it knows out of it.
class Dict {
  public:
    Dict() = default;
    ~Dict() { av_dict_free(&d_); }
    Dict(const Dict&) = delete;
    Dict& operator=(const Dict&) = delete;
    void set(const char* key, const char* value) { av_dict_set(&d_, key, value, 0); }
    AVDictionary** out() { return &d_; }

  private:
    AVDictionary* d_ = nullptr;
};

// FFmpeg's own message for an error code.
std::string error_text(int code);

// Error carrying FFmpeg's code, so the caller can tell invalid data from the rest.
struct Error : std::runtime_error {
    Error(int c, const std::string& what) : std::runtime_error(what), code(c) {}
    int code;
};

}  // namespace vemra::engine::ff
