#include "engine/stream_connection.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/stream_url.hpp"
#include "common/text.hpp"
#include "engine/ffmpeg_util.hpp"
#include "engine/playlist_fetch.hpp"
#include "engine/stream_rules.hpp"
#include "engine/stream_source.hpp"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/time.h>
}

namespace vemra::engine {
namespace {

constexpr std::size_t ERROR_CHARS = 120;
// The open, and the wait for each packet, are bounded.
constexpr std::int64_t WAIT_LIMIT_US = 10'000'000;
constexpr int TITLE_EVERY = 50;
constexpr int RETRY_STEPS = 30;
constexpr auto RETRY_STEP = std::chrono::milliseconds(100);
// Sizes of the first probes of a stream whose Content-Type names its format (FFmpeg's steps).
constexpr unsigned QUICK_PROBE_FIRST = 2048;
constexpr unsigned QUICK_PROBE_LAST = 32768;
constexpr const char* ONLY_HTTP = "адрес станции не http:// и не https://";
constexpr const char* STREAM_ENDED = "станция прервала поток";

// FFmpeg asks this during every blocking call: give up when closed or past the deadline.
struct Interrupt {
    const std::atomic<bool>* run;
    std::atomic<std::int64_t> deadline{std::numeric_limits<std::int64_t>::max()};
    std::atomic<bool> timed_out{false};

    static int check(void* opaque) {
        auto* self = static_cast<Interrupt*>(opaque);
        if (!self->run->load()) return 1;
        if (av_gettime_relative() > self->deadline.load()) {
            self->timed_out = true;
            return 1;
        }
        return 0;
    }
};

// An input opened by us: the container it is handed to does not close it.
struct IoCloser {
    void operator()(AVIOContext* pb) const { avio_closep(&pb); }
};
using IoPtr = std::unique_ptr<AVIOContext, IoCloser>;

// FFmpeg tells why a TLS handshake failed only in its log: while a radio thread opens its
// station, the error lines logged on that thread are noted here.
thread_local std::string* open_log = nullptr;

void log_line(void* avcl, int level, const char* fmt, va_list vl) {
    if (open_log && level <= AV_LOG_ERROR && open_log->size() < 1024) {
        va_list copy;
        va_copy(copy, vl);
        char line[256];
        std::vsnprintf(line, sizeof line, fmt, copy);
        va_end(copy);
        open_log->append(line);
    }
    av_log_default_callback(avcl, level, fmt, vl);
}

// Notes the thread's FFmpeg error lines while it lives.
class OpenLog {
  public:
    OpenLog() { open_log = &text_; }
    ~OpenLog() { open_log = nullptr; }
    OpenLog(const OpenLog&) = delete;
    OpenLog& operator=(const OpenLog&) = delete;
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// The text of the run's last bad packet: a code of no known error reads as invalid data.
std::string bad_packet_text(int rc) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    return av_strerror(rc, buf, sizeof buf) < 0 ? ff::error_text(AVERROR_INVALIDDATA) : buf;
}

// Hides the Content-Type from FFmpeg's probe while it lives (the probe reads it through the
// input's class), so that only the bytes decide the format.
class ContentTypeHidden {
  public:
    explicit ContentTypeHidden(AVIOContext* pb) : pb_(pb), cls_(pb->av_class) {
        pb_->av_class = nullptr;
    }
    ~ContentTypeHidden() { pb_->av_class = cls_; }
    ContentTypeHidden(const ContentTypeHidden&) = delete;
    ContentTypeHidden& operator=(const ContentTypeHidden&) = delete;

  private:
    AVIOContext* pb_;
    const AVClass* cls_;
};

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    });
    return s;
}

const char* dict_value(const AVDictionary* d, const char* key) {
    const AVDictionaryEntry* e = av_dict_get(d, key, nullptr, 0);
    return e && e->value ? e->value : nullptr;
}

