#include "engine/ffmpeg_util.hpp"

#include <filesystem>
#include <new>

namespace vemra::engine::ff {

std::string error_text(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(err, buf, sizeof buf) < 0) return "ошибка FFmpeg " + std::to_string(err);
    return buf;
}

PacketPtr make_packet() {
    PacketPtr p(av_packet_alloc());
    if (!p) throw std::bad_alloc();
    return p;
}

FramePtr make_frame() {
    FramePtr f(av_frame_alloc());
    if (!f) throw std::bad_alloc();
    return f;
}

InputPtr open_local_file(const std::string& path) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    // FFmpeg takes a C string: a name cut at a NUL would open another file.
    if (ec || path.empty() || path.find('\0') != std::string::npos) throw Error(AVERROR(ENOENT));
    const std::string url = "file:" + abs.string();

    Dict opts;
    opts.set("protocol_whitelist", "file");
    AVFormatContext* raw = nullptr;
    // On failure FFmpeg frees the context itself and nulls `raw`.
    check(avformat_open_input(&raw, url.c_str(), nullptr, opts.addr()));
    InputPtr ctx(raw);
    check(avformat_find_stream_info(ctx.get(), nullptr));
    return ctx;
}

}  // namespace vemra::engine::ff
