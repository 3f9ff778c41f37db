/*
 * Opens an audio file with FFmpeg and turns it, on demand, into blocks of mono float samples at
 * SR. read() pulls chunks from _decode() into buf_ until a request is covered; _decode() moves
 * packets from the container through the codec and resample(), then empties the resampler. Three
 * flags remember how far that ending has gone, and eof_ with an empty buf_ means finished. seek()
 * resets decoder, flags, buffer and position together. After close(), reads give silence and seeks
 * do nothing.
 */
#include "engine/file_source.hpp"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace vemra::engine {

// An artist without a title gives "", since only the title can stand alone.
std::string track_title(const std::string& artist, const std::string& title) {
    if (!artist.empty() && !title.empty()) return artist + " - " + title;
    return title;
}

namespace {

std::string tag(const AVDictionary* d, const char* key) {
    const AVDictionaryEntry* e = av_dict_get(d, key, nullptr, AV_DICT_MATCH_CASE);
    return e && e->value ? std::string(e->value) : std::string();
}

}  // namespace

FileSource::FileSource(const std::string& path) : container_(ff::open_local_file(path)) {
    AVFormatContext* fmt = container_.get();
    // The first audio stream wins; _decode() drops packets of the others, such as cover art.
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            stream_ = fmt->streams[i];
            break;
        }
    }
    if (!stream_) throw ff::Error(AVERROR_STREAM_NOT_FOUND);

    const AVRational tb = stream_->time_base;
    // The stream's own duration counts in time_base ticks: 8 640 000 ticks of 1/48 000 s give 180
    // s. The container's, used when that is unset or zero, counts in microseconds. With neither,
    // duration_ stays 0.
    if (stream_->duration != AV_NOPTS_VALUE && stream_->duration != 0 && tb.num != 0 &&
        tb.den != 0) {
        duration_ = static_cast<double>(stream_->duration) * av_q2d(tb);
    } else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration != 0) {
        duration_ = static_cast<double>(fmt->duration) / 1000000.0;
    }
    // Bits per second to whole kilobits: 320 000 gives 320; an unknown rate gives 0.
    bitrate_ = fmt->bit_rate > 0 ? static_cast<int>(fmt->bit_rate / 1000) : 0;
    src_rate_ = std::max(0, stream_->codecpar->sample_rate);
    title_ = track_title(tag(fmt->metadata, "artist"), tag(fmt->metadata, "title"));

    const AVCodec* dec = avcodec_find_decoder(stream_->codecpar->codec_id);
    if (!dec) throw ff::Error(AVERROR_DECODER_NOT_FOUND);
    codec_.reset(avcodec_alloc_context3(dec));
    if (!codec_) throw std::bad_alloc();
    ff::check(avcodec_parameters_to_context(codec_.get(), stream_->codecpar));
    codec_->pkt_timebase = stream_->time_base;
    ff::check(avcodec_open2(codec_.get(), dec, nullptr));
    packet_ = ff::make_packet();
    frame_ = ff::make_frame();
    _start_decoder();
}

FileSource::~FileSource() = default;

// Shared by the constructor and seek(). A new resampler discards samples still delayed in the old
// one, and clearing the flags lets _decode() read packets again after an end was reached.
void FileSource::_start_decoder() {
    resampler_ = make_resampler(codec_->ch_layout, codec_->sample_fmt, codec_->sample_rate);
    sent_eof_ = false;
    decoder_done_ = false;
    flushed_ = false;
}

// Besides building the converter, records the input it was built for, which resample() compares
// with each frame. An unspecified layout becomes FFmpeg's default for its channel count, at least
// one channel.
ff::SwrPtr FileSource::make_resampler(const AVChannelLayout& layout, int format, int rate) {
    AVChannelLayout in_layout{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels <= 0)
        av_channel_layout_default(&in_layout, std::max(1, layout.nb_channels));
    else
        ff::check(av_channel_layout_copy(&in_layout, &layout));
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* raw = nullptr;
    const int ret = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, SR, &in_layout,
                                        static_cast<AVSampleFormat>(format), rate, 0, nullptr);
    in_channels_ = in_layout.nb_channels;
    in_format_ = format;
    in_rate_ = rate;
    // The layout is released and raw gets its owner before ret is checked, so a throw leaks
    // neither.
    av_channel_layout_uninit(&in_layout);
    ff::SwrPtr swr(raw);
    ff::check(ret);
    ff::check(swr_init(swr.get()));
    return swr;
}