class Connection {
  public:
    explicit Connection(std::shared_ptr<StreamState> st) : st_(std::move(st)) {
        intr_.run = &st_->run;
    }
    ~Connection() { safe_close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void loop() {
        while (st_->run) {
            std::string failure;
            bool failed = false;
            try {
                play_once();
            } catch (const std::exception& e) {
                failed = true;
                failure = e.what();
            } catch (...) {
                failed = true;
                failure = "неизвестная ошибка";
            }
            // The state goes first: whoever sees the failure's text sees the station away, and
            // closing the input (which may wait on the network) comes after both.
            if (st_->run) st_->lose_connection();
            if (failed && st_->run) st_->error.set(cut_chars(failure, ERROR_CHARS));
            safe_close();
            if (!st_->run) return;
            for (int i = 0; i < RETRY_STEPS; ++i) {
                if (!st_->run) return;
                std::this_thread::sleep_for(RETRY_STEP);
            }
        }
    }

  private:
    // Returns only when the station was closed; every other end is a thrown failure.
    void play_once() {
        st_->state.set(STATE_CONNECTING);
        // FFmpeg knows its protocols by their lower-case names only.
        const auto url = stream_url(st_->url);
        if (!url) throw std::runtime_error(ONLY_HTTP);
        const auto address = stream_url(resolve_station(*url, st_->run));
        if (!address) throw std::runtime_error(ONLY_HTTP);
        open(*address);

        AVStream* stream = nullptr;
        for (unsigned i = 0; i < container_->nb_streams && !stream; ++i)
            if (container_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                stream = container_->streams[i];
        if (!stream) throw std::runtime_error("в потоке станции нет звука");
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder) throw std::runtime_error("нет декодера для потока станции");

        st_->src_rate = std::max(stream->codecpar->sample_rate, 0);
        st_->codec.set(upper(decoder->name));
        const char* icy_br = dict_value(container_->metadata, "icy-br");
        st_->bitrate = pick_bitrate(icy_br ? std::optional<std::string>(icy_br) : std::nullopt,
                                    container_->bit_rate);
        update_title();
        st_->state.set(STATE_BUFFERING);

        ff::CodecPtr dec(avcodec_alloc_context3(decoder));
        if (!dec) throw std::runtime_error("avcodec_alloc_context3 failed");
        ff::check(avcodec_parameters_to_context(dec.get(), stream->codecpar));
        ff::check(avcodec_open2(dec.get(), decoder, nullptr));
        decode_all(stream->index, dec.get());
    }

    void open(const std::string& address) {
        const AVIOInterruptCB interrupt{&Interrupt::check, &intr_};
        intr_.timed_out = false;
        intr_.deadline = av_gettime_relative() + WAIT_LIMIT_US;
        // The network input is opened here, so that the station's Content-Type can name the
        // format before any probing.
        ff::Dict io_opts;
        network_options(io_opts);
        AVIOContext* pb = nullptr;
        int rc = 0;
        {
            const OpenLog log;
            rc = avio_open2(&pb, address.c_str(), AVIO_FLAG_READ, &interrupt, io_opts.addr());
            if (rc == AVERROR(EIO) && certificate_refused(log.text()))
                throw std::runtime_error(CERTIFICATE_REFUSED);
        }
        if (rc < 0) timed_failure(rc);
        io_.reset(pb);
        const AVInputFormat* format = named_format(address);

        AVFormatContext* ctx = avformat_alloc_context();
        if (!ctx) throw std::runtime_error("avformat_alloc_context failed");
        ctx->interrupt_callback = interrupt;
        ctx->pb = io_.get();
        // Also for what a demuxer opens itself (the parts of an HLS station).
        ff::Dict opts;
        network_options(opts);
        rc = avformat_open_input(&ctx, address.c_str(), format, opts.addr());
        if (rc < 0) timed_failure(rc);
        container_.reset(ctx);
        // Reads the ICY headers into the metadata before the first title update.
        rc = avformat_find_stream_info(container_.get(), nullptr);
        if (rc < 0) timed_failure(rc);
        intr_.deadline = std::numeric_limits<std::int64_t>::max();
    }

    static void network_options(ff::Dict& opts) {
        for (const auto& [key, value] : StreamSource::OPTIONS) opts.set(key, value);
        // Nothing but the network may be reached from a station address, and HTTPS is checked.
        opts.set("protocol_whitelist", "http,https,tcp,tls,crypto");
        opts.set("tls_verify", "1");
        // A station is never sought in: a server that offers byte ranges is not asked again
        // for its end (the MP3 reader looks for a tag there) within one connection attempt.
        opts.set("seekable", "0");
    }

    // FFmpeg's probe takes a stream that begins inside an MP3 or AAC frame (as a station's
    // burst often does) for that format only after some 200 to 500 frames, most of which the
    // station sends in real time: seconds of silence at every such start. And it trusts an
    // AAC Content-Type over the bytes, so an MP3 station labelled AAC is never heard. So, where
    // the Content-Type names MP3 or AAC, the first bytes are probed alone: a format they show
    // clearly is taken, the named one as soon as they match it, and where they match another
    // format better than the named one, the bytes decide. Anything else is left to FFmpeg's
    // probe, which reads the same bytes again.
    const AVInputFormat* named_format(const std::string& address) {
        const std::string named = demuxer_of_content_type(content_type(io_.get()));
        if (named.empty()) return nullptr;
        const AVInputFormat* seen = nullptr;
        for (unsigned size = QUICK_PROBE_FIRST; size <= QUICK_PROBE_LAST; size *= 2) {
            const AVInputFormat* format = nullptr;
            int score = 0;
            {
                const ContentTypeHidden bytes_only(io_.get());
                // Puts the bytes it read back in front of the input.
                score =
                    av_probe_input_buffer2(io_.get(), &format, address.c_str(), nullptr, 0, size);
            }
            if (score == AVERROR_INVALIDDATA) continue;  // no format stood out at this size
            if (score < 0) timed_failure(score);
            // Above the retry mark FFmpeg's own probe would take the same format here.
            if (score > AVPROBE_SCORE_RETRY) return format;
            if (score == AVPROBE_SCORE_RETRY) {
                if (named == format->name) return format;
                seen = format;
            }
        }
        return seen;
    }

    static std::string content_type(AVIOContext* pb) {
        std::uint8_t* value = nullptr;
        if (av_opt_get(pb, "mime_type", AV_OPT_SEARCH_CHILDREN, &value) < 0 || !value) return "";
        std::string text(reinterpret_cast<const char*>(value));
        av_free(value);
        return text;
    }

    // A wait cut by our own deadline reads as a time-out, not as an aborted call.
    [[noreturn]] void timed_failure(int rc) {
        if (intr_.timed_out) rc = AVERROR(ETIMEDOUT);
        throw ff::Error(rc);
    }

    void decode_all(int index, AVCodecContext* dec) {
        ff::PacketPtr pkt = ff::make_packet();
        ff::FramePtr frame = ff::make_frame();
        BadPacketRun bad;
        long decoded = 0;
        while (true) {
            if (!st_->run) return;
            // Once cut, the input stays failed: the flag is kept for the rest of the attempt.
            intr_.deadline = av_gettime_relative() + WAIT_LIMIT_US;
            int rc = av_read_frame(container_.get(), pkt.get());
            if (rc < 0) {
                if (!st_->run) return;
                if (!intr_.timed_out && stream_ended(rc)) throw std::runtime_error(STREAM_ENDED);
                timed_failure(rc);
            }
            if (pkt->stream_index != index) {
                av_packet_unref(pkt.get());
                continue;
            }
            rc = avcodec_send_packet(dec, pkt.get());
            av_packet_unref(pkt.get());
            if (rc >= 0) rc = drain(dec, frame.get());
            if (rc < 0 && rc != AVERROR(EAGAIN)) {
                if (!decoder_refused_packet(rc)) ff::check(rc);
                if (bad.bad()) throw ff::Error(bad_packet_text(rc));
                continue;
            }
            bad.good();
            if (++decoded % TITLE_EVERY == 0) update_title();
        }
    }

    // Every frame the decoder has ready goes through the resampler into the buffer.
    int drain(AVCodecContext* dec, AVFrame* frame) {
        while (true) {
            const int rc = avcodec_receive_frame(dec, frame);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
            if (rc < 0) return rc;
            push_resampled(frame);
            av_frame_unref(frame);
        }
    }

    // A channel layout that frees what it holds (a custom order holds an allocated map).
    struct OwnedLayout {
        AVChannelLayout v{};
        OwnedLayout() = default;
        OwnedLayout(const OwnedLayout&) = delete;
        OwnedLayout& operator=(const OwnedLayout&) = delete;
        ~OwnedLayout() { av_channel_layout_uninit(&v); }
    };

    void push_resampled(const AVFrame* frame) {
        OwnedLayout in;
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in.v, frame->ch_layout.nb_channels);
        else
            ff::check(av_channel_layout_copy(&in.v, &frame->ch_layout));
        const bool same = swr_ && swr_format_ == frame->format && swr_rate_ == frame->sample_rate &&
                          av_channel_layout_compare(&swr_layout_, &in.v) == 0;
        if (!same) {
            // The old set-up is forgotten first: one that fails below is never taken for current.
            swr_.reset();
            av_channel_layout_uninit(&swr_layout_);
            swr_format_ = -1;
            swr_rate_ = 0;
            SwrContext* s = nullptr;
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            const int rc = swr_alloc_set_opts2(&s, &mono, AV_SAMPLE_FMT_FLT, SR, &in.v,
                                               static_cast<AVSampleFormat>(frame->format),
                                               frame->sample_rate, 0, nullptr);
            ff::SwrPtr made(s);
            ff::check(rc);
            ff::check(swr_init(made.get()));
            ff::check(av_channel_layout_copy(&swr_layout_, &in.v));
            swr_ = std::move(made);
            swr_format_ = frame->format;
            swr_rate_ = frame->sample_rate;
        }
        const int cap = swr_get_out_samples(swr_.get(), frame->nb_samples);
        if (cap <= 0) return;
        Samples out(static_cast<std::size_t>(cap));
        auto* dst = reinterpret_cast<std::uint8_t*>(out.data());
        const int got = ff::check(
            swr_convert(swr_.get(), &dst, cap,
                        const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples));
        if (got <= 0) return;
        out.resize(static_cast<std::size_t>(got));
        st_->push(make_block(std::move(out)));
    }

