#pragma once
// Pure rules of the radio connection: text repair of station metadata, the bit-rate field,
// the run of bad packets. No I/O; the connection thread calls them.
#include <optional>
#include <string>
#include <string_view>

namespace vemra::engine {

// White space off both ends (ASCII, as stations and playlists use it).
std::string_view strip_space(std::string_view s);
std::string ascii_lower(std::string_view s);

// Display text of one metadata value: UTF-8, else Windows-1251, else UTF-8 with U+FFFD;
// line breaks become " - " between the non-empty stripped lines.
std::string fix_text(std::string_view bytes);

// A title made only of spaces and hyphens (or empty) says nothing and keeps the old one.
bool title_says_something(std::string_view value);

// The "icy-br" value up to its first ",", as a decimal integer with spaces around allowed;
// nullopt when it is no number. "128,128" gives 128.
std::optional<long> parse_icy_br(std::string_view value);

// Kbit/s of a station: "icy-br" when it is a non-zero number, else the input's bit/s / 1000.
int pick_bitrate(const std::optional<std::string>& icy_br, long long input_bit_rate);

// The FFmpeg demuxer that a station's Content-Type names ("mp3" for "audio/mpeg", "aac" for
// "audio/aacp", parameters and letter case aside); "" when it names none of these.
std::string demuxer_of_content_type(std::string_view content_type);

// A read failure that is the station ending its stream: the end of the input, or, for a
// stream of no announced length, FFmpeg's input/output error for a connection that closed.
bool stream_ended(int av_error);

// A decoding failure that is the packet's fault (invalid data, a damaged header decoded as a
// feature FFmpeg lacks, or a code of no known error, as FFmpeg's AAC decoder gives for some
// frames cut at their start): the packet counts as bad. Only a lack of memory is not.
bool decoder_refused_packet(int av_error);

// True when what FFmpeg logged while a TLS handshake failed is about the peer's certificate
// (its GnuTLS and OpenSSL layers both name it).
bool certificate_refused(std::string_view open_log);

// Consecutive packets with invalid data: up to `limit` are skipped, the next one fails.
class BadPacketRun {
  public:
    explicit BadPacketRun(int limit = 50) : limit_(limit) {}
    // True when the attempt must fail now.
    bool bad() { return ++count_ > limit_; }
    void good() { count_ = 0; }
    int count() const { return count_; }

  private:
    int limit_;
    int count_ = 0;
};

}  // namespace vemra::engine
