// The real program binary run as a child on loopback settings of its own: a stop signal runs
// the window's closing steps (settings saved, the speaker's session closed) and ends with
// status 0; a second signal during those steps ends it at once; FFmpeg prints nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "config/paths.hpp"
#include "config/settings.hpp"
#include "config/store.hpp"
#include "tests/peers/fake_speaker.hpp"
#include "tests/support/asound_fixture.hpp"
#include "tests/support/temp_env.hpp"

#ifndef VEMRA_PROGRAM
#error "VEMRA_PROGRAM names the program binary"
#endif

using namespace std::chrono_literals;
using vemra::test::FakeSpeaker;
namespace fs = std::filesystem;

namespace {

// A started program; killed when the test leaves it running.
class Child {
  public:
    Child(const fs::path& out, const fs::path& err) {
        pid_ = fork();
        if (pid_ == 0) {
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(o, 1);
            dup2(e, 2);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            execl(VEMRA_PROGRAM, VEMRA_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Child() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void signal(int sig) const { kill(pid_, sig); }
    // The wait status once the child has ended, waiting at most `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!status_ && std::chrono::steady_clock::now() < end) {
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_)
                status_ = st;
            else
                std::this_thread::sleep_for(20ms);
        }
        return status_;
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class ProgramRun : public testing::Test {
  protected:
    // CTest runs the tests of this program side by side: each takes its own address.
    static std::string own_address() {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        return name.find("Second") != std::string::npos ? "127.0.71.2" : "127.0.71.1";
    }
    ProgramRun() : sound(env, 44100, false), fake(own_address()) {}

    void SetUp() override {
        vemra::config::reset_paths();
        fake.start();
        // A raw AAC file: opening it makes FFmpeg write "Estimating duration" unless quiet.
        aac = (env.root() / "song.aac").string();
        const std::string cmd =
            "ffmpeg -nostdin -hide_banner -v error -y -f lavfi -i "
            "sine=frequency=440:duration=3 -c:a aac '" +
            aac + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);

        vemra::config::Json s = vemra::config::default_settings();
        vemra::config::Json sp = vemra::config::new_speaker(0);
        sp["ip"] = fake.ip();
        sp["password"] = "secret";
        s["speakers"] = vemra::config::Json::array({sp});
        s["spk_volume"] = vemra::config::Json::array({1.0});
        s["mic_device"] = vemra::test::AsoundFixture::MIC;
        s["monitor_device"] = vemra::test::AsoundFixture::BLACKHOLE;
        s["playlist"] = vemra::config::Json::array({(env.root() / "gone.wav").string(), aac});
        vemra::config::save(s);
    }
    void TearDown() override { vemra::config::reset_paths(); }

    // Started, with its sink streaming to the fake speaker.
    std::unique_ptr<Child> start() {
        const std::size_t before = fake.upload_bytes();
        auto c = std::make_unique<Child>(env.root() / "out.txt", env.root() / "err.txt");
        EXPECT_TRUE(fake.wait([&] { return fake.upload_bytes() > before; }, 60s))
            << vemra::test::read_file(env.root() / "err.txt");
        return c;
    }
    std::size_t mark() const { return fake.request_lines(false).size(); }
    // Whether the fake speaker got `line` since `from` requests.
    bool asked_since(std::size_t from, const std::string& line) const {
        const auto lines = fake.request_lines(false);
        for (std::size_t i = from; i < lines.size(); ++i)
            if (lines[i] == line) return true;
        return false;
    }
    vemra::config::Json saved() const {
        return vemra::config::Json::parse(vemra::test::read_file(vemra::config::SETTINGS()));
    }

    vemra::test::TempEnv env;
    vemra::test::AsoundFixture sound;
    FakeSpeaker fake;
    std::string aac;
    const std::string close_line = "PUT " + std::string(FakeSpeaker::CHANNEL) + "/close";
};

}  // namespace

TEST_F(ProgramRun, AStopSignalRunsTheClosingStepsAndEndsWithStatusZero) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        auto child = start();
        const std::size_t from = mark();
        child->signal(sig);
        const auto st = child->wait(60s);
        ASSERT_TRUE(st.has_value());
        // The playlist's AAC file was measured at start without a word from FFmpeg.
        const std::string err = vemra::test::read_file(env.root() / "err.txt");
        EXPECT_EQ(err.find("Estimating duration"), std::string::npos) << err;
        EXPECT_EQ(err.find("[aac @"), std::string::npos) << err;
        ASSERT_TRUE(WIFEXITED(*st)) << "ended by signal " << WTERMSIG(*st);
        EXPECT_EQ(WEXITSTATUS(*st), 0);
        // Closing steps: the speaker's session closed, the settings saved (the missing file
        // dropped from the stored playlist, the present one kept).
        EXPECT_TRUE(asked_since(from, close_line));
        EXPECT_EQ(saved().at("playlist"), vemra::config::Json::array({aac}));
    }
}

TEST_F(ProgramRun, ASecondSignalWhileClosingEndsAtOnce) {
    auto child = start();
    // From now on the speaker never answers a close request, so the closing steps wait on it.
    fake.set("PUT", std::string(FakeSpeaker::CHANNEL) + "/close", FakeSpeaker::Act::stall);
    const std::size_t from = mark();
    child->signal(SIGTERM);
    ASSERT_TRUE(fake.wait([&] { return asked_since(from, close_line); }, 60s));
    child->signal(SIGINT);
    const auto st = child->wait(60s);
    ASSERT_TRUE(st.has_value());
    ASSERT_TRUE(WIFSIGNALED(*st));
    EXPECT_EQ(WTERMSIG(*st), SIGINT);
}
