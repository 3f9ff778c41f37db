/*
 * Turns FFmpeg error codes into text, using the bare number when av_strerror fails.
 */
#include "engine/stream_ffmpeg.hpp"

namespace vemra::engine::ff {

std::string error_text(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, buf, sizeof buf) < 0) return "FFmpeg error " + std::to_string(code);
    return buf;
}

}  // namespace vemra::engine::ff
