// End to end: push-to-talk with chime and live talk through the running engine, the real
// microphone over an ALSA file PCM fed with synthesised speech, and real speaker sinks streaming
// MP3 to three fake speakers on loopback. The target's stream must carry the chime (push-to-talk)
// and the speech over lowered music; the others must carry the music at full level throughout.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <numbers>
#include <thread>

#include "engine/devices.hpp"
#include "engine/engine.hpp"
#include "speakers/hik_sink.hpp"
#include "tests/engine/media_files.hpp"
#include "tests/peers/fake_speaker.hpp"
#include "tests/peers/mp3_check.hpp"
#include "tests/support/asound_fixture.hpp"

namespace vemra::engine::test {
namespace {

using namespace std::chrono_literals;
using vemra::test::AsoundFixture;
using vemra::test::FakeSpeaker;

constexpr int MIC_RATE = 44100;
constexpr double MUSIC_HZ = 440.0;
constexpr double MUSIC_AMP = 0.5;

// Turns the microphone PCM's input file into a FIFO and feeds it as the engine reads the
// microphone, so what reaches the air does not depend on how the machine schedules the threads.
//
// ALSA's file plugin, on capture, reads the FIFO once per period it hands on and keeps only the
// first period of what that read returned: a longer read loses the rest, a shorter one leaves
// stale samples in the period. So the feeder learns the period and writes exactly one period at
// a time, only into an empty FIFO (atomic: a period is far below PIPE_BUF), and only while the
// microphone's queue holds less than LEAD seconds. Every sample written is then captured once,
// in order, and the engine never finds the queue empty unless a thread stalls for LEAD.
class MicFeeder {
  public:
    static constexpr double LEAD = 0.4;  // seconds kept in the microphone's queue

    explicit MicFeeder(const std::filesystem::path& fifo) {
        std::filesystem::remove(fifo);
        if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        // Read-write and non-blocking: the capture side can open at once, and this side never
        // waits on the FIFO.
        fd_ = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (fd_ < 0) throw std::runtime_error("fifo open failed");
    }
    ~MicFeeder() {
        run_ = false;
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }

    // Once the microphone reads the FIFO and nothing takes from its queue yet: learns the
    // period from what one written sample adds to the queue, then feeds. False when the capture
    // did not answer.
    bool start(std::function<std::size_t()> queued) {
        queued_ = std::move(queued);
        for (int probe = 0; probe < 3; ++probe) {
            const std::size_t before = queued_();
            const std::int16_t one = 0;
            if (!wait_empty(10s) || ::write(fd_, &one, sizeof one) != sizeof one) return false;
            if (!wait_until([&] { return queued_() > before; }, 10s)) return false;
            std::this_thread::sleep_for(20ms);  // the whole period has landed
            const double added = double(queued_() - before);
            const auto p = static_cast<std::size_t>(std::lround(added * MIC_RATE / SR));
            if (period_ != 0 && p != period_) return false;  // not one period per read
            period_ = p;
        }
        if (period_ == 0 || period_ * sizeof(std::int16_t) > PIPE_BUF) return false;
        thread_ = std::thread([this] { run(); });
        return true;
    }
    // Before the engine closes the microphone: feed silence whatever the queue holds, so the
    // capture thread is never left waiting on the FIFO.
    void release() { released_ = true; }

    void say(const std::vector<float>& x) {
        std::lock_guard g(m_);
        pending_.insert(pending_.end(), x.begin(), x.end());
    }
    // Samples written so far plus those still to say.
    std::size_t due() {
        std::lock_guard g(m_);
        return written_ + pending_.size();
    }
    std::size_t written() {
        std::lock_guard g(m_);
        return written_;
    }
    std::size_t period() const { return period_; }

  private:
    bool wait_empty(std::chrono::milliseconds timeout) {
        return wait_until(
            [&] {
                int n = 0;
                return ::ioctl(fd_, FIONREAD, &n) == 0 && n == 0;
            },
            timeout, 1ms);
    }

