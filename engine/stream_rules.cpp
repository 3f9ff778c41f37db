/*
 * Normalises what a station sends and classifies FFmpeg error codes, so the connection code gets
 * clean text, a bit rate, a demuxer name or a yes/no verdict. The functions keep no state between
 * calls, so they need no locking or call order. strip_space and ascii_lower prepare header text
 * for the lookups, decode feeds fix_text, and pick_bitrate builds on parse_icy_br.
 */
#include "engine/stream_rules.hpp"

#include <cerrno>
#include <charconv>

#include "common/text.hpp"
#include "engine/cp1251.hpp"

extern "C" {
#include <libavutil/error.h>
}

namespace vemra::engine {
namespace {

// Plain comparisons rather than std::isspace, whose result depends on the locale and is undefined
// for negative char values such as UTF-8 bytes can have.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The order matters: Cyrillic Windows-1251 text is rarely valid UTF-8, while valid UTF-8 could
// also pass as Windows-1251 and come out garbled.
std::string decode(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    if (auto text = cp1251_to_utf8(bytes)) return *text;
    return utf8_replace_invalid(bytes);
}

}  // namespace

// The result points into the caller's characters and must not outlive them.
std::string_view strip_space(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

std::string fix_text(std::string_view bytes) {
    std::string text = decode(bytes);
    // "A\r\n\r\n B " becomes "A\n\n\n B "; the empty lines this creates are skipped below, giving
    // "A - B".
    for (char& c : text)
        if (c == '\r') c = '\n';
    std::string out;
    std::string_view rest = text;
    while (true) {
        const auto nl = rest.find('\n');
        const std::string_view line = strip_space(rest.substr(0, nl));
        if (!line.empty()) {
            if (!out.empty()) out += " - ";
            out += line;
        }
        // Must come before the step past the break: npos + 1 wraps to 0 and the loop would never
        // end.
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return out;
}

bool title_says_something(std::string_view value) {
    return value.find_first_not_of(" -") != std::string_view::npos;
}

std::optional<long> parse_icy_br(std::string_view value) {
    const std::string_view field = strip_space(value.substr(0, value.find(',')));
    if (field.empty()) return std::nullopt;
    std::string_view digits = field;
    // std::from_chars accepts a minus sign but not a plus.
    if (digits.front() == '+') digits.remove_prefix(1);
    long n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The whole field must be consumed, so "128k" is refused, as is a number too large for long.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return n;
}

int pick_bitrate(const std::optional<std::string>& icy_br, long long input_bit_rate) {
    // A missing header reads as "0" and so falls through to the input's rate: 128000 gives 128.
    const auto br = parse_icy_br(icy_br.value_or("0"));
    if (br && *br != 0) return static_cast<int>(*br);
    return input_bit_rate > 0 ? static_cast<int>(input_bit_rate / 1000) : 0;
}

std::string demuxer_of_content_type(std::string_view content_type) {
    const std::string type =
        ascii_lower(strip_space(content_type.substr(0, content_type.find(';'))));
    for (const char* mp3 :
         {"audio/mpeg", "audio/mp3", "audio/mpeg3", "audio/x-mpeg", "audio/x-mp3"})
        if (type == mp3) return "mp3";
    for (const char* aac : {"audio/aac", "audio/aacp", "audio/x-aac", "audio/x-aacp"})
        if (type == aac) return "aac";
    return "";
}

bool certificate_refused(std::string_view open_log) {
    return ascii_lower(open_log).find("certificate") != std::string::npos;
}

bool stream_ended(int av_error) {
    return av_error == AVERROR_EOF || av_error == AVERROR(EIO);
}

bool decoder_refused_packet(int av_error) {
    // EAGAIN and EOF describe the decoder's state, not the packet's content.
    return av_error < 0 && av_error != AVERROR(ENOMEM) && av_error != AVERROR(EAGAIN) &&
           av_error != AVERROR_EOF;
}

}  // namespace vemra::engine
