// LAME's quality level by measurement: each signal goes through the sink's own encoder path
// (to_s16, then Mp3Encoder at the level) for every level 0..9 and LAME's default, is decoded back
// with FFmpeg's MP3 decoder, aligned with the input, and compared with it: SNR over the whole
// signal and segmental SNR (mean over 24 ms frames that are not silent), both in dB; beside them
// the encoder's CPU per frame. Prints the table and the cheapest level whose SNRs all stay
// within 1 dB of the default's; a level whose streams repeat an earlier level's byte for byte
// (LAME folds some levels together) counts as that earlier level.
//
//   bench_quality [file ...]   any audio FFmpeg reads, taken as 48 kHz mono
//
// Without files it makes its own with espeak-ng (Russian speech, two voices) and sox (pink noise,
// a plucked chord, a held sawtooth chord) in a temporary folder.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "speakers/mp3_stream.hpp"

namespace {

using vemra::speakers::Mp3Encoder;
constexpr int FRAME = Mp3Encoder::FRAME;
constexpr int DEFAULT = -1;  // compression_level left unset: LAME's own default

struct Signal {
    std::string name;
    std::vector<float> x;
};

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

void run(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("failed: " + cmd);
}

// Any audio file as 48 kHz mono float, through the ffmpeg program.
std::vector<float> read_audio(const std::string& path) {
    const std::string cmd = "ffmpeg -v error -i " + quoted(path) + " -ac 1 -ar 48000 -f f32le -";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run ffmpeg");
    std::vector<float> x;
    float buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, sizeof(float), 4096, p)) > 0) x.insert(x.end(), buf, buf + n);
    if (::pclose(p) != 0 || x.empty()) throw std::runtime_error("cannot read " + path);
    return x;
}

std::vector<Signal> make_signals(const std::filesystem::path& dir) {
    const std::string ru =
        "Внимание! Уважаемые покупатели, магазин закрывается через пятнадцать минут. Просим вас "
        "пройти к кассам. Поезд номер сорок два прибывает на третий путь.";
    const std::string sox = "sox -n -r 48000 -c 1 -e floating-point -b 32 ";
    struct Make {
        const char* name;
        std::string cmd;
    };
    const std::vector<Make> makes = {
        {"speech-ru-m",
         "espeak-ng -v ru -w " + (dir / "speech-ru-m.wav").string() + " " + quoted(ru)},
        {"speech-ru-f",
         "espeak-ng -v ru+f3 -s 150 -w " + (dir / "speech-ru-f.wav").string() + " " + quoted(ru)},
        {"pink-noise", sox + (dir / "pink-noise.wav").string() + " synth 12 pinknoise vol 0.3"},
        {"pluck-chord",
         sox + (dir / "pluck-chord.wav").string() +
             " synth 1 pluck C3 pluck E3 pluck G3 pluck C4 remix - repeat 11 vol 0.5"},
        {"saw-chord", sox + (dir / "saw-chord.wav").string() +
                          " synth 12 sawtooth A2 sawtooth C#3 sawtooth E3 remix - lowpass 6000 "
                          "tremolo 4 40 vol 0.25"},
    };
    std::vector<Signal> out;
    for (const auto& m : makes) {
        run(m.cmd + " 2>/dev/null");
        out.push_back({m.name, read_audio((dir / (std::string(m.name) + ".wav")).string())});
    }
    return out;
}

double thread_cpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The sink's path: 16-bit conversion, whole frames into the encoder (the last partial frame
// padded with zeros, as silence after the end would be). Returns the MP3 bytes; `cpu` the
// encoder's thread CPU seconds.
std::vector<std::uint8_t> encode(const std::vector<float>& x, int level, double& cpu) {
    std::vector<std::int16_t> pcm(x.size() + FRAME, 0);
    std::transform(x.begin(), x.end(), pcm.begin(), vemra::speakers::to_s16);
    std::vector<std::uint8_t> mp3;
    const double t0 = thread_cpu();
    Mp3Encoder enc(level);
    for (std::size_t off = 0; off + FRAME <= pcm.size(); off += FRAME)
        enc.encode(pcm.data() + off,
                   [&](const std::uint8_t* d, std::size_t n) { mp3.insert(mp3.end(), d, d + n); });
    cpu = thread_cpu() - t0;
    return mp3;
}