    static bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout,
                           std::chrono::milliseconds step = 5ms) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(step);
        }
        return true;
    }

    void run() {
        const auto lead = static_cast<std::size_t>(LEAD * SR);
        std::vector<std::int16_t> buf(period_);
        while (run_) {
            if (!released_ && queued_() >= lead) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            if (!wait_empty(50ms)) continue;
            {
                std::lock_guard g(m_);
                for (auto& v : buf) {
                    float x = 0.f;
                    if (!pending_.empty()) {
                        x = pending_.front();
                        pending_.pop_front();
                    }
                    v = static_cast<std::int16_t>(std::lround(std::clamp(x, -1.f, 1.f) * 32767.f));
                }
                written_ += buf.size();
            }
            (void)!::write(fd_, buf.data(), buf.size() * sizeof(std::int16_t));
        }
    }

    int fd_ = -1;
    std::size_t period_ = 0;
    std::function<std::size_t()> queued_;
    std::atomic<bool> run_{true};
    std::atomic<bool> released_{false};
    std::mutex m_;
    std::deque<float> pending_;
    std::size_t written_ = 0;
    std::thread thread_;
};

// Component of `freq` in x[from, from + len): amplitude and the rest's RMS once it is removed.
struct Fit {
    double amp = 0;
    double rest_rms = 0;
};
Fit fit_tone(const std::vector<float>& x, std::size_t from, std::size_t len, double freq) {
    const double w = 2.0 * std::numbers::pi * freq / SR;
    double c = 0, s = 0;
    for (std::size_t k = 0; k < len; ++k) {
        c += x[from + k] * std::cos(w * double(from + k));
        s += x[from + k] * std::sin(w * double(from + k));
    }
    c *= 2.0 / double(len);
    s *= 2.0 / double(len);
    double rest = 0;
    for (std::size_t k = 0; k < len; ++k) {
        const double r =
            x[from + k] - c * std::cos(w * double(from + k)) - s * std::sin(w * double(from + k));
        rest += r * r;
    }
    return {std::hypot(c, s), std::sqrt(rest / double(len))};
}

constexpr std::size_t WIN = SR / 20;  // 50 ms

struct Window {
    double music;   // amplitude of the music tone
    double e5, c5;  // amplitudes of the chime's tones
    double rest;    // RMS of everything but the music tone
};

std::vector<Window> windows(const std::vector<float>& x) {
    std::vector<Window> out;
    for (std::size_t from = 0; from + WIN <= x.size(); from += WIN) {
        const Fit m = fit_tone(x, from, WIN, MUSIC_HZ);
        out.push_back({m.amp, fit_tone(x, from, WIN, 659.25).amp,
                       fit_tone(x, from, WIN, 523.25).amp, m.rest_rms});
    }
    return out;
}

// 20 ms RMS envelope of x[from, to) without the music tone, times `gain`.
std::vector<double> envelope(const std::vector<float>& x, std::size_t from, std::size_t to,
                             double gain = 1.0) {
    std::vector<double> out;
    for (std::size_t k = from; k + BLOCK <= to; k += BLOCK)
        out.push_back(gain * fit_tone(x, k, BLOCK, MUSIC_HZ).rest_rms);
    return out;
}

// Pauses between words: runs of at least `min_len` quiet entries with sound on both sides.
int pauses(const std::vector<double>& env, double quiet, int min_len) {
    int count = 0, run = 0;
    bool sound_before = false;
    for (double v : env) {
        if (v < quiet) {
            ++run;
            continue;
        }
        if (sound_before && run >= min_len) ++count;
        sound_before = true;
        run = 0;
    }
    return count;
}

// Moving mean over `n` entries: syllables rather than the fine grain of 20 ms blocks.
std::vector<double> smooth(const std::vector<double>& x, std::size_t n) {
    std::vector<double> out;
    for (std::size_t i = 0; i + n <= x.size(); ++i) {
        double sum = 0;
        for (std::size_t j = i; j < i + n; ++j) sum += x[j];
        out.push_back(sum / double(n));
    }
    return out;
}

double pearson(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = double(x.size());
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < x.size(); ++i) mx += x[i], my += y[i];
    mx /= n;
    my /= n;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : -1;
}

// Best correlation of `said` with `heard` read from a shift of up to `max_shift` entries on,
// stretched by up to 12 %: a capture thread that stalls past the feeder's lead leaves a gap, so
// what arrives may be a little longer than what was said.
double best_correlation(const std::vector<double>& said, const std::vector<double>& heard,
                        int max_shift) {
    double best = -1;
    for (int st = 0; st <= 12; ++st) {
        const double stretch = 1.0 + st / 100.0;
        for (int sh = 0; sh <= max_shift; ++sh) {
            std::vector<double> x, y;
            for (std::size_t i = 0; i < said.size(); ++i) {
                const auto j = std::size_t(sh + double(i) * stretch);
                if (j >= heard.size()) break;
                x.push_back(said[i]);
                y.push_back(heard[j]);
            }
            if (x.size() > said.size() * 3 / 4) best = std::max(best, pearson(x, y));
        }
    }
    return best;
}

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::string joined_uploads(const FakeSpeaker& f) {
    std::string all;
    for (const std::string& u : f.uploads()) all += u;
    return all;
}