// A null frame feeds no input and asks the resampler for what it still holds.
void FileSource::resample(const AVFrame* frame, Samples& chunk) {
    // A stream may change its layout, format or rate midway (chained files): never hand the
    // resampler planes it was not set up for.
    if (frame && (frame->ch_layout.nb_channels != in_channels_ || frame->format != in_format_ ||
                  frame->sample_rate != in_rate_))
        resampler_ = make_resampler(frame->ch_layout, frame->format, frame->sample_rate);
    const int in_count = frame ? frame->nb_samples : 0;
    // An upper bound on the output, so the chunk is sized to it first and cut to the real count
    // after converting. It may end up empty while the resampler is still filling.
    const int cap = ff::check(swr_get_out_samples(resampler_.get(), in_count));
    chunk.resize(static_cast<std::size_t>(cap));
    auto* out = reinterpret_cast<uint8_t*>(chunk.data());
    const int got = ff::check(
        swr_convert(resampler_.get(), &out, cap,
                    frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, in_count));
    chunk.resize(static_cast<std::size_t>(got));
}

// Asks the decoder for a frame first and reads a packet only when it wants more input. State lives
// in members, so each call resumes where the last one returned.
bool FileSource::_decode(Samples& chunk) {
    while (!decoder_done_) {
        const int ret = avcodec_receive_frame(codec_.get(), frame_.get());
        if (ret == 0) {
            resample(frame_.get(), chunk);
            av_frame_unref(frame_.get());
            if (!chunk.empty()) return true;
            continue;
        }
        if (ret == AVERROR_EOF) {
            decoder_done_ = true;
            break;
        }
        if (ret != AVERROR(EAGAIN)) ff::check(ret);
        if (sent_eof_) {
            decoder_done_ = true;  // a decoder that neither drains nor ends: nothing more comes
            break;
        }
        const int rd = av_read_frame(container_.get(), packet_.get());
        if (rd == AVERROR_EOF) {
            // A null packet puts the decoder into draining; it may be sent once only, which
            // sent_eof_ ensures.
            ff::check(avcodec_send_packet(codec_.get(), nullptr));  // drain delayed frames
            sent_eof_ = true;
            continue;
        }
        ff::check(rd);
        if (packet_->stream_index == stream_->index) {
            const int sent = avcodec_send_packet(codec_.get(), packet_.get());
            // Released before the check, so a throw does not leave the packet holding its data.
            av_packet_unref(packet_.get());
            ff::check(sent);
        } else {
            av_packet_unref(packet_.get());
        }
    }
    // flushed_ is set only once the resampler gives nothing, so a long tail can come out over
    // several calls.
    while (!flushed_) {
        resample(nullptr, chunk);
        if (!chunk.empty()) return true;
        flushed_ = true;
    }
    return false;
}

// Gives exactly n samples, padded with zeros at the end of the file. With 500 samples left and n =
// 960, the block holds 500 samples and 460 zeros, and pos_ grows by 500: padding does not count as
// played time.
Samples FileSource::read(int n) {
    const std::size_t want = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (!container_) {
        eof_ = true;
        buf_.clear();
        return Samples(want, 0.f);
    }
    Samples chunk;
    while (buf_.size() < want && !eof_) {
        try {
            if (_decode(chunk))
                buf_.insert(buf_.end(), chunk.begin(), chunk.end());
            else
                eof_ = true;
        } catch (const std::exception&) {
            eof_ = true;  // a broken file ends where it breaks
        }
    }
    const std::size_t take = std::min(want, buf_.size());
    Samples out(want, 0.f);
    std::copy_n(buf_.begin(), take, out.begin());
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(take));
    pos_.fetch_add(static_cast<std::int64_t>(take), std::memory_order_relaxed);
    return out;
}

void FileSource::seek(double seconds) {
    if (!container_) return;
    // Stops half a second short of the end: in a 180 s file, 200 becomes 179.5. With an unknown
    // duration the limit is 0, so any seek goes to the start.
    double target = std::max(0.0, std::min(seconds, std::max(0.0, duration_ - 0.5)));
    if (std::isnan(target)) target = 0.0;
    const AVRational tb = stream_->time_base;
    if (tb.num == 0 || tb.den == 0) return;
    const auto ts = static_cast<std::int64_t>(target / av_q2d(tb));
    // A refused seek returns before anything is reset, so playback continues from where it was.
    if (av_seek_frame(container_.get(), stream_->index, ts, AVSEEK_FLAG_BACKWARD) < 0) return;
    // Drops frames from the old place and takes a drained decoder out of its end state, so it
    // accepts packets again.
    avcodec_flush_buffers(codec_.get());
    try {
        _start_decoder();
    } catch (const std::exception&) {
        eof_ = true;  // no resampler: the file cannot go on
        buf_.clear();
        return;
    }
    buf_.clear();
    eof_ = false;
    // Position is kept in output samples, so 179.5 s is stored as 8 616 000.
    pos_.store(static_cast<std::int64_t>(target * SR), std::memory_order_relaxed);
}

void FileSource::close() {
    resampler_.reset();
    codec_.reset();
    container_.reset();
    // stream_ pointed into the container just freed.
    stream_ = nullptr;
    buf_.clear();
    eof_ = true;
}

}  // namespace vemra::engine
