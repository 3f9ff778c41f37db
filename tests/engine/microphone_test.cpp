// Microphone: rate conversion and queue rules through the capture callback called directly,
// then real capture from an ALSA file PCM and the failure texts of `open`.
#include "engine/microphone.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "engine/devices.hpp"
#include "tests/support/asound_fixture.hpp"
#include "tests/support/temp_env.hpp"
#include "tests/support/tone_analysis.hpp"

namespace {

using vemra::engine::Microphone;
using vemra::engine::Samples;
using vemra::test::AsoundFixture;

// Pushes sample buffers straight into the capture callback and checks what the queue hands back,
// then does the same with samples from running ALSA streams. The conversion, level and queue tests
// call capture on the test's own thread, so queued, read and level can be compared at once. The
// MicrophoneDevice tests get their samples from a live stream and poll with wait_for instead. For
// those, the fixture has to write its tone file and rescan the devices before a test calls open.
Samples ramp(std::size_t m) {
    Samples x(m);
    for (std::size_t i = 0; i < m; ++i) x[i] = 0.001f * static_cast<float>(i) - 0.2f;
    return x;
}

Samples filled(std::size_t m, float v) {
    return Samples(m, v);
}

// A new Microphone treats input as 48 kHz until _set_rate is called, so tests that skip that call
// get their chunk through unconverted.
void capture(Microphone& mic, const Samples& x) {
    mic._cb(x.data(), x.size());
}

TEST(MicrophoneConversion, BufferLengthsAtDeviceRates) {
    struct Case {
        int rate;
        std::size_t frames;
        std::size_t expected;
    };
    // The expected length is frames * 48000 / rate, with halves rounded to the even number. 512
    // frames at 44100 Hz give 557.28, hence 557; one frame at 96000 Hz gives 0.5, hence 0, and
    // three give 1.5, hence 2.
    const Case cases[] = {
        {48000, 480, 480}, {44100, 441, 480}, {44100, 512, 557}, {96000, 1, 0},
        {96000, 3, 2},     {16000, 1, 3},     {16000, 2, 6},     {22050, 1, 2},  // 2.18
        {32000, 3, 4},  // 4.5 rounds to the even 4
        {32000, 5, 8},  // 7.5 rounds to the even 8
    };
    for (const Case& c : cases) {
        Microphone mic;
        mic._set_rate(c.rate);
        const Samples x = ramp(c.frames);
        capture(mic, x);
        EXPECT_EQ(mic.queued(), c.expected) << c.rate << " Hz, " << c.frames << " frames";
        const Samples got = mic.read(static_cast<int>(c.expected));
        // A row that yields no samples stops at the length check, because front() and back() on an
        // empty vector are undefined.
        if (c.expected >= 2) {
            // Each buffer alone: its first and last samples survive unchanged.
            EXPECT_EQ(got.front(), x.front()) << c.rate << "/" << c.frames;
            EXPECT_EQ(got.back(), x.back()) << c.rate << "/" << c.frames;
        }
        // At 48 kHz the conversion must be the identity, so this compares exactly, without a
        // tolerance.
        if (c.rate == 48000) {
            EXPECT_EQ(got, x);
        }
    }
}

TEST(MicrophoneConversion, InterpolatesLinearlyOverTheBuffer) {
    struct Case {
        int rate;
        std::size_t frames;
    };
    // These rows all yield at least two samples, which keeps the division by k - 1 valid. Seven
    // frames at 96000 Hz give 3.5, rounded to 4, so the samples sit at positions 0, 2, 4 and 6.
    for (const Case c : {Case{44100, 441}, Case{44100, 512}, Case{16000, 2}, Case{96000, 7}}) {
        Microphone mic;
        mic._set_rate(c.rate);
        const Samples x = ramp(c.frames);
        capture(mic, x);
        const std::size_t k = mic.queued();
        const Samples got = mic.read(static_cast<int>(k));
        for (std::size_t j = 0; j < k; ++j) {
            // On a ramp the interpolated value is the ramp at position j * (m - 1) / (k - 1).
            const double pos = static_cast<double>(j) * (c.frames - 1) / (k - 1);
            ASSERT_NEAR(got[j], 0.001 * pos - 0.2, 1e-6) << c.rate << " j=" << j;
        }
    }
}

TEST(MicrophoneConversion, SingleFrameBuffers) {
    Microphone up;
    up._set_rate(16000);
    capture(up, {0.25f});
    // A single frame has no neighbour to interpolate towards, so it is repeated: 1 * 48000 / 16000
    // = 3 copies. The fourth value is the zero that read pads with once the queue is empty.
    EXPECT_EQ(up.read(4), (Samples{0.25f, 0.25f, 0.25f, 0.f}));

    Microphone down;
    down._set_rate(96000);
    capture(down, {0.7f});
    // Half a sample rounds to none, and the peak of that empty result is 0, not the 0.7 that came
    // in.
    EXPECT_EQ(down.level(), 0.f);
    EXPECT_EQ(down.queued(), 0u);
    capture(down, {0.1f, -0.6f, 0.3f});
    // Three frames become two samples taken at positions 0 and 2, so the middle frame disappears.
    EXPECT_EQ(down.read(3), (Samples{0.1f, 0.3f, 0.f}));
}

TEST(MicrophoneLevel, PeakOfTheLastConvertedChunk) {
    Microphone mic;
    capture(mic, {0.1f, -0.9f, 0.4f});
    EXPECT_FLOAT_EQ(mic.level(), 0.9f);
    // The quieter chunk lowers the level at once, although the louder one is still queued: the
    // level is not a held maximum.
    capture(mic, {0.2f, -0.05f});
    EXPECT_FLOAT_EQ(mic.level(), 0.2f);
    mic._set_rate(96000);
    capture(mic, {0.1f, -0.6f, 0.3f});  // -0.6 falls between the two kept samples
    EXPECT_FLOAT_EQ(mic.level(), 0.3f);
}

TEST(MicrophoneCaptureRate, TruncatesTheDeviceDefault) {
    struct Case {
        double reported;
        int expected;
    };
    // The fallback to 48000 has to look at the truncated value too: 0.4 is positive but truncates
    // to 0. NaN needs catching before the cast, since converting it to int is undefined.
    const Case cases[] = {{22050.7, 22050},
                          {0.0, 48000},
                          {44100.0, 44100},
                          {48000.0, 48000},
                          {0.4, 48000},
                          {-5.0, 48000},
                          {std::numeric_limits<double>::quiet_NaN(), 48000}};
    for (const Case& c : cases)
        EXPECT_EQ(vemra::engine::capture_rate(c.reported), c.expected) << c.reported;
}

// The limit is 48000 samples. Chunks leave from the old end and are never cut, so the queue can
// finish below the limit.
TEST(MicrophoneQueue, KeepsAtMostOneSecondDroppingWholeOldestChunks) {
    struct Case {
        const char* what;
        // Sizes in samples, captured in this order.
        std::vector<std::size_t> chunks;
        std::size_t expected_samples;
        float expected_oldest;  // value of the oldest remaining chunk (chunk i holds i)
    };
    // In the fourth row 48000 + 1000 = 49000; dropping two chunks leaves 48040, still too many, so
    // a third goes and 47560 remain. In the last row the single chunk is itself over the limit and
    // is dropped, leaving nothing.
    const Case cases[] = {
        {"exactly one second stays", std::vector<std::size_t>(100, 480), 48000, 0.f},
        {"one chunk over drops the first", std::vector<std::size_t>(101, 480), 48000, 1.f},
        {"380 then 99 of 480, one more",
         [] {
             std::vector<std::size_t> v{380};
             v.insert(v.end(), 100, 480);
             return v;
         }(),
         48000, 1.f},
        {"a big chunk pushes out three",
         [] {
             std::vector<std::size_t> v(100, 480);
             v.push_back(1000);
             return v;
         }(),
         47560, 3.f},
        {"60 000 at once on an empty queue", {60000}, 0, 0.f},
    };
    for (const Case& c : cases) {
        Microphone mic;
        for (std::size_t i = 0; i < c.chunks.size(); ++i)
            capture(mic, filled(c.chunks[i], static_cast<float>(i)));
        EXPECT_EQ(mic.queued(), c.expected_samples) << c.what;
        // On an empty queue read would return a padding zero, which tells nothing about the oldest
        // chunk.
        if (c.expected_samples) {
            EXPECT_EQ(mic.read(1)[0], c.expected_oldest) << c.what;
        }
    }
}

TEST(MicrophoneQueue, PartialReads) {
    {
        // A read longer than the queue returns the full requested length: 500 real samples, then
        // 460 zeros.
        Microphone mic;
        capture(mic, filled(500, 0.5f));
        const Samples got = mic.read(960);
        EXPECT_EQ(Samples(got.begin(), got.begin() + 500), filled(500, 0.5f));
        EXPECT_EQ(Samples(got.begin() + 500, got.end()), filled(460, 0.f));
        EXPECT_EQ(mic.queued(), 0u);
    }
    {
        // A read that ends inside a chunk must keep the rest: 2000 - 960 = 1040 samples stay and
        // continue where the first read stopped.
        Microphone mic;
        const Samples x = ramp(2000);
        capture(mic, x);
        EXPECT_EQ(mic.read(960), Samples(x.begin(), x.begin() + 960));
        EXPECT_EQ(mic.queued(), 1040u);
        EXPECT_EQ(mic.read(1040), Samples(x.begin() + 960, x.end()));
    }
    {
        // One read spans two chunks, with the seam between samples 479 and 480, and leaves the
        // third chunk whole.
        Microphone mic;
        for (float v : {1.f, 2.f, 3.f}) capture(mic, filled(480, v));
        const Samples got = mic.read(960);
        EXPECT_EQ(got[479], 1.f);
        EXPECT_EQ(got[480], 2.f);
        EXPECT_EQ(got[959], 2.f);
        EXPECT_EQ(mic.queued(), 480u);
        // A zero-length read must consume nothing, hence the queue length check after it.
        EXPECT_TRUE(mic.read(0).empty());
        EXPECT_EQ(mic.queued(), 480u);
        mic.clear();
        EXPECT_EQ(mic.queued(), 0u);
        EXPECT_EQ(mic.read(2), (Samples{0.f, 0.f}));
    }
    {
        Microphone mic;  // an empty chunk at the head gives nothing and goes
        mic._set_rate(96000);
        capture(mic, {0.9f});
        mic._set_rate(48000);
        capture(mic, {0.4f});
        EXPECT_EQ(mic.read(2), (Samples{0.4f, 0.f}));
    }
}

// Polls every 5 ms for up to 20 seconds and returns false on timeout. The condition is tested
// before the deadline, so a result that arrives during the last sleep still counts.
bool wait_for(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class MicrophoneDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        // Three seconds of a 1 kHz tone at 44.1 kHz with amplitude 0.5; the frequency and peak
        // checks below rest on these numbers.
        ASSERT_TRUE(vemra::test::make_tone_raw(asound.input(), 44100, 1000.0, 3.0, 0.5));
        vemra::engine::refresh_devices();
    }
    // Must stay above asound, which is built from it and has to be destroyed first.
    vemra::test::TempEnv env;
    AsoundFixture asound{env};
};

