// A station on a real Icecast2 server on loopback, fed by the ffmpeg CLI: buffering, name and
// titles from the stream, loss of the server and coming back by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/stream_source.hpp"
#include "tests/peers/icecast/icecast_fixture.hpp"
#include "tests/support/wait.hpp"

namespace {

using vemra::test::wait_until;

using vemra::engine::BLOCK;
using vemra::engine::StreamSource;
using vemra::test::IcecastServer;
using Clock = std::chrono::steady_clock;

constexpr const char* kMount = "/live.mp3";
constexpr const char* kStation = "Радио Тест 101";

// Plays the part of the mixing clock: one block every 20 ms, noting each state change and
// whether the tone came through.
class Listener {
  public:
    explicit Listener(StreamSource& s) : s_(s), t_([this] { run(); }) {}
    ~Listener() {
        stop_ = true;
        t_.join();
    }
    std::vector<std::string> states() const {
        std::lock_guard g(m_);
        return states_;
    }
    bool heard() const { return heard_; }
    // Name and title as they stood when buffering was first seen.
    std::pair<std::string, std::string> at_buffering() const {
        std::lock_guard g(m_);
        return at_buffering_;
    }
    void forget_sound() { heard_ = false; }

  private:
    void run() {
        while (!stop_) {
            const std::string st = s_.state();
            {
                std::lock_guard g(m_);
                if (states_.empty() || states_.back() != st) {
                    states_.push_back(st);
                    if (st == "буферизация" && at_buffering_.first.empty())
                        at_buffering_ = {s_.name(), s_.title()};
                }
            }
            const auto b = s_.read(BLOCK);
            if (std::any_of(b.begin(), b.end(), [](float v) { return std::fabs(v) > 0.05f; }))
                heard_ = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    StreamSource& s_;
    mutable std::mutex m_;
    std::vector<std::string> states_;
    std::pair<std::string, std::string> at_buffering_;
    std::atomic<bool> heard_{false};
    std::atomic<bool> stop_{false};
    std::thread t_;
};

TEST(StreamIcecast, PlaysFollowsTitlesSurvivesTheServerGoingAwayAndComesBack) {
    IcecastServer ice;
    ice.start();
    ice.start_feed(kMount, kStation);
    ASSERT_TRUE(ice.wait_mount(kMount, 20)) << "logs in " << ice.dir();
    ASSERT_TRUE(ice.set_title(kMount, "Первая песня"));

    StreamSource s(ice.url(kMount));
    StreamSource named(ice.url(kMount), "Моя станция");
    Listener ear(s);

    // Connecting, then buffering (the server's burst, the rest in real time), then on air.
    ASSERT_TRUE(wait_until(
        [&] {
            const auto st = ear.states();
            return !st.empty() && st.back() == "эфир";
        },
        30))
        << s.state() << s.error();
    const auto seen = ear.states();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], "подключение");
    EXPECT_EQ(seen[1], "буферизация");
    EXPECT_EQ(seen[2], "эфир");
    // The ICY headers are read with the open: name and song are there before any audio.
    EXPECT_EQ(ear.at_buffering().first, kStation);
    EXPECT_EQ(ear.at_buffering().second, "Первая песня");
    EXPECT_TRUE(wait_until([&] { return ear.heard(); }, 5)) << "the tone reaches the clock";
    EXPECT_EQ(s.name(), kStation);
    EXPECT_EQ(s.title(), "Первая песня");
    EXPECT_EQ(s.codec(), "MP3FLOAT");
    EXPECT_EQ(s.bitrate(), 128);
    EXPECT_EQ(s.src_rate(), 44100);
    EXPECT_EQ(s.error(), "");

    // Titles changed on the server follow while playing.
    for (const char* song : {"Second song", "Кино — Группа крови", "Ёлка & «Друзья»"}) {
        ASSERT_TRUE(ice.set_title(kMount, song));
        EXPECT_TRUE(wait_until([&] { return s.title() == song; }, 20)) << s.title();
    }
    EXPECT_TRUE(wait_until([&] { return named.state() == "эфир"; }, 10));
    EXPECT_EQ(named.name(), "Моя станция") << "a given name is never replaced";
    // Its own connection reads the titles at its own packets: it follows a little later.
    EXPECT_TRUE(wait_until([&] { return named.title() == s.title(); }, 20))
        << named.title() << " / " << s.title();

    // The server goes away: retrying, with the failure kept.
    ice.stop();
    ASSERT_TRUE(wait_until([&] { return s.state() == "нет связи, повтор..."; }, 30)) << s.state();
    EXPECT_FALSE(s.error().empty());
    // Attempts against the dead port keep failing; the text stays.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const std::string failure = s.error();
    EXPECT_FALSE(failure.empty());
    EXPECT_NE(s.state(), "эфир");

    // It comes back by itself when the server returns.
    ice.start();
    ice.start_feed(kMount, kStation);
    ASSERT_TRUE(ice.wait_mount(kMount, 20));
    ear.forget_sound();
    ASSERT_TRUE(wait_until([&] { return s.state() == "эфир"; }, 40)) << s.state() << s.error();
    EXPECT_TRUE(wait_until([&] { return ear.heard(); }, 5));
    EXPECT_EQ(s.error(), failure) << "a later success keeps the last failure";
    EXPECT_EQ(s.name(), kStation);

    s.close();
    named.close();
    EXPECT_TRUE(
        wait_until([&] { return !s.connection_running() && !named.connection_running(); }, 15))
        << "the threads end by themselves after close";
}

}  // namespace