// Three fake speakers with real sinks, music on the engine's running clock, the real
// microphone over a paced FIFO, and the synthesised speech.
class AnnouncementEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto speech_wav = media.path("speech.wav");
        ASSERT_EQ(vemra::test::run_program({"espeak-ng", "-v", "ru", "-s", "150", "-w", speech_wav,
                                            "Внимание! Проверка связи, раз, два, три."}),
                  0);
        const auto speech_raw = media.path("speech.raw");
        const auto speech48_raw = media.path("speech48.raw");
        for (const auto& [path, rate] :
             {std::pair{speech_raw, MIC_RATE}, std::pair{speech48_raw, SR}})
            ASSERT_EQ(vemra::test::run_program({"sox", speech_wav, "-r", std::to_string(rate), "-c",
                                                "1", "-b", "16", "-e", "signed-integer", "-t",
                                                "raw", path, "gain", "-n", "-6"}),
                      0);
        speech = vemra::test::read_s16_raw(speech_raw);
        speech48 = vemra::test::read_s16_raw(speech48_raw);
        ASSERT_GT(speech.size(), std::size_t(MIC_RATE));  // more than a second of talk
        speech_sec = double(speech.size()) / MIC_RATE;
        media.ffmpeg(
            "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=60 -af volume=4 -ac 1",
            "music.wav");

        feeder = std::make_unique<MicFeeder>(asound.input());
        refresh_devices();

        SinkList sinks;
        for (int i = 0; i < 3; ++i) {
            fakes.push_back(std::make_unique<FakeSpeaker>(base + std::to_string(i + 1)));
            fakes.back()->start();
            hik.push_back(
                std::make_shared<speakers::HikSink>(fakes.back()->ip(), "admin", "secret"));
            sinks.push_back(hik.back());
        }

        e = Engine::create(3);
        e->master = 1.0;
        ASSERT_TRUE(e->mic.open(std::string(AsoundFixture::MIC))) << e->mic.error();
        ASSERT_TRUE(feeder->start([mic = &e->mic] { return mic->queued(); }))
            << "the microphone does not take one period per read";
        e->set_sinks(sinks);
        e->load(media.path("music.wav"));
        e->play();
        ASSERT_TRUE(wait_until(
            [&] {
                return std::all_of(hik.begin(), hik.end(), [](auto& s) { return s->connected(); });
            },
            15s));
        e->start();
    }

    // The microphone stream must close while the feeder still writes.
    void TearDown() override {
        if (feeder) feeder->release();
        if (e) e->shutdown();
    }

    // Each speaker's stream as the fake speaker stored it, decoded.
    std::vector<std::vector<float>> streams() {
        feeder->release();
        e->shutdown();  // closes the sinks: every block sent has arrived
        std::vector<std::vector<float>> got;
        for (std::size_t i = 0; i < fakes.size(); ++i) {
            const auto& f = fakes[i];
            if (hik[i]->dropped() > 0)
                std::cout << f->ip() << ": the sink dropped " << hik[i]->dropped() << " blocks\n";
            const std::string bytes = joined_uploads(*f);
            EXPECT_GT(bytes.size(), 16000u * 5) << f->ip();  // at least 5 s of 128 kb/s
            const auto facts = vemra::test::probe_mp3(bytes);
            EXPECT_EQ(facts.sample_rate, 48000);
            EXPECT_EQ(facts.channels, 1);
            got.push_back(vemra::test::decode_mp3(bytes));
        }
        return got;
    }

    // Waits until the engine has read `sec` seconds of microphone sound past everything said
    // so far. The feeder writes only as the engine reads, beyond the lead it keeps queued (and
    // a period in the FIFO and one in flight), so its count of samples written is the
    // engine's count of samples read: engine time, not wall-clock time.
    void mic_runs(double sec) {
        const std::size_t until = feeder->due() + 2 * feeder->period() +
                                  static_cast<std::size_t>((MicFeeder::LEAD + sec) * MIC_RATE);
        ASSERT_TRUE(wait_until([&] { return feeder->written() >= until; }, 60s))
            << "the engine stopped reading the microphone";
    }
    // Waits until speaker i has received `sec` more seconds of stream (16 000 bytes a second):
    // at least that much has been mixed, however late the sinks run.
    void stream_runs(std::size_t i, double sec) {
        const std::size_t until = fakes[i]->upload_bytes() + static_cast<std::size_t>(sec * 16000);
        ASSERT_TRUE(wait_until([&] { return fakes[i]->upload_bytes() >= until; }, 60s))
            << "the stream to " << fakes[i]->ip() << " stalled";
    }

    // How closely a stretch of a stream follows the speech (mic gain applied).
    struct Heard {
        double energy_ratio;
        int said_pauses, heard_pauses;
        double correlation;
    };
    Heard heard_speech(const std::vector<float>& y, std::size_t from) {
        const std::size_t to = std::min(y.size(), from + std::size_t(speech_sec * SR) + SR);
        const auto said = envelope(speech48, 0, speech48.size(), e->mic_gain.load());
        const auto heard = envelope(y, from, to);
        double said_energy = 0, heard_energy = 0;
        for (double v : said) said_energy += v * v;
        for (double v : heard) heard_energy += v * v;
        Heard h{heard_energy / said_energy, pauses(said, 0.01, 6), pauses(heard, 0.01, 6),
                best_correlation(smooth(said, 5), smooth(heard, 5), 50)};
        std::cout << "speech " << speech_sec << " s: energy ratio " << h.energy_ratio << ", pauses "
                  << h.said_pauses << "/" << h.heard_pauses << ", envelope correlation "
                  << h.correlation << "\n";
        return h;
    }
    static void expect_speech(const Heard& h) {
        EXPECT_GT(h.energy_ratio, 0.4);
        EXPECT_LT(h.energy_ratio, 2.5);
        EXPECT_GE(h.said_pauses, 3);
        EXPECT_NEAR(h.heard_pauses, h.said_pauses, 1);
        EXPECT_GT(h.correlation, 0.7) << "the stream does not follow the speech";
    }

    // A speaker that is no target: the music at full level in every window, nothing else.
    static void expect_music_only(const std::vector<float>& y, int i) {
        const auto w = windows(y);
        ASSERT_GT(w.size(), 100u);
        for (std::size_t k = 4; k + 4 < w.size(); ++k) {
            ASSERT_NEAR(w[k].music, MUSIC_AMP, 0.05) << "speaker " << i << " window " << k;
            ASSERT_LT(w[k].e5 + w[k].c5, 0.02) << "speaker " << i << " window " << k;
            ASSERT_LT(w[k].rest, 0.03) << "speaker " << i << " window " << k;
        }
    }

    // The one run of windows in which the music is lowered: [first, last].
    static std::pair<std::size_t, std::size_t> ducked_run(const std::vector<Window>& w) {
        std::size_t first = w.size(), last = 0;
        for (std::size_t k = 4; k + 4 < w.size(); ++k) {
            if (w[k].music < 0.15) {
                first = std::min(first, k);
                last = k;
            }
        }
        EXPECT_LT(first, last) << "the music was never lowered";
        for (std::size_t k = first; k <= last && k < w.size(); ++k)
            EXPECT_LT(w[k].music, 0.2) << "ducked music comes back only once, window " << k;
        for (std::size_t k = 4; k + 8 < first; ++k) EXPECT_NEAR(w[k].music, MUSIC_AMP, 0.05) << k;
        for (std::size_t k = last + 30; k + 4 < w.size(); ++k)  // 0.9 s to come back
            EXPECT_NEAR(w[k].music, MUSIC_AMP, 0.05) << k;
        return {first, last};
    }

    MediaFiles media;  // has a TempEnv of its own: the HOME of the .asoundrc must come later
    vemra::test::TempEnv env;
    AsoundFixture asound{env, MIC_RATE};
    std::string base;  // loopback addresses of this test's fake speakers, plus 1..3
    std::vector<float> speech, speech48;
    double speech_sec = 0;
    std::unique_ptr<MicFeeder> feeder;
    std::vector<std::unique_ptr<FakeSpeaker>> fakes;
    std::vector<std::shared_ptr<speakers::HikSink>> hik;
    std::shared_ptr<Engine> e;
};