TEST_F(MicrophoneDevice, CapturesA44kToneAs48kChunks) {
    for (const std::optional<std::string>& name :
         {std::optional<std::string>(AsoundFixture::MIC), std::optional<std::string>()}) {
        Microphone mic;
        ASSERT_TRUE(mic.open(name)) << mic.error();
        EXPECT_EQ(mic.error(), "");
        EXPECT_TRUE(mic.has_stream());
        EXPECT_EQ(mic.rate(), 44100);
        // Half a second of converted audio: enough for the 9600 samples analysed next and for the
        // read after close.
        ASSERT_TRUE(wait_for([&] { return mic.queued() >= 24000; })) << mic.queued();
        EXPECT_LE(mic.queued(), 48000u);
        const Samples got = mic.read(9600);
        // Played back at 48 kHz the tone keeps its pitch: unconverted it would be 1088 Hz.
        EXPECT_NEAR(vemra::test::dominant_frequency(got, 48000, 500, 2000, 5), 1000.0, 15.0);
        EXPECT_NEAR(vemra::test::peak_abs(got), 0.5, 0.02);
        EXPECT_NEAR(mic.level(), 0.5, 0.02);
        mic.close();
        EXPECT_FALSE(mic.has_stream());
        // Closing ends the stream but keeps what is queued, so the tone can still be read.
        EXPECT_NEAR(vemra::test::peak_abs(mic.read(960)), 0.5, 0.02);
    }
}

