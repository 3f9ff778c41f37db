// The sink's encoding path (float blocks -> 16-bit -> libmp3lame, frame carry-over) against
// bare libmp3lame through FFmpeg fed ready 16-bit frames, on the same 60 s of audio, with the
// sink's settings (its quality level taken from Mp3Encoder).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "speakers/mp3_stream.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSeconds = 60;
// 48000 * 60 = 2,880,000 samples, which is exactly 3000 blocks of 960 and 2500 frames of 1152, so
// neither path leaves a tail unread. Another length should stay a multiple of both.
constexpr int kSamples = 48000 * kSeconds;

std::vector<float> make_audio() {
    std::vector<float> x(kSamples);
    // The fixed seed gives the same noise on every start, so byte counts can be compared between
    // runs.
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    for (int i = 0; i < kSamples; ++i) {
        const double t = i / 48000.0;
        // The two tones peak at 0.5 at most, which leaves the noise (deviation 0.05) ample room
        // below full scale.
        x[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * t) +
                                  0.2 * std::sin(2 * M_PI * 1330 * t) *
                                      (0.5 + 0.5 * std::sin(2 * M_PI * 0.5 * t)) +
                                  noise(rng));
    }
    return x;
}

double sink_path(const std::vector<float>& audio, std::size_t& bytes) {
    const auto t0 = Clock::now();
    // Built inside the timed span, just as bare_lame times its codec setup.
    vemra::speakers::Mp3Stream stream;
    bytes = 0;
    for (std::size_t off = 0; off + 960 <= audio.size(); off += 960)
        stream.feed(audio.data() + off, 960,
                    [&](const std::uint8_t*, std::size_t n) { bytes += n; });
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double bare_lame(const std::vector<std::int16_t>& pcm, std::size_t& bytes) {
    const auto t0 = Clock::now();
    const AVCodec* codec = avcodec_find_encoder_by_name("libmp3lame");
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->sample_rate = 48000;
    c->bit_rate = 128000;
    c->sample_fmt = AV_SAMPLE_FMT_S16P;
    av_channel_layout_default(&c->ch_layout, 1);
    // A private option of the encoder, so it goes to priv_data and must be set before
    // avcodec_open2. Without the reservoir no frame borrows bits from earlier ones.
    av_opt_set(c->priv_data, "reservoir", "0", 0);
    c->compression_level = vemra::speakers::Mp3Encoder::QUALITY;
    avcodec_open2(c, codec, nullptr);
    AVFrame* f = av_frame_alloc();
    f->format = AV_SAMPLE_FMT_S16P;
    f->sample_rate = 48000;
    f->nb_samples = 1152;
    av_channel_layout_default(&f->ch_layout, 1);
    // Allocates from the format, sample count and layout set above, so those must come first.
    av_frame_get_buffer(f, 0);
    AVPacket* p = av_packet_alloc();
    bytes = 0;
    for (std::size_t off = 0; off + 1152 <= pcm.size(); off += 1152) {
        // The encoder may still hold a reference to the previous buffer; this gives the frame its
        // own one before it is overwritten.
        av_frame_make_writable(f);
        std::copy_n(pcm.data() + off, 1152, reinterpret_cast<std::int16_t*>(f->data[0]));
        avcodec_send_frame(c, f);
        while (avcodec_receive_packet(c, p) == 0) {
            bytes += static_cast<std::size_t>(p->size);
            av_packet_unref(p);
        }
    }
    // A null frame starts draining. The delayed packets cost time here but are left out of bytes,
    // as sink_path does not flush either.
    avcodec_send_frame(c, nullptr);
    while (avcodec_receive_packet(c, p) == 0) av_packet_unref(p);
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // The middle of 7 runs is index 3 after sorting; v must not be empty.
    return v[v.size() / 2];
}

}  // namespace

int main() {
    const std::vector<float> audio = make_audio();
    std::vector<std::int16_t> pcm(audio.size());
    // Converted before any timing, so the 16-bit conversion counts only against the sink path.
    std::transform(audio.begin(), audio.end(), pcm.begin(), vemra::speakers::to_s16);
    std::vector<double> sink, bare;
    std::size_t sink_bytes = 0, bare_bytes = 0;
    for (int run = 0; run < 7; ++run) {  // interleaved, so machine noise hits both alike
        sink.push_back(sink_path(audio, sink_bytes));
        bare.push_back(bare_lame(pcm, bare_bytes));
    }
    const double s = median(sink), b = median(bare);
    std::printf("audio: %d s, 48 kHz mono; 7 interleaved runs, medians\n", kSeconds);
    // The divisor is 3000 blocks: a median of 30 ms would print as 10 us per block.
    std::printf("sink path : %8.1f ms  (%.1f us per 20 ms block, %zu bytes)\n", s * 1e3,
                s * 1e6 / (kSamples / 960.0), sink_bytes);
    std::printf("bare lame : %8.1f ms  (%zu bytes)\n", b * 1e3, bare_bytes);
    std::printf("ratio sink/bare: %.3f  (overhead %+.1f %%)\n", s / b, (s / b - 1) * 100);
    std::printf("realtime factor per speaker: %.0fx\n", kSeconds / s);
    return 0;
}
