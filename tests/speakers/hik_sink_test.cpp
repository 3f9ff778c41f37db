// HikSink against the fake speaker on its own loopback address: the request sequence, the
// upload head and stream, reconnection and closing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "speakers/hik_sink.hpp"
#include "speakers/mp3_stream.hpp"
#include "tests/peers/fake_speaker.hpp"
#include "tests/peers/mp3_check.hpp"
#include "tests/peers/time_code.hpp"
#include "tests/speakers/speaker_mp3.hpp"

namespace vemra::speakers {
namespace {

using namespace std::chrono_literals;
using test::FakeSpeaker;
using Clock = std::chrono::steady_clock;

const std::string CH = "/ISAPI/System/TwoWayAudio/channels/1";
const std::string kMp3Xml =
    "<TwoWayAudioChannel><id>1</id><audioCompressionType>MP3</audioCompressionType>"
    "</TwoWayAudioChannel>";

engine::Block tone_block(int index, double freq = 1000.0) {
    engine::Samples s(960);
    for (int i = 0; i < 960; ++i)
        s[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * freq * (index * 960 + i) / 48000.0));
    return engine::make_block(std::move(s));
}

bool wait_for(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 10s) {
    const auto end = Clock::now() + timeout;
    while (!pred()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::size_t count_of(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// Pushes one block of a tone every 20 ms, like the mixing clock, until destroyed; with several
// sinks, each block goes to all of them, as the engine's one tick does.
class Pusher {
  public:
    using Make = engine::Block (*)(int index, double freq);
    explicit Pusher(HikSink& sink) : Pusher({&sink}) {}
    explicit Pusher(std::vector<HikSink*> sinks, Make make = tone_block)
        : thread_([this, sinks = std::move(sinks), make] {
              int i = 0;
              auto next = Clock::now();
              while (run_) {
                  const engine::Block b = make(i++, freq_.load());
                  for (HikSink* s : sinks) s->push(b);
                  pushed_.store(i);
                  next += 20ms;
                  std::this_thread::sleep_until(next);
              }
          }) {}
    ~Pusher() {
        run_ = false;
        thread_.join();
    }
    void set_freq(double hz) { freq_.store(hz); }
    int pushed() const { return pushed_.load(); }  // blocks pushed so far

  private:
    std::atomic<bool> run_{true};
    std::atomic<int> pushed_{0};
    std::atomic<double> freq_{1000.0};
    std::thread thread_;
};

class HikSinkTest : public ::testing::Test {
  protected:
    // A write without MSG_NOSIGNAL to a speaker that hung up must end this program.
    void SetUp() override { std::signal(SIGPIPE, SIG_DFL); }
    void TearDown() override { std::signal(SIGPIPE, SIG_IGN); }
};

struct SequenceCase {
    std::string name;
    std::string channel_xml;
    int open_status;
    std::string open_body;
    std::vector<std::string> expected;  // requests that passed the digest check, in order
    std::string xml_after;              // channel XML the fake holds afterwards ("" = unchanged)
    std::string error;                  // "" for a connected sink
};

// One sink against a fake speaker set up as `k` says: the requests that passed the digest
// check, the channel XML afterwards, and either a connected sink or the failure text.
void expect_sequence(const SequenceCase& k, const std::string& ip,
                     std::chrono::milliseconds wait = 10s) {
    SCOPED_TRACE(k.name);
    FakeSpeaker fake(ip);
    fake.set_channel_xml(k.channel_xml);
    fake.set_open_reply(k.open_status, k.open_body);
    fake.start();
    HikSink sink(fake.ip(), "admin", "secret", "Зал");
    ASSERT_TRUE(wait_for([&] { return sink.connected() || !sink.error().empty(); }, wait));
    if (k.error.empty()) {
        ASSERT_TRUE(fake.wait([&] { return fake.uploads().size() == 1; }));
        EXPECT_TRUE(sink.connected());
        EXPECT_EQ(sink.error(), "");
    } else {
        EXPECT_EQ(sink.error(), k.error);
        EXPECT_FALSE(sink.connected());
    }
    sink.close();
    auto lines = fake.request_lines();
    if (k.error.empty()) {
        ASSERT_EQ(lines.size(), k.expected.size() + 1);
        EXPECT_EQ(lines.back(), "PUT " + CH + "/close");  // the close request of close()
        lines.pop_back();
    }
    EXPECT_EQ(lines, k.expected);
    EXPECT_EQ(fake.channel_xml(), k.xml_after.empty() ? k.channel_xml : k.xml_after);
    for (const auto& r : fake.requests())
        EXPECT_EQ(r.head.find("Зал"), std::string::npos);  // the name is never sent
}

TEST_F(HikSinkTest, RequestSequenceForEachChannelAndOpenReply) {
    const std::string g711 =
        "<c><audioCompressionType>G.711ulaw</audioCompressionType><x/>"
        "<audioCompressionType>G.726</audioCompressionType></c>";
    const std::string sid_body =
        "<TwoWayAudioSession><sessionId>s-1._~Z</sessionId></"
        "TwoWayAudioSession>";
    const std::vector<SequenceCase> cases = {
        {"already mp3",
         kMp3Xml,
         200,
         sid_body,
         {"GET " + CH, "PUT " + CH + "/close", "PUT " + CH + "/open",
          "PUT " + CH + "/audioData?sessionId=s-1._~Z"},
         "",
         ""},
        {"two other codecs",
         g711,
         200,
         sid_body,
         {"GET " + CH, "PUT " + CH, "PUT " + CH + "/close", "PUT " + CH + "/open",
          "PUT " + CH + "/audioData?sessionId=s-1._~Z"},
         "<c><audioCompressionType>MP3</audioCompressionType><x/>"
         "<audioCompressionType>MP3</audioCompressionType></c>",
         ""},
        {"element with attribute",
         "<c><audioCompressionType a=\"1\">G.726</audioCompressionType></c>",
         200,
         "<TwoWayAudioSession/>",
         {"GET " + CH, "PUT " + CH, "PUT " + CH + "/close", "PUT " + CH + "/open",
          "PUT " + CH + "/audioData"},
         "<c><audioCompressionType a=\"1\">G.726</audioCompressionType></c>",
         ""},
        {"no element, empty id",
         "<c/>",
         200,
         "<s><sessionId></sessionId></s>",
         {"GET " + CH, "PUT " + CH, "PUT " + CH + "/close", "PUT " + CH + "/open",
          "PUT " + CH + "/audioData"},
         "<c/>",
         ""},
        {"open refused",
         kMp3Xml,
         503,
         "",
         {"GET " + CH, "PUT " + CH + "/close", "PUT " + CH + "/open"},
         "",
         "HTTP 503 Service Unavailable"},
        {"unsafe session id",
         kMp3Xml,
         200,
         "<s><sessionId>a b\r\nX: 1</sessionId></s>",
         {"GET " + CH, "PUT " + CH + "/close", "PUT " + CH + "/open"},
         "",
         "колонка прислала недопустимый номер сеанса"},
    };
    int n = 10;
    for (const SequenceCase& k : cases) expect_sequence(k, "127.0.4." + std::to_string(n++));
}

TEST_F(HikSinkTest, StaleCloseRefusedDoesNotStopTheAttempt) {
    FakeSpeaker fake("127.0.4.20");
    fake.set_channel_xml(kMp3Xml);
    fake.set("PUT", CH + "/close", FakeSpeaker::Act::status, 403);
    fake.start();
    HikSink sink(fake.ip(), "admin", "secret");
    EXPECT_TRUE(wait_for([&] { return sink.connected(); }));
    EXPECT_TRUE(fake.wait([&] { return fake.uploads().size() == 1; }));
    sink.close();
}

TEST_F(HikSinkTest, LoginAndStatusFailuresOfTheChannelRead) {
    struct Case {
        std::string ip, password;
        int forced;
        std::string error;
    } cases[] = {
        {"127.0.4.21", "wrong", 0, "неверный пароль"},
        {"127.0.4.22", "secret", 401, "неверный пароль"},
        {"127.0.4.23", "secret", 500, "HTTP 500 Internal Server Error"},
        {"127.0.4.24", "secret", 404, "HTTP 404 Not Found"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ip);
        FakeSpeaker fake(k.ip);
        if (k.forced) fake.set("GET", CH, FakeSpeaker::Act::status, k.forced);
        fake.start();
        HikSink sink(k.ip, "admin", k.password);
        ASSERT_TRUE(wait_for([&] { return !sink.error().empty(); }));
        EXPECT_EQ(sink.error(), k.error);
        std::this_thread::sleep_for(300ms);
        sink.close();
        // nothing after the refused channel read: no set-up, no session, no close request
        for (const auto& line : fake.request_lines(false)) EXPECT_EQ(line, "GET " + CH);
        EXPECT_TRUE(fake.uploads().empty());
    }
}

TEST_F(HikSinkTest, UploadHeadByteForByteThenABareMp3StreamOfTheTone) {
    FakeSpeaker fake("127.0.4.30");
    fake.set_channel_xml(kMp3Xml);
    fake.start();
    HikSink sink(fake.ip(), "admin", "secret");
    ASSERT_TRUE(wait_for([&] { return sink.connected(); }));
    {
        Pusher pusher(sink);
        std::this_thread::sleep_for(2500ms);
    }
    ASSERT_TRUE(
        fake.wait([&] { return !fake.uploads().empty() && fake.uploads()[0].size() >= 24000; }));
    sink.close();
    EXPECT_FALSE(sink.connected());
    ASSERT_TRUE(fake.wait([&] { return fake.request_lines().size() == 5; }));

    const auto reqs = fake.requests();
    const auto up = std::find_if(reqs.begin(), reqs.end(), [](const test::FakeRequest& r) {
        return r.target.find("/audioData") != std::string::npos;
    });
    ASSERT_NE(up, reqs.end());
    EXPECT_TRUE(up->authorized);
    const std::string auth = up->header("Authorization");
    EXPECT_EQ(auth.rfind("Digest ", 0), 0u);
    EXPECT_EQ(up->head, "PUT " + CH +
                            "/audioData?sessionId=a1B2c3-4.5_6~ HTTP/1.1\r\n"
                            "Host: 127.0.4.30\r\n"
                            "Authorization: " +
                            auth +
                            "\r\n"
                            "Content-Type: application/octet-stream\r\n"
                            "Content-Length: 0\r\n"
                            "Connection: keep-alive\r\n"
                            "\r\n");
    // the close request of close() comes once, after the upload
    const auto lines = fake.request_lines();
    EXPECT_EQ(count_of(lines, "PUT " + CH + "/close"), 2u);
    EXPECT_EQ(lines.back(), "PUT " + CH + "/close");

    const std::string mp3 = fake.uploads()[0];
    test::expect_speaker_mp3(mp3, 60);
    EXPECT_EQ(mp3.size() % 384, 0u);
    const auto pcm = test::decode_mp3(mp3);
    ASSERT_GT(pcm.size(), 48000u);
    const std::vector<float> part(pcm.begin() + 4800, pcm.begin() + 4800 + 38400);
    EXPECT_GT(test::tone_share(part, 1000.0), 0.8);
}

TEST_F(HikSinkTest, DroppedUploadReconnectsAtOnceAndCloseThenSendsNoCloseRequest) {
    FakeSpeaker fake("127.0.4.31");
    fake.set_channel_xml(kMp3Xml);
    fake.start();
    HikSink sink(fake.ip(), "admin", "secret");
    ASSERT_TRUE(wait_for([&] { return sink.connected(); }));
    Pusher pusher(sink);
    // a session that has streamed for a while (1.5 s of sound)
    ASSERT_TRUE(
        fake.wait([&] { return !fake.uploads().empty() && fake.uploads()[0].size() >= 24000; }));
    // the next channel read hangs, so the broken-send text stays visible
    fake.set("GET", CH, FakeSpeaker::Act::stall);
    const std::size_t reads = count_of(fake.request_lines(false), "GET " + CH);
    const auto dropped = Clock::now();
    fake.drop_uploads();
    ASSERT_TRUE(
        fake.wait([&] { return count_of(fake.request_lines(false), "GET " + CH) > reads; }));
    EXPECT_LT(Clock::now() - dropped, 2500ms);  // at once, not after the 3 s pause
    EXPECT_FALSE(sink.connected());
    EXPECT_EQ(sink.error().rfind("связь оборвалась (", 0), 0u) << sink.error();
    EXPECT_EQ(sink.error().back(), ')');
    const std::size_t closes = count_of(fake.request_lines(), "PUT " + CH + "/close");
    sink.close();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(count_of(fake.request_lines(), "PUT " + CH + "/close"), closes);
}

TEST_F(HikSinkTest, SpeakerGoneRetriesAfterThreeSecondsDroppingTheQueue) {
    FakeSpeaker fake("127.0.4.32");
    fake.set_channel_xml(kMp3Xml);
    fake.start();
    HikSink sink(fake.ip(), "admin", "secret");
    ASSERT_TRUE(wait_for([&] { return sink.connected(); }));
    Pusher pusher(sink);
    fake.stop();
    ASSERT_TRUE(wait_for([&] { return sink.error() == "колонка не принимает соединение"; }));
    const auto failed = Clock::now();
    std::size_t most = 0;
    while (Clock::now() - failed < 1500ms) {
        most = std::max(most, sink.queued());
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_LE(most, 10u);  // emptied every 0.1 s while waiting
    const std::size_t before = fake.accepted();
    fake.start();
    ASSERT_TRUE(fake.wait([&] { return fake.accepted() > before; }));
    EXPECT_GT(Clock::now() - failed, 2800ms);
    ASSERT_TRUE(wait_for([&] { return sink.connected(); }));
    EXPECT_EQ(sink.error(), "");  // a successful connect empties it
    sink.close();
}

TEST_F(HikSinkTest, CloseWhileWaitingEndsTheSinkWithoutAnyRequest) {
    FakeSpeaker fake("127.0.4.33");  // not listening yet: refused
    HikSink sink(fake.ip(), "admin", "secret");
    ASSERT_TRUE(wait_for([&] { return !sink.error().empty(); }));
    sink.close();
    sink.push(tone_block(0));  // ignored
    EXPECT_EQ(sink.queued(), 0u);
    fake.start();
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(fake.accepted(), 0u);
}

TEST_F(HikSinkTest, ConnectCompletingAfterCloseIsTakenDownWithTheCloseRequest) {
    FakeSpeaker fake("127.0.4.34");
    fake.set_channel_xml(kMp3Xml);
    fake.set("PUT", CH + "/open", FakeSpeaker::Act::delay, 1000);
    fake.start();
    HikSink sink(fake.ip(), "admin", "secret");
    ASSERT_TRUE(
        fake.wait([&] { return count_of(fake.request_lines(false), "PUT " + CH + "/open") > 0; }));
    sink.close();
    EXPECT_TRUE(
        fake.wait([&] { return count_of(fake.request_lines(), "PUT " + CH + "/close") == 2; }));
    EXPECT_FALSE(sink.connected());
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(sink.connected());
    EXPECT_EQ(count_of(fake.request_lines(), "PUT " + CH + "/close"), 2u);
}

TEST_F(HikSinkTest, PushKeepsTheNewest25WhileConnecting) {
    FakeSpeaker fake("127.0.4.35");
    fake.set_channel_xml(kMp3Xml);
    fake.set("GET", CH, FakeSpeaker::Act::delay, 1500);
    fake.start();
    HikSink sink(fake.ip(), "admin", "secret");
    for (int i = 0; i < 26; ++i) sink.push(tone_block(i));
    EXPECT_EQ(sink.queued(), 25u);
    EXPECT_EQ(sink.dropped(), 1u);
    ASSERT_TRUE(wait_for([&] { return sink.connected(); }));
    // the 25 queued blocks (24 000 samples) go out on the new session: 20 frames
    EXPECT_TRUE(
        fake.wait([&] { return !fake.uploads().empty() && fake.uploads()[0].size() >= 15 * 384; }));
    sink.close();
}

TEST_F(HikSinkTest, ThreadNameIsCutTo15Bytes) {
    FakeSpeaker fake("127.0.4.100");
    HikSink sink(fake.ip(), "admin", "secret");
    bool found = false;
    ASSERT_TRUE(wait_for([&] {
        DIR* d = opendir("/proc/self/task");
        while (dirent* e = readdir(d)) {
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            if (name == "sink-127.0.4.10") found = true;
        }
        closedir(d);
        return found;
    }));
    sink.close();
}

TEST_F(HikSinkTest, AnAddressThatIsNotIpv4NeverConnects) {
    HikSink sink("speaker.local\r\nX: 1", "admin", "secret");
    ASSERT_TRUE(wait_for([&] { return !sink.error().empty(); }));
    EXPECT_EQ(sink.error(), "неверный IP-адрес колонки");
    sink.close();
}

TEST_F(HikSinkTest, CloseAllClosesSideBySide) {
    std::vector<std::unique_ptr<FakeSpeaker>> fakes;
    std::vector<std::unique_ptr<HikSink>> sinks;
    for (int i = 0; i < 4; ++i) {
        fakes.push_back(std::make_unique<FakeSpeaker>("127.0.4." + std::to_string(40 + i)));
        fakes.back()->set_channel_xml(kMp3Xml);
        fakes.back()->start();
        sinks.push_back(std::make_unique<HikSink>(fakes.back()->ip(), "admin", "secret"));
    }
    for (auto& s : sinks) ASSERT_TRUE(wait_for([&] { return s->connected(); }));
    for (auto& f : fakes) f->set("PUT", CH + "/close", FakeSpeaker::Act::delay, 1500);
    const auto t0 = Clock::now();
    close_all(sinks);
    EXPECT_LT(Clock::now() - t0, 4000ms);  // one after another would take 6 s
    for (auto& f : fakes) EXPECT_EQ(count_of(f->request_lines(), "PUT " + CH + "/close"), 2u);
}

// A reply body of exactly `size` bytes: `head`, then "<name>", "A"s, "</name>" (left out when
// `closed` is false) and `tail`.
std::string filled_reply(std::size_t size, const std::string& head, const std::string& name,
                         const std::string& tail, bool closed = true) {
    const std::string open = "<" + name + ">";
    const std::string close = closed ? "</" + name + ">" : "";
    const std::size_t fixed = head.size() + open.size() + close.size() + tail.size();
    return head + open + std::string(size - fixed, 'A') + close + tail;
}

// One element filling the whole reply that the session takes (1 MiB): the sink neither
// crashes nor goes astray, and the reply is read as any other.
TEST_F(HikSinkTest, HugeElementsInTheChannelAndOpenReplies) {
    const std::size_t mib = 1 << 20;
    const std::string mp3 = "<audioCompressionType>MP3</audioCompressionType>";
    const std::string sid_path = "PUT " + CH + "/audioData?sessionId=a1B2c3-4.5_6~";
    const std::string open_only =
        filled_reply(mib, "<c>", "audioCompressionType", "", /*closed=*/false);
    const std::vector<SequenceCase> cases = {
        {"huge codec element",
         filled_reply(mib, "<c>", "audioCompressionType", "</c>"),
         200,
         "<s><sessionId>a1B2c3-4.5_6~</sessionId></s>",
         {"GET " + CH, "PUT " + CH, "PUT " + CH + "/close", "PUT " + CH + "/open", sid_path},
         "<c>" + mp3 + "</c>",
         ""},
        {"huge codec element without its close tag",
         open_only,
         200,
         "<s><sessionId>a1B2c3-4.5_6~</sessionId></s>",
         {"GET " + CH, "PUT " + CH, "PUT " + CH + "/close", "PUT " + CH + "/open", sid_path},
         open_only,
         ""},
        {"huge session id",
         kMp3Xml,
         200,
         filled_reply(mib, "<s>", "sessionId", "</s>"),
         {"GET " + CH, "PUT " + CH + "/close", "PUT " + CH + "/open"},
         "",
         "колонка прислала недопустимый номер сеанса"},
        {"huge session id without its close tag",
         kMp3Xml,
         200,
         filled_reply(mib, "<s>", "sessionId", "", /*closed=*/false),
         {"GET " + CH, "PUT " + CH + "/close", "PUT " + CH + "/open", "PUT " + CH + "/audioData"},
         "",
         ""},
        {"channel XML one byte over the limit",
         filled_reply(mib + 1, "<c>", "audioCompressionType", "</c>"),
         200,
         "",
         {"GET " + CH},
         "",
         "ответ колонки слишком велик"},
    };
    int n = 200;
    for (const SequenceCase& k : cases) expect_sequence(k, "127.0.4." + std::to_string(n++), 20s);
}

// Digest challenges of other firmware and expiring nonces, as the sink reports them.
TEST_F(HikSinkTest, ChallengeShapesAndStaleNonces) {
    using Shape = FakeSpeaker::ChallengeShape;
    const std::string unsupported = "колонка требует неподдерживаемую авторизацию";
    struct Case {
        std::string name;
        Shape shape;
        int stale;
        std::string error;    // "" for a connected sink
        std::size_t reads;    // channel reads the fake saw for the first attempt
        bool password_tried;  // some request carried an Authorization header
    } cases[] = {
        {"unquoted qop list", Shape::unquoted_qop_list, 0, "", 2, true},
        {"nonce stale at the first answer", Shape::normal, 1, "", 3, true},
        {"stale again after the new nonce", Shape::normal, 1000, "неверный пароль", 3, true},
        {"auth-int only", Shape::auth_int_only, 0, unsupported, 1, false},
        {"unknown algorithm", Shape::unknown_algorithm, 0, unsupported, 1, false},
        // no challenge at all says nothing about what the speaker wants: a refusal as before
        {"no challenge", Shape::none, 0, "неверный пароль", 1, false},
    };
    int n = 210;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeSpeaker fake("127.0.4." + std::to_string(n++));
        fake.set_channel_xml(kMp3Xml);
        fake.set_challenge_shape(k.shape);
        fake.set_stale_next(k.stale);
        fake.start();
        HikSink sink(fake.ip(), "admin", "secret");
        ASSERT_TRUE(wait_for([&] { return sink.connected() || !sink.error().empty(); }));
        EXPECT_EQ(sink.error(), k.error);
        EXPECT_EQ(sink.connected(), k.error.empty());
        // read at once: the next attempt comes only after the 3 s pause
        EXPECT_EQ(count_of(fake.request_lines(false), "GET " + CH), k.reads);
        sink.close();
        const auto reqs = fake.requests();
        EXPECT_EQ(std::any_of(reqs.begin(), reqs.end(),
                              [](const test::FakeRequest& r) {
                                  return !r.header("Authorization").empty();
                              }),
                  k.password_tried);
    }
}

// Seconds of sound in 0.1 s windows of `pcm` whose tone is `freq` rather than `other`.
double seconds_of_tone(const std::vector<float>& pcm, double freq, double other) {
    const std::size_t w = 4800;
    double s = 0;
    for (std::size_t off = 0; off + w <= pcm.size(); off += w) {
        const std::vector<float> part(pcm.begin() + off, pcm.begin() + off + w);
        if (test::tone_share(part, freq) > 0.5 && test::tone_share(part, other) < 0.1) s += 0.1;
    }
    return s;
}

// Starts `fake` as an MP3 speaker with a receive buffer of `bytes`, as an embedded device's
// small network buffer, and makes a sink to it.
std::unique_ptr<HikSink> sink_to_small(FakeSpeaker& fake, int bytes) {
    fake.set_channel_xml(kMp3Xml);
    fake.set_receive_buffer(bytes);
    fake.start();
    return std::make_unique<HikSink>(fake.ip(), "admin", "secret");
}

TEST_F(HikSinkTest, StalledSpeakerIsGivenUpAndOnceItReadsAgainItGetsCurrentSound) {
    FakeSpeaker fake("127.0.4.50");
    const auto owned = sink_to_small(fake, 4096);
    HikSink& sink = *owned;
    ASSERT_TRUE(wait_for([&] { return sink.connected(); }));
    Pusher pusher(sink);
    ASSERT_TRUE(
        fake.wait([&] { return !fake.uploads().empty() && fake.uploads()[0].size() >= 16000; }));

    // the speaker stops reading: the sink must notice within seconds and go round again. The
    // next session would open within milliseconds and empty the failure's text, too soon for
    // a loaded machine to see it; so the speaker's channel read hangs until the text is seen.
    fake.set("GET", CH, FakeSpeaker::Act::stall);
    fake.pause_uploads(true);
    const auto stalled = Clock::now();
    ASSERT_TRUE(wait_for([&] { return !sink.error().empty(); }, 10s)) << "stall never noticed";
    EXPECT_EQ(sink.error(), "связь оборвалась (время ожидания истекло)");
    fake.set("GET", CH, FakeSpeaker::Act::serve);
    ASSERT_TRUE(fake.wait([&] { return count_of(fake.request_lines(), "GET " + CH) >= 2; }, 15s));

    // ten seconds of the old tone pushed while the speaker stalls; then it reads again and
    // from this moment on the sound is another tone
    std::this_thread::sleep_until(stalled + 10s);
    const std::vector<std::string> at_resume = fake.uploads();
    pusher.set_freq(2000.0);
    fake.pause_uploads(false);

    // what the last upload carries from the resumption on: at most a little old sound
    auto fresh = [&] {
        const auto ups = fake.uploads();
        const std::size_t i = ups.size() - 1;
        std::size_t from = i < at_resume.size() ? at_resume[i].size() : 0;
        from = (from + 383) / 384 * 384;  // the stream is whole 384-byte frames
        return from < ups[i].size() ? ups[i].substr(from) : std::string();
    };
    ASSERT_TRUE(fake.wait([&] { return fresh().size() >= 3 * 16000; }, 15s));
    const auto pcm = test::decode_mp3(fresh());
    const double old_sound = seconds_of_tone(pcm, 1000.0, 2000.0);
    const double new_sound = seconds_of_tone(pcm, 2000.0, 1000.0);
    EXPECT_LT(old_sound, 3.0) << "the speaker played stale sound after it resumed";
    EXPECT_GT(new_sound, 1.0);
    sink.close();
}

// What had reached a speaker of one upload at `t`: the newest sound, as a sample position of
// the decoded upload (whole 384-byte frames of 1152 samples).
std::size_t reached_at(const std::vector<FakeSpeaker::Arrival>& log, Clock::time_point t) {
    std::size_t bytes = 0;
    for (const auto& a : log) {
        if (a.at > t) break;
        bytes = a.bytes;
    }
    return bytes / 384 * 1152;
}

// Median over [from, to) of how far (s) the newest sound that had reached speaker `b` lags the
// newest that had reached `a`, both fed the same time code: where the sound comes to each
// speaker, before its own buffers.
double lag_behind(const FakeSpeaker& a, const FakeSpeaker& b, Clock::time_point from,
                  Clock::time_point to) {
    const auto pcm_a = test::decode_mp3(a.uploads().at(0));
    const auto pcm_b = test::decode_mp3(b.uploads().at(0));
    const auto log_a = a.arrivals(0);
    const auto log_b = b.arrivals(0);
    std::vector<double> lags;
    for (auto t = from; t < to; t += 50ms) {
        const std::size_t end_a = reached_at(log_a, t), end_b = reached_at(log_b, t);
        if (end_a < 960 || end_b < 960 || end_a > pcm_a.size() || end_b > pcm_b.size()) continue;
        const int cycle = test::kCodeBlocks;
        int blocks =
            ((test::code_at(pcm_a, end_a) - test::code_at(pcm_b, end_b)) % cycle + cycle) % cycle;
        if (blocks > 3 * cycle / 4) blocks -= cycle;  // slightly ahead, not 2.4 s behind
        lags.push_back(blocks * 0.02);
    }
    EXPECT_GE(lags.size(), 10u) << "too little of the uploads to measure";
    if (lags.empty()) return 1e9;
    std::nth_element(lags.begin(), lags.begin() + static_cast<long>(lags.size() / 2), lags.end());
    return lags[lags.size() / 2];
}

// A speaker that plays at the stream's pace stops taking sound for 2 s, then goes on: its
// session goes on, and once settled the sound reaching it is behind the others' only by what
// a queue that is not standing keeps (0.1 s) and the 0.1 s the kernel may hold unsent, not by
// the 0.5 s that the stall left queued, which at its pace would never drain. What waits in
// the speaker's own buffer is beyond the sink's reach.
TEST_F(HikSinkTest, SpeakerBackFromAShortStallIsNotLeftFarBehindTheOthers) {
    FakeSpeaker healthy("127.0.4.53");
    FakeSpeaker stalled("127.0.4.54");
    for (FakeSpeaker* f : {&healthy, &stalled}) f->set_channel_xml(kMp3Xml);
    // 1 s of its own buffer fills during the stall, hardly any of the kernel's; it plays 1 %
    // slower than the stream comes, so that what waits for it stays waiting
    stalled.set_receive_buffer(2048);
    stalled.pace_uploads(15840, 16000);
    healthy.start();
    stalled.start();
    HikSink a(healthy.ip(), "admin", "secret");
    HikSink b(stalled.ip(), "admin", "secret");
    ASSERT_TRUE(wait_for([&] { return a.connected() && b.connected(); }));
    Clock::time_point started, resumed;
    {
        Pusher pusher({&a, &b}, test::code_block);
        started = Clock::now();
        std::this_thread::sleep_for(2s);
        stalled.pause_uploads(true);
        std::this_thread::sleep_for(2s);
        stalled.pause_uploads(false);
        resumed = Clock::now();
        // what reached the speaker by resumed + 3.5 s is read by then, even at its pace
        std::this_thread::sleep_until(resumed + 5s);
    }
    const double before = lag_behind(healthy, stalled, started + 1s, started + 2s);
    const double after = lag_behind(healthy, stalled, resumed + 2s, resumed + 3500ms);
    std::printf("lag behind the healthy speaker: %.3f s before the stall, %.3f s after\n", before,
                after);
    EXPECT_LT(before, 0.25) << "the lag is not measured right";
    EXPECT_LT(after, 0.3) << "the speaker stays behind by the sound that waited for it";

    // the session went on through the stall, and the stream is still whole MP3 frames
    EXPECT_EQ(b.error(), "");
    EXPECT_TRUE(b.connected());
    EXPECT_EQ(stalled.uploads().size(), 1u);
    EXPECT_EQ(count_of(stalled.request_lines(), "GET " + CH), 1u);
    const std::string mp3 = stalled.uploads()[0];
    test::expect_speaker_mp3(mp3.substr(0, mp3.size() / 384 * 384), 150);  // as far as read
    EXPECT_EQ(a.dropped(), 0u);  // the healthy speaker got every block
    a.close();
    b.close();
}

// Bytes this process's kernel holds on its connections to `ip`:80 (the sink's upload, as its
// session's own connection is idle): not yet acknowledged, or with `unsent`, not yet sent.
std::size_t held_towards(const std::string& ip, bool unsent = false) {
    std::size_t n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = readdir(d)) {
        const int fd = std::atoi(e->d_name);
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 ||
            peer.sin_family != AF_INET || ntohs(peer.sin_port) != 80)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        int held = 0;
        if (ip == text && ::ioctl(fd, unsent ? SIOCOUTQNSD : SIOCOUTQ, &held) == 0 && held > 0)
            n += static_cast<std::size_t>(held);
    }
    closedir(d);
    return n;
}

// A speaker that stops reading for 1.5 s, less than the write time-out, then reads on: beyond
// what its own receive buffer held, the old sound it gets is what the sink's kernel held
// (unsent, or sent and lost for want of room), and then current sound. Nothing that waited out the
// stall inside the sink (blocks taken for a write before it, sound encoded meanwhile) comes late.
TEST_F(HikSinkTest, AfterAStallOnlyWhatWaitedUnsentIsOldSound) {
    FakeSpeaker fake("127.0.4.55");
    const auto owned = sink_to_small(fake, 4096);
    HikSink& sink = *owned;
    ASSERT_TRUE(wait_for([&] { return sink.connected(); }));
    Pusher pusher({&sink}, test::code_block);
    ASSERT_TRUE(fake.wait([&] { return fake.upload_bytes() >= 16000; }));
    fake.pause_uploads(true);
    std::this_thread::sleep_for(1500ms);
    const std::size_t reached = fake.reached(0), held = held_towards(fake.ip()),
                      unsent = held_towards(fake.ip(), true);
    const long resumed = pusher.pushed();
    fake.pause_uploads(false);
    ASSERT_TRUE(fake.wait([&] { return fake.upload_bytes() >= reached + 16000; }));
    EXPECT_EQ(sink.error(), "");
    ASSERT_EQ(fake.uploads().size(), 1u);
    EXPECT_LE(unsent, HikSink::MAX_UNSENT) << "the sink left more sound unsent than it may";

    // from where the speaker's buffers ended at the resumption, old sound goes on until the
    // first stretch pushed in the last 0.5 s of the stall
    const auto pcm = test::decode_mp3(fake.uploads()[0]);
    const std::size_t from = reached * 1152 / 384;
    std::size_t fresh = 0;
    for (std::size_t end = from + 960; end <= pcm.size() && fresh == 0; end += 48)
        if (test::unwrap_code(test::code_at(pcm, end), resumed - 40) >= resumed - 25)
            fresh = end - 480;
    ASSERT_GT(fresh, from) << "no current sound after the stall";
    const double old_bytes = static_cast<double>(fresh - from) * 384 / 1152;
    std::printf("after the stall: %.0f bytes of old sound; %zu were in the sink's kernel\n",
                old_bytes, held);
    // four frames: the one that mixes the last old samples with new ones, the codec's delay
    // (about two) and one of slack; a write of three frames held through the stall is more
    EXPECT_LT(old_bytes, static_cast<double>(held) + 4 * 384)
        << "sound that waited out the stall inside the sink was sent late";
    sink.close();
}

// A speaker that takes nothing for 0.45 s (a pause of its Wi-Fi) and then catches up loses
// nothing: the sink's queue grew, but drained by itself.
TEST_F(HikSinkTest, ABurstThatDrainsByItselfLosesNothing) {
    FakeSpeaker fake("127.0.4.56");
    const auto owned = sink_to_small(fake, 2048);
    HikSink& sink = *owned;
    ASSERT_TRUE(wait_for([&] { return sink.connected(); }));
    Pusher pusher(sink);
    ASSERT_TRUE(fake.wait([&] { return fake.upload_bytes() >= 16000; }));
    std::size_t most = 0;
    for (int round = 0; round < 3; ++round) {
        fake.pause_uploads(true);
        const auto paused = Clock::now();
        while (Clock::now() - paused < 450ms) {
            most = std::max(most, sink.queued());
            std::this_thread::sleep_for(5ms);
        }
        fake.pause_uploads(false);
        std::this_thread::sleep_for(1500ms);
    }
    EXPECT_GT(most, 5u) << "the pauses built no queue in the sink";
    EXPECT_EQ(sink.dropped(), 0u);
    EXPECT_EQ(sink.error(), "");
    EXPECT_EQ(fake.uploads().size(), 1u);
    sink.close();
}

TEST_F(HikSinkTest, HealthyLinkToASmallBufferedSpeakerDropsNothing) {
    FakeSpeaker fake("127.0.4.51");
    const auto owned = sink_to_small(fake, 4096);
    HikSink& sink = *owned;
    ASSERT_TRUE(wait_for([&] { return sink.connected(); }));
    const int blocks = 250;  // 5 s
    auto next = Clock::now();
    for (int i = 0; i < blocks; ++i) {
        sink.push(tone_block(i));
        next += 20ms;
        std::this_thread::sleep_until(next);
    }
    // the speaker gets exactly the stream that an encoder of its own makes of every block
    std::string want;
    {
        Mp3Stream reference;
        for (int i = 0; i < blocks; ++i) {
            const engine::Block b = tone_block(i);
            reference.feed(b->data(), b->size(), [&](const std::uint8_t* p, std::size_t n) {
                want.append(reinterpret_cast<const char*>(p), n);
            });
        }
    }
    ASSERT_GT(want.size(), 200u * 384);
    EXPECT_TRUE(fake.wait([&] { return fake.upload_bytes() >= want.size(); }));
    std::this_thread::sleep_for(600ms);
    ASSERT_EQ(fake.uploads().size(), 1u);
    EXPECT_EQ(fake.uploads()[0].size(), want.size());
    EXPECT_TRUE(fake.uploads()[0] == want) << "the stream differs from the blocks pushed";
    EXPECT_EQ(sink.dropped(), 0u);
    EXPECT_EQ(sink.error(), "");
    const auto pcm = test::decode_mp3(fake.uploads()[0]);
    EXPECT_GT(seconds_of_tone(pcm, 1000.0, 2000.0), 4.5);
    sink.close();
}

TEST_F(HikSinkTest, SpeakerThatDropsEveryUploadAtOnceIsRetriedEveryThreeSeconds) {
    FakeSpeaker fake("127.0.4.52");
    fake.set_channel_xml(kMp3Xml);
    fake.set("PUT", CH + "/audioData", FakeSpeaker::Act::drop);
    fake.start();
    HikSink sink(fake.ip(), "admin", "secret");
    Pusher pusher(sink);
    const std::string upload = "PUT " + CH + "/audioData?sessionId=a1B2c3-4.5_6~";
    ASSERT_TRUE(fake.wait([&] { return count_of(fake.request_lines(false), upload) >= 1; }));
    ASSERT_TRUE(wait_for([&] { return !sink.error().empty(); }));
    EXPECT_EQ(sink.error().rfind("связь оборвалась (", 0), 0u) << sink.error();
    // over 9 s: one cycle every 3 s and a bit, not one after another
    const std::size_t first = count_of(fake.request_lines(false), upload);
    std::this_thread::sleep_for(9s);
    const std::size_t cycles = count_of(fake.request_lines(false), upload) - first;
    EXPECT_GE(cycles, 1u);
    EXPECT_LE(cycles, 4u);
    sink.close();
}

}  // namespace
}  // namespace vemra::speakers