TEST_F(MicrophoneDevice, MissingNameFailsAndAFailedReopenLeavesItClosed) {
    Microphone mic;
    ASSERT_TRUE(mic.open(std::string(AsoundFixture::MIC))) << mic.error();
    // The earlier stream was open, yet a failed open does not fall back to it: the microphone ends
    // up closed.
    EXPECT_FALSE(mic.open(std::string("X")));
    EXPECT_EQ(mic.error(), "микрофон не найден («X» не подключено)");
    EXPECT_FALSE(mic.has_stream());
    // A playback-only device is not a microphone.
    EXPECT_FALSE(mic.open(std::string(AsoundFixture::BLACKHOLE)));
    EXPECT_EQ(mic.error(),
              std::string("микрофон не найден («") + AsoundFixture::BLACKHOLE + "» не подключено)");
    // A successful open also wipes the error text left by the failures before it.
    ASSERT_TRUE(mic.open(std::string()));
    EXPECT_EQ(mic.error(), "");
    mic.close();
    // A second close on a closed microphone must do nothing.
    mic.close();
    EXPECT_FALSE(mic.has_stream());
}

TEST_F(MicrophoneDevice, RescanWhileCapturingLeavesTheStreamAlone) {
    Microphone mic;
    ASSERT_TRUE(mic.open(std::string(AsoundFixture::MIC))) << mic.error();
    asound.append("pcm.vemra_late {\n  type asym\n  playback.pcm { type null }\n}");
    vemra::engine::refresh_devices();
    // Empties the queue so that the wait below can be satisfied only by samples captured after the
    // rescan.
    mic.clear();
    EXPECT_TRUE(wait_for([&] { return mic.queued() > 0; }));
    mic.close();
    EXPECT_FALSE(mic.has_stream());
    // The rescan made during capture did not pick up the new device; the one after close does.
    const auto before = vemra::engine::list_devices("output");
    EXPECT_EQ(std::find(before.begin(), before.end(), "vemra_late"), before.end());
    vemra::engine::refresh_devices();
    const auto after = vemra::engine::list_devices("output");
    EXPECT_NE(std::find(after.begin(), after.end(), "vemra_late"), after.end());
}

