/*
 * Turns float sound of arbitrary block length into MP3 packets through FFmpeg's send/receive
 * interface. Mp3Stream::feed converts samples straight into the encoder's single AVFrame and calls
 * encode once 1152 of them are there; encode then passes the resulting packets to the caller's
 * function. That frame is shared state: a partly filled one stays in it between two calls of feed.
 * Packet data is valid only during the callback, because the packet is released right after it.
 */
#include "speakers/mp3_stream.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vemra::speakers {

// Branch-free, so that the loop below does several samples at a time.
std::int16_t to_s16(float x) {
    // NaN has to go first: both comparisons below are false for it, so it would reach the integer
    // cast, where its conversion is undefined.
    x = x == x ? x : 0.0f;  // NaN
    x = x > 1.0f ? 1.0f : x;
    x = x < -1.0f ? -1.0f : x;
    // 0.5 gives 16383.5 and so 16383. Full scale is 32767 or -32767; -32768 does not occur.
    return static_cast<std::int16_t>(x * 32767.0f);
}

void to_s16_all(const float* in, std::size_t n, std::int16_t* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = to_s16(in[i]);
}

struct Mp3Encoder::Impl {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVBufferPool* packets = nullptr;  // the packets' buffers, used again and again
    // Also runs when the Mp3Encoder constructor throws halfway, since impl_ is complete by then.
    // Any pointer may still be null here, which FFmpeg's free functions accept.
    ~Impl() {
        // drain what the encoder still holds, so that freeing it is silent
        if (ctx && packet && avcodec_send_frame(ctx, nullptr) == 0)
            while (avcodec_receive_packet(ctx, packet) == 0) av_packet_unref(packet);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
        av_buffer_pool_uninit(&packets);  // freed once the last packet is gone
    }
};

namespace {
std::string av_text(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, buf, sizeof buf);
    return buf;
}
constexpr int kPacketRoom = 2048;  // well above Mp3Encoder::FRAME_BYTES

// Packet buffers from the encoder's pool instead of a new allocation for every frame.
int pooled_packet(AVCodecContext* c, AVPacket* pkt, int flags) {
    auto* pool = static_cast<AVBufferPool*>(c->opaque);
    // Without a pool, or for a packet larger than 2048 bytes, FFmpeg's own allocator takes over.
    if (!pool || pkt->size > kPacketRoom) return avcodec_default_get_encode_buffer(c, pkt, flags);
    pkt->buf = av_buffer_pool_get(pool);
    if (!pkt->buf) return AVERROR(ENOMEM);
    pkt->data = pkt->buf->data;
    return 0;
}
}  // namespace

Mp3Encoder::Mp3Encoder(int quality) : impl_(std::make_unique<Impl>()) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libmp3lame");
    if (!codec) throw std::runtime_error("нет кодировщика MP3 (libmp3lame)");
    impl_->ctx = avcodec_alloc_context3(codec);
    if (!impl_->ctx) throw std::runtime_error("кодировщик MP3 не создан");
    // FFmpeg requires padding bytes behind the packet data, so they come on top of kPacketRoom.
    impl_->packets = av_buffer_pool_init(kPacketRoom + AV_INPUT_BUFFER_PADDING_SIZE, nullptr);
    impl_->ctx->opaque = impl_->packets;
    impl_->ctx->get_encode_buffer = pooled_packet;
    AVCodecContext* c = impl_->ctx;
    c->sample_rate = RATE;
    c->bit_rate = BIT_RATE;
    // libmp3lame takes planar samples only; for mono S16P is byte for byte s16
    c->sample_fmt = AV_SAMPLE_FMT_S16P;
    av_channel_layout_default(&c->ch_layout, 1);
    // Without the reservoir no frame borrows bits from its neighbours, so each takes 1152 * 128000
    // / 8 / 48000 = 384 bytes. Like the other settings, this must be made before avcodec_open2.
    av_opt_set(c->priv_data, "reservoir", "0", 0);
    c->compression_level = quality;
    if (const int rc = avcodec_open2(c, codec, nullptr); rc < 0)
        throw std::runtime_error("кодировщик MP3 не открылся: " + av_text(rc));
    impl_->frame = av_frame_alloc();
    impl_->packet = av_packet_alloc();
    if (!impl_->frame || !impl_->packet) throw std::runtime_error("кодировщик MP3: нет памяти");
    AVFrame* f = impl_->frame;
    f->format = AV_SAMPLE_FMT_S16P;
    f->sample_rate = RATE;
    // Format, sample count and channel layout must all be set before av_frame_get_buffer, which
    // computes the buffer size from them.
    f->nb_samples = FRAME;
    av_channel_layout_default(&f->ch_layout, 1);
    if (const int rc = av_frame_get_buffer(f, 0); rc < 0)
        throw std::runtime_error("кодировщик MP3: " + av_text(rc));
}

