#pragma once
// Move-only owners of FFmpeg contexts and the text of FFmpeg error codes.
#include <memory>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libswresample/swresample.h>
}

namespace vemra::engine::ff {

// FFmpeg's free functions take the address of the pointer and null it.
template <class T, void (*Free)(T**)>
struct FreeDeleter {
    void operator()(T* p) const { Free(&p); }
};

using InputPtr =
    std::unique_ptr<AVFormatContext, FreeDeleter<AVFormatContext, avformat_close_input>>;
using CodecPtr = std::unique_ptr<AVCodecContext, FreeDeleter<AVCodecContext, avcodec_free_context>>;
using SwrPtr = std::unique_ptr<SwrContext, FreeDeleter<SwrContext, swr_free>>;
using PacketPtr = std::unique_ptr<AVPacket, FreeDeleter<AVPacket, av_packet_free>>;
using FramePtr = std::unique_ptr<AVFrame, FreeDeleter<AVFrame, av_frame_free>>;

// An option dictionary that frees itself.
class Dict {
  public:
    Dict() = default;
    ~Dict() { av_dict_free(&d_); }
    Dict(const Dict&) = delete;
    Dict& operator=(const Dict&) = delete;

    void set(const char* key, const char* value) { av_dict_set(&d_, key, value, 0); }
    AVDictionary** addr() { return &d_; }

  private:
    AVDictionary* d_ = nullptr;
};

// FFmpeg's text for an error code.
std::string error_text(int err);

// A failure of the media library, carrying its text.
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& what) : std::runtime_error(what) {}
    explicit Error(int err) : std::runtime_error(error_text(err)) {}
};

// Throws Error when `ret` is an FFmpeg failure code; returns it otherwise.
inline int check(int ret) {
    if (ret < 0) throw Error(ret);
    return ret;
}

PacketPtr make_packet();
FramePtr make_frame();

// Opens a local file as "file:" + its absolute path, with only the file protocol allowed, so a
// path can never be taken for another protocol. Probes the streams.
InputPtr open_local_file(const std::string& path);

}  // namespace vemra::engine::ff
