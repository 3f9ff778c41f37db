// Local monitor: the 8-block queue and the device callback called directly, then real
// playback into an ALSA file PCM and the failure texts of `open`.
#include "engine/monitor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

#include "engine/devices.hpp"
#include "engine/engine.hpp"
#include "tests/support/asound_fixture.hpp"
#include "tests/support/temp_env.hpp"
#include "tests/support/tone_analysis.hpp"

namespace {

using vemra::engine::BLOCK;
using vemra::engine::Block;
using vemra::engine::LocalMonitor;
using vemra::engine::make_block;
using vemra::engine::Samples;
using vemra::test::AsoundFixture;

// Block n holds n * 1000 + sample position, so every played sample tells where it came from.
Block numbered(int n) {
    Samples s(BLOCK);
    for (int i = 0; i < BLOCK; ++i) s[static_cast<std::size_t>(i)] = n * 1000.f + i;
    return make_block(std::move(s));
}

Samples pull(LocalMonitor& m, unsigned long frames) {
    Samples out(frames, -1.f);
    m._cb(out.data(), frames);
    return out;
}

TEST(MonitorQueue, KeepsTheNewestEightBlocks) {
    struct Case {
        int pushed;
        std::size_t kept;
        int first;
    };
    for (const Case c : {Case{1, 1, 1}, Case{8, 8, 1}, Case{9, 8, 2}, Case{20, 8, 13}}) {
        LocalMonitor m;
        m._set_open(true);
        for (int n = 1; n <= c.pushed; ++n) m.push(numbered(n));
        EXPECT_EQ(m.queued_blocks(), c.kept) << c.pushed;
        EXPECT_EQ(pull(m, 1)[0], c.first * 1000.f) << c.pushed;
    }
}

TEST(MonitorQueue, PushWhileClosedQueuesNothingAndClosingKeepsTheQueue) {
    LocalMonitor m;
    m.push(numbered(1));
    EXPECT_EQ(m.queued_blocks(), 0u);
    m._set_open(true);
    m.push(numbered(2));
    m.push(numbered(3));
    m.close();
    EXPECT_FALSE(m.is_open());
    m.push(numbered(4));
    EXPECT_EQ(m.queued_blocks(), 2u);
    EXPECT_EQ(pull(m, 1)[0], 2000.f);
}

TEST(MonitorCallback, PartialBuffersAndSilence) {
    {
        LocalMonitor m;  // empty queue: silence
        EXPECT_EQ(pull(m, 960), Samples(960, 0.f));
    }
    {
        LocalMonitor m;  // one whole block: played, queue empty
        m._set_open(true);
        m.push(numbered(1));
        const Samples got = pull(m, 960);
        EXPECT_EQ(got, *numbered(1));
        EXPECT_EQ(m.queued_blocks(), 0u);
    }
    {
        LocalMonitor m;  // fewer frames than a block: the rest stays at the front
        m._set_open(true);
        m.push(numbered(1));
        const Samples got = pull(m, 441);
        EXPECT_EQ(got.back(), 1440.f);
        EXPECT_EQ(m.queued_samples(), 519u);
        EXPECT_EQ(pull(m, 1)[0], 1441.f);
    }
    {
        LocalMonitor m;  // 480 left of the first block, then the next block's first 480
        m._set_open(true);
        m.push(numbered(1));
        pull(m, 480);
        m.push(numbered(2));
        const Samples got = pull(m, 960);
        EXPECT_EQ(got[0], 1480.f);
        EXPECT_EQ(got[479], 1959.f);
        EXPECT_EQ(got[480], 2000.f);
        EXPECT_EQ(got[959], 2479.f);
        EXPECT_EQ(m.queued_blocks(), 1u);
        EXPECT_EQ(m.queued_samples(), 480u);
    }
    {
        LocalMonitor m;  // the queue runs dry mid-buffer: silence after it
        m._set_open(true);
        m.push(numbered(1));
        const Samples got = pull(m, 1500);
        EXPECT_EQ(got[959], 1959.f);
        EXPECT_EQ(Samples(got.begin() + 960, got.end()), Samples(540, 0.f));
    }
}

bool wait_for(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A 1 kHz tone whose samples never come near zero, so silence and tone are told apart.
std::vector<Block> tone_blocks(int count, double amplitude) {
    std::vector<Block> blocks;
    for (int b = 0; b < count; ++b) {
        Samples s(BLOCK);
        for (int i = 0; i < BLOCK; ++i) {
            const double t = (b * BLOCK + i) / 48000.0;
            s[static_cast<std::size_t>(i)] = static_cast<float>(
                amplitude * std::sin(2 * std::numbers::pi * 1000.0 * t + std::numbers::pi / 48));
        }
        blocks.push_back(make_block(std::move(s)));
    }
    return blocks;
}

class MonitorDevice : public ::testing::Test {
  protected:
    void SetUp() override { vemra::engine::refresh_devices(); }
    vemra::test::TempEnv env;
    AsoundFixture asound{env};
};

TEST_F(MonitorDevice, OutputFileReceivesWhatWasPushed) {
    for (const std::optional<std::string>& name :
         {std::optional<std::string>(AsoundFixture::SPEAKER), std::optional<std::string>()}) {
        LocalMonitor m;
        ASSERT_TRUE(m.open(name)) << m.error();
        EXPECT_EQ(m.error(), "");
        EXPECT_TRUE(m.is_open());
        // Eight at once cannot overflow the queue, however the device thread is scheduled.
        for (const Block& b : tone_blocks(8, 0.5)) m.push(b);
        ASSERT_TRUE(wait_for([&] { return m.queued_samples() == 0; }));
        m.close();

        // The device plays silence while the queue is empty; the tone is what was pushed.
        std::vector<float> heard;
        for (float v : vemra::test::read_s16_raw(asound.output()))
            if (v != 0.f) heard.push_back(v);
        EXPECT_EQ(heard.size(), 8u * BLOCK);
        EXPECT_NEAR(vemra::test::dominant_frequency(heard, 48000, 500, 2000, 5), 1000.0, 10.0);
        EXPECT_NEAR(vemra::test::peak_abs(heard), 0.5, 0.01);
    }
}

TEST_F(MonitorDevice, MissingNameFailsClosedAndALaterOpenClearsTheError) {
    LocalMonitor m;
    EXPECT_FALSE(m.open(std::string("X")));
    EXPECT_EQ(m.error(), "вывод на ПК не открылся («X» не подключено)");
    EXPECT_FALSE(m.is_open());
    m.push(numbered(1));
    EXPECT_EQ(m.queued_blocks(), 0u);
    ASSERT_TRUE(m.open(std::string(AsoundFixture::BLACKHOLE))) << m.error();
    EXPECT_EQ(m.error(), "");
    EXPECT_FALSE(m.open(std::string(AsoundFixture::BLACKHOLE) + " "));
    EXPECT_FALSE(m.is_open());
    m.close();
}

TEST(MonitorNoDevices, OpenFailsWithTheTextAndPushesAreDropped) {
    vemra::test::TempEnv env;
    vemra::engine::refresh_devices();
    LocalMonitor m;
    if (!vemra::test::has_sound_card()) {
        EXPECT_FALSE(m.open());
        EXPECT_EQ(m.error(), "вывод на ПК не открылся (нет устройства вывода по умолчанию)");
    }
    EXPECT_FALSE(m.open(std::string("X")));
    EXPECT_EQ(m.error(), "вывод на ПК не открылся («X» не подключено)");
    m.push(numbered(1));
    EXPECT_EQ(m.queued_blocks(), 0u);

    vemra::engine::_simulate_missing_sound_library(true);
    EXPECT_FALSE(m.open());
    EXPECT_EQ(m.error(), "нет библиотеки PortAudio");
    vemra::engine::_simulate_missing_sound_library(false);
}

// The engine's clock driven by hand: what the monitor target selects reaches the output file.
TEST_F(MonitorDevice, EngineSendsTheMonitoredSpeakerIntoTheOutputFile) {
    const std::filesystem::path music = env.root() / "music.wav";
    // 1 kHz at 48 kHz, a quarter sample off zero so that no sample of it is silent.
    ASSERT_EQ(vemra::test::run_program({"sox", "-q", "-n", "-r", "48000", "-c", "1", "-b", "16",
                                        music.string(), "synth", "2", "sine", "1000", "0", "0.52",
                                        "vol", "0.4"}),
              0);
    struct Case {
        const char* what;
        int target;
        double peak;
    };
    const Case cases[] = {
        {"speaker 0", 0, 0.4 * 0.5 * 1.0},
        {"speaker 1", 1, 0.4 * 0.5 * 0.5},
        {"all: the doubled mean", vemra::engine::Engine::MONITOR_ALL, 0.4 * 0.5 * 1.5},
    };
    for (const Case& c : cases) {
        vemra::engine::Engine e(2);
        e.master = 0.5;
        e.spk_volume.set(1, 0.5);
        e.monitor_target = c.target;
        e.load(music.string());
        e.play();
        ASSERT_TRUE(e.monitor.open(std::string(AsoundFixture::SPEAKER))) << e.monitor.error();
        for (int t = 0; t < 8; ++t) e._tick();
        ASSERT_TRUE(wait_for([&] { return e.monitor.queued_samples() == 0; }));
        e.monitor.close();

        std::vector<float> heard;
        for (float v : vemra::test::read_s16_raw(asound.output()))
            if (v != 0.f) heard.push_back(v);
        EXPECT_EQ(heard.size(), 8u * BLOCK) << c.what;
        EXPECT_NEAR(vemra::test::dominant_frequency(heard, 48000, 500, 2000, 5), 1000.0, 10.0)
            << c.what;
        EXPECT_NEAR(vemra::test::peak_abs(heard), c.peak, 0.005) << c.what;
    }
}

}  // namespace