// Defaulted here and not in the header, because unique_ptr needs the complete Impl to delete it.
Mp3Encoder::~Mp3Encoder() = default;
Mp3Encoder::Mp3Encoder(Mp3Encoder&&) noexcept = default;
Mp3Encoder& Mp3Encoder::operator=(Mp3Encoder&&) noexcept = default;

void Mp3Encoder::encode(const std::int16_t* samples, const Packet& out) {
    // Reads exactly 1152 samples, 2304 bytes, so the caller must supply a whole frame.
    std::memcpy(frame(), samples, FRAME * sizeof(std::int16_t));
    encode(out);
}

std::int16_t* Mp3Encoder::frame() {
    // Should a reference to the buffer still be held, FFmpeg moves the content to a new one:
    // carried-over samples survive, but an earlier pointer goes stale. Fetch the pointer anew for
    // each write, as feed does.
    AVFrame* f = impl_->frame;
    // the encoder lets go of the frame within encode(), so this copies nothing
    if (const int rc = av_frame_make_writable(f); rc < 0)
        throw std::runtime_error("кодировщик MP3: " + av_text(rc));
    return reinterpret_cast<std::int16_t*>(f->data[0]);
}

void Mp3Encoder::encode(const Packet& out) {
    AVFrame* f = impl_->frame;
    f->pts = AV_NOPTS_VALUE;
    if (const int rc = avcodec_send_frame(impl_->ctx, f); rc < 0)
        throw std::runtime_error("кодировщик MP3: " + av_text(rc));
    while (true) {
        const int rc = avcodec_receive_packet(impl_->ctx, impl_->packet);
        // EAGAIN is the normal end: the encoder wants another frame. One frame sent may yield no
        // packet at all, as LAME holds back some sound at the start.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
        if (rc < 0) throw std::runtime_error("кодировщик MP3: " + av_text(rc));
        try {
            out(impl_->packet->data, static_cast<std::size_t>(impl_->packet->size));
        } catch (...) {
            av_packet_unref(impl_->packet);
            throw;
        }
        av_packet_unref(impl_->packet);
    }
}

void Mp3Stream::feed(const float* samples, std::size_t n, const Mp3Encoder::Packet& write) {
    constexpr auto kFrame = static_cast<std::size_t>(Mp3Encoder::FRAME);
    while (n > 0) {
        // With 1000 samples carried over and 500 coming in, the first round takes 152 and encodes;
        // the second puts the other 348 at the start of the next frame.
        const std::size_t take = std::min(n, kFrame - fill_);
        to_s16_all(samples, take, encoder_.frame() + fill_);
        samples += take;
        n -= take;
        fill_ += take;
        if (fill_ == kFrame) {
            // Reset before encode, so that after an exception from `write` the next feed starts a
            // fresh frame instead of encoding the same samples again.
            fill_ = 0;
            frames_ += 1;
            encoder_.encode(write);
        }
    }
}

}  // namespace vemra::speakers