    // Never fails: a station without usable metadata keeps its title and name.
    void update_title() noexcept {
        try {
            const AVDictionary* md = container_->metadata;
            const char* t = dict_value(md, "StreamTitle");
            if ((!t || !*t) && container_->nb_streams > 0) {
                for (unsigned i = 0; i < container_->nb_streams; ++i) {
                    const AVStream* s = container_->streams[i];
                    if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
                    t = dict_value(s->metadata, "StreamTitle");
                    break;
                }
            }
            if (t && *t && title_says_something(t)) st_->title.set(fix_text(t));
            const char* icy_name = dict_value(md, "icy-name");
            if (st_->name.empty() && icy_name && *icy_name) st_->name.set(fix_text(icy_name));
        } catch (...) {
            // Metadata is a courtesy of the station; the fields keep what they had.
        }
    }

    void safe_close() noexcept {
        container_.reset();
        io_.reset();  // the container leaves an input it was given open
        swr_.reset();
        av_channel_layout_uninit(&swr_layout_);
        swr_format_ = -1;
        swr_rate_ = 0;
    }

    std::shared_ptr<StreamState> st_;
    Interrupt intr_;
    IoPtr io_;
    ff::InputPtr container_;
    ff::SwrPtr swr_;
    AVChannelLayout swr_layout_{};
    int swr_format_ = -1;
    int swr_rate_ = 0;
};

}  // namespace

void start_radio_thread(std::shared_ptr<StreamState> st) {
    // Failures reach the operator through `error`; FFmpeg's own log lines stay off the console.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_log_set_callback(log_line);
    });
    std::thread([st = std::move(st)]() mutable {
        pthread_setname_np(pthread_self(), "radio");
        Connection(std::move(st)).loop();
    }).detach();
}

}  // namespace vemra::engine