struct PushToTalk : AnnouncementEndToEnd {
    PushToTalk() { base = "127.0.7."; }
};
struct LiveTalk : AnnouncementEndToEnd {
    LiveTalk() { base = "127.0.7.1"; }
};

TEST_F(PushToTalk, WithChimeReachesOnlyItsTargetSpeaker) {
    stream_runs(1, 1.5);  // music at full level first
    e->start_mic({1}, true);
    ASSERT_TRUE(wait_until([&] { return e->ann_state() && e->ann_state()->phase == "main"; }, 30s));
    feeder->say(speech);
    mic_runs(0.3);
    e->stop_mic();
    ASSERT_TRUE(wait_until([&] { return !e->ann_state(); }, 30s));
    stream_runs(1, 2.5);  // 2 s of music after the end, besides the 0.5 s a sink may hold
    const auto got = streams();

    expect_music_only(got[0], 0);
    expect_music_only(got[2], 2);

    // Speaker 1: full music, then lowered music under the chime and the speech, then full.
    const auto& y = got[1];
    const auto w = windows(y);
    const auto [first_low, last_low] = ducked_run(w);
    ASSERT_LT(first_low, last_low);
    EXPECT_GT(first_low, 20u);  // music at full level before
    const double low_sec = double(last_low - first_low + 1) * WIN / SR;
    EXPECT_GT(low_sec, 0.36 + 1.9 + speech_sec - 0.5);
    // The first lowered window may still hold the end of the 0.3 s ramp down.
    for (std::size_t k = first_low + 1; k < first_low + 30; ++k)
        EXPECT_NEAR(w[k].music, MUSIC_AMP * 0.15, 0.04) << "ducked to 15 %, window " << k;

    // The chime: E5 first, C5 joining at 0.5 s, where the music is lowered.
    std::size_t chime_at = w.size();
    for (std::size_t k = first_low; k < last_low; ++k)
        if (w[k].e5 > 0.1) {
            chime_at = k;
            break;
        }
    ASSERT_LT(chime_at, w.size()) << "no chime";
    EXPECT_NEAR(double(chime_at - first_low) * WIN / SR, 0.36, 0.3);
    EXPECT_GT(w[chime_at + 2].e5, 5 * w[chime_at + 2].c5);
    EXPECT_GT(w[chime_at + 14].c5, 0.1);  // 0.7 s in
    EXPECT_GT(w[chime_at + 14].c5, w[chime_at + 14].e5);
    // Before the chime only the lowered music: nothing else is heard.
    for (std::size_t k = first_low; k + 1 < chime_at; ++k) EXPECT_LT(w[k].rest, 0.02) << k;

    // The speech: after the chime, word by word as it was said, at about its level.
    expect_speech(heard_speech(y, (chime_at + 38) * WIN));  // 1.9 s of chime
}