// FFmpeg's MP3 decoder over the bare stream; the packets are whole 384-byte frames.
std::vector<float> decode(const std::vector<std::uint8_t>& mp3) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MP3);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_MP3);
    if (!c || !parser || avcodec_open2(c, codec, nullptr) < 0)
        throw std::runtime_error("no MP3 decoder");
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    std::vector<float> y;
    auto drain = [&] {
        while (avcodec_receive_frame(c, f) == 0) {
            const auto* s = reinterpret_cast<const float*>(f->data[0]);  // fltp, channel 0
            if (c->sample_fmt != AV_SAMPLE_FMT_FLTP && c->sample_fmt != AV_SAMPLE_FMT_FLT)
                throw std::runtime_error("unexpected decoder sample format");
            y.insert(y.end(), s, s + f->nb_samples);
        }
    };
    const std::uint8_t* data = mp3.data();
    int left = static_cast<int>(mp3.size());
    while (left > 0) {
        const int used = av_parser_parse2(parser, c, &pkt->data, &pkt->size, data, left,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        data += used;
        left -= used;
        if (pkt->size > 0 && avcodec_send_packet(c, pkt) == 0) drain();
    }
    av_parser_parse2(parser, c, &pkt->data, &pkt->size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE,
                     0);
    if (pkt->size > 0 && avcodec_send_packet(c, pkt) == 0) drain();
    avcodec_send_packet(c, nullptr);
    drain();
    av_frame_free(&f);
    av_packet_free(&pkt);
    av_parser_close(parser);
    avcodec_free_context(&c);
    return y;
}

// The lag of y behind x: the largest correlation over 0..4000 samples, on the loudest second.
int align(const std::vector<float>& x, const std::vector<float>& y) {
    const std::size_t win = std::min<std::size_t>(48000, x.size() / 2);
    std::size_t best_at = 0;
    double best_e = -1;
    for (std::size_t at = 0; at + win <= x.size(); at += win / 2) {
        double e = 0;
        for (std::size_t i = at; i < at + win; ++i) e += double(x[i]) * x[i];
        if (e > best_e) best_e = e, best_at = at;
    }
    int lag = 0;
    double best = -1e300;
    for (int l = 0; l <= 4000; ++l) {
        double s = 0;
        for (std::size_t i = best_at; i < best_at + win && i + l < y.size(); ++i)
            s += double(x[i]) * y[i + l];
        if (s > best) best = s, lag = l;
    }
    return lag;
}

struct Error {
    double snr = 0, seg_snr = 0;
};

Error compare(const std::vector<float>& x, const std::vector<float>& y, int lag) {
    std::vector<double> ref(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)  // what the sink actually encodes
        ref[i] = vemra::speakers::to_s16(x[i]) / 32767.0;
    double sig = 0, err = 0, seg = 0;
    int segs = 0;
    for (std::size_t at = 0; at + FRAME <= ref.size(); at += FRAME) {
        double s = 0, e = 0;
        for (std::size_t i = at; i < at + FRAME; ++i) {
            const double d = i + lag < y.size() ? ref[i] - y[i + lag] : ref[i];
            s += ref[i] * ref[i];
            e += d * d;
        }
        sig += s;
        err += e;
        if (s / FRAME > 1e-6) {  // louder than -60 dBFS
            seg += std::clamp(10 * std::log10(s / std::max(e, 1e-20)), -10.0, 60.0);
            ++segs;
        }
    }
    return {10 * std::log10(sig / std::max(err, 1e-20)), segs ? seg / segs : 0.0};
}

std::string level_name(int level) {
    return level == DEFAULT ? "default" : std::to_string(level);
}

}  // namespace