TEST_F(MicrophoneDevice, AStreamThatDoesNotOpenIsReportedAndLeavesItClosed) {
    // Listed at the rescan, but its input file is gone when the stream opens.
    std::filesystem::remove(asound.input());
    Microphone mic;
    EXPECT_FALSE(mic.open(std::string(AsoundFixture::MIC)));
    // Searching backwards from position 0 makes this a starts-with test. The reason between the
    // brackets is left unchecked.
    EXPECT_EQ(mic.error().rfind("микрофон не открылся (", 0), 0u) << mic.error();
    EXPECT_EQ(mic.error().back(), ')');
    EXPECT_FALSE(mic.has_stream());
}

TEST(MicrophoneNoDevices, OpenFailsWithTheTextAndStaysClosed) {
    vemra::test::TempEnv env;
    vemra::engine::refresh_devices();
    Microphone mic;
    // A machine with a real sound card may have a default input, so the default-device text is
    // checked only where there is none.
    if (!vemra::test::has_sound_card()) {
        EXPECT_FALSE(mic.open());
        EXPECT_EQ(mic.error(), "микрофон не найден (нет устройства ввода по умолчанию)");
        EXPECT_FALSE(mic.has_stream());
    }
    EXPECT_FALSE(mic.open(std::string("X")));
    EXPECT_EQ(mic.error(), "микрофон не найден («X» не подключено)");

    vemra::engine::_simulate_missing_sound_library(true);
    EXPECT_FALSE(mic.open());
    EXPECT_EQ(mic.error(), "нет библиотеки PortAudio");
    // The switch is a free function, not part of this microphone, so it is reset for tests that
    // run later in the same process. The checks above are EXPECT, which lets a failure still reach
    // this line.
    vemra::engine::_simulate_missing_sound_library(false);
}

}  // namespace