TEST_F(LiveTalk, MusicIsLoweredOnlyWhileSomeoneSpeaks) {
    e->set_live_duck("voice");
    stream_runs(2, 1.0);
    e->start_live({2});
    ASSERT_TRUE(e->live());
    mic_runs(1.5);  // on the air, nobody speaks yet
    feeder->say(speech);
    mic_runs(2.5);  // the voice hold runs out, the music comes back
    e->stop_live();
    ASSERT_TRUE(wait_until([&] { return !e->ann_state(); }, 30s));
    stream_runs(2, 0.5);
    const auto got = streams();

    expect_music_only(got[0], 0);
    expect_music_only(got[1], 1);

    // Speaker 2: lowered from the first words for as long as the speech with its pauses and
    // 0.8 s after it, no chime; full music around it.
    const auto& y = got[2];
    const auto w = windows(y);
    const auto [first_low, last_low] = ducked_run(w);
    ASSERT_LT(first_low, last_low);
    EXPECT_GT(first_low, 40u);  // not while the microphone was on the air in silence
    const double low_sec = double(last_low - first_low + 1) * WIN / SR;
    EXPECT_NEAR(low_sec, speech_sec + 0.8, 0.8);
    // No chime when live talk starts: before the first words only the music.
    for (std::size_t k = 4; k + 8 < first_low; ++k) {
        EXPECT_LT(w[k].e5 + w[k].c5, 0.02) << k;
        EXPECT_LT(w[k].rest, 0.03) << k;
    }
    // The speech starts a little before the music is down: look from 0.3 s earlier.
    expect_speech(heard_speech(y, (first_low - 6) * WIN));
}

}  // namespace
}  // namespace vemra::engine::test