int main(int argc, char** argv) try {
    std::vector<Signal> signals;
    std::filesystem::path dir;
    if (argc > 1) {
        for (int i = 1; i < argc; ++i)
            signals.push_back(
                {std::filesystem::path(argv[i]).stem().string(), read_audio(argv[i])});
    } else {
        char tmpl[] = "/tmp/bench_quality.XXXXXX";
        if (!::mkdtemp(tmpl)) throw std::runtime_error("no temporary folder");
        dir = tmpl;
        signals = make_signals(dir);
    }
    std::vector<int> levels = {DEFAULT};
    for (int l = 0; l <= 9; ++l) levels.push_back(l);

    // error: one encode per level and signal; CPU: 5 rounds, levels interleaved, medians
    std::vector<std::vector<Error>> error(levels.size(), std::vector<Error>(signals.size()));
    std::vector<std::vector<double>> cpu(levels.size());
    // levels whose streams are byte for byte those of an earlier level on every signal
    std::vector<std::vector<std::vector<std::uint8_t>>> streams(levels.size());
    std::vector<int> same_as(levels.size(), -2);
    double seconds = 0;
    for (const auto& s : signals) seconds += s.x.size() / 48000.0;
    std::vector<int> lags(signals.size());
    for (std::size_t k = 0; k < signals.size(); ++k) {
        double unused;
        lags[k] = align(signals[k].x, decode(encode(signals[k].x, DEFAULT, unused)));
    }
    for (int round = 0; round < 5; ++round)
        for (std::size_t li = 0; li < levels.size(); ++li) {
            double total = 0;
            for (std::size_t k = 0; k < signals.size(); ++k) {
                double c = 0;
                const auto mp3 = encode(signals[k].x, levels[li], c);
                total += c;
                if (round == 0) {
                    streams[li].push_back(mp3);
                    const auto y = decode(mp3);
                    // the delay does not depend on the level; look a few samples around it
                    Error best{-1e9, 0};
                    for (int d = -2; d <= 2; ++d) {
                        const Error e = compare(signals[k].x, y, std::max(0, lags[k] + d));
                        if (e.snr > best.snr) best = e;
                    }
                    error[li][k] = best;
                }
            }
            cpu[li].push_back(total);
        }
    for (std::size_t li = 0; li < levels.size(); ++li)
        for (std::size_t lj = 0; lj < li; ++lj)
            if (streams[li] == streams[lj]) {
                same_as[li] = levels[lj];
                break;
            }
    std::vector<double> cpu_med;
    for (auto v : cpu) {
        std::sort(v.begin(), v.end());
        cpu_med.push_back(v[v.size() / 2]);
    }
    const double frames = seconds * 48000.0 / FRAME;

    std::printf("signals (%.1f s in all, 48 kHz mono, 128 kbit/s, reservoir off):", seconds);
    for (std::size_t k = 0; k < signals.size(); ++k)
        std::printf(" %s (lag %d)", signals[k].name.c_str(), lags[k]);
    std::printf(
        "\nSNR / segmental SNR in dB against the 16-bit input; CPU medians of 5 rounds\n\n");
    std::printf("%-8s %8s %7s", "level", "us/frame", "vs def");
    for (const auto& s : signals) std::printf(" %15s", s.name.c_str());
    std::printf("\n");
    int choice = DEFAULT;
    double choice_cpu = cpu_med[0];
    for (std::size_t li = 0; li < levels.size(); ++li) {
        std::printf("%-8s %8.1f %6.0f%%", level_name(levels[li]).c_str(),
                    cpu_med[li] * 1e6 / frames, 100 * cpu_med[li] / cpu_med[0]);
        bool within = true;
        for (std::size_t k = 0; k < signals.size(); ++k) {
            std::printf("   %5.1f / %5.1f", error[li][k].snr, error[li][k].seg_snr);
            within = within && error[li][k].snr >= error[0][k].snr - 1.0 &&
                     error[li][k].seg_snr >= error[0][k].seg_snr - 1.0;
        }
        if (same_as[li] != -2)
            std::printf("   same stream as %s\n", level_name(same_as[li]).c_str());
        else
            std::printf("%s\n", within ? "" : "   more than 1 dB below the default");
        // a level that repeats an earlier one's stream is that level; its CPU differs by noise
        if (within && same_as[li] == -2 && cpu_med[li] < choice_cpu)
            choice = levels[li], choice_cpu = cpu_med[li];
    }
    std::printf(
        "\ncheapest level within 1 dB of the default on every signal: %s (%.0f%% of the "
        "default's CPU)\n",
        level_name(choice).c_str(), 100 * choice_cpu / cpu_med[0]);
    if (!dir.empty()) std::filesystem::remove_all(dir);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_quality: %s\n", e.what());
    return 1;
}
