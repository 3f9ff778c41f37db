// A station against the loopback HTTP fixture: playlists, streams that end, never answer or
// send Windows-1251 titles, and addresses that must never reach anything but the network.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/stream_source.hpp"
#include "tests/peers/http_fixture.hpp"
#include "tests/support/temp_env.hpp"
#include "tests/support/wait.hpp"

namespace {

using vemra::test::wait_until;

using vemra::engine::BLOCK;
using vemra::engine::StreamSource;
using vemra::test::HttpFixture;
using Clock = std::chrono::steady_clock;

constexpr const char* kOnlyHttp = "адрес станции не http:// и не https://";

// Ten seconds of the tone as 128 kbit/s MP3, made once.
const std::string& tone_mp3() {
    static const std::string bytes = vemra::test::station_tone(10, "-c:a libmp3lame", "mp3");
    return bytes;
}

// Thirty seconds of the tone as 128 kbit/s AAC in ADTS frames, made once.
const std::string& tone_aac() {
    static const std::string bytes = vemra::test::station_tone(30, "-c:a aac", "adts");
    return bytes;
}

// Closes every station and waits for their threads, so none outlives the test.
void close_all(const std::vector<std::unique_ptr<StreamSource>>& sources) {
    for (const auto& s : sources) s->close();
    for (const auto& s : sources)
        EXPECT_TRUE(wait_until([&] { return !s->connection_running(); }, 15)) << s->url();
}

void close_one(StreamSource& s) {
    s.close();
    EXPECT_TRUE(wait_until([&] { return !s.connection_running(); }, 15));
}

std::string header(const vemra::test::HttpRequest& r, const std::string& name) {
    const auto it = r.headers.find(name);
    return it == r.headers.end() ? "" : it->second;
}

TEST(StreamHttp, PlaylistsAreFetchedOnceAndTheirStreamLinePlayed) {
    HttpFixture http;
    struct Case {
        const char* what;
        std::string list;  // target asked for, query included
        std::string body;
        std::string stream;
    };
    const Case cases[] = {
        {"pls: second entry, the first is ftp", "/a.pls",
         "[playlist]\r\nNumberOfEntries=2\r\nFile1=ftp://127.0.0.1/x\r\nFile2=" + http.url("/one") +
             "\r\nLength2=-1\r\n",
         "/one"},
        {"m3u: comments before the line", "/b.m3u",
         "#EXTM3U\n#EXTINF:-1,Fixture\n" + http.url("/two") + "\n", "/two"},
        {"upper case PLS with a query", "/C.PLS?sid=7&x=1", "File1=" + http.url("/three"),
         "/three"},
    };
    std::vector<std::unique_ptr<StreamSource>> sources;
    for (const Case& c : cases) {
        http.route(c.list.substr(0, c.list.find('?')), HttpFixture::body("audio/x-scpls", c.body));
        http.route(c.stream, HttpFixture::icy_stream(tone_mp3(), "t", 3));
        sources.push_back(std::make_unique<StreamSource>(http.url(c.list)));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(http.wait_hits(c.stream, 1, 20));
        EXPECT_TRUE(wait_until([&] { return sources[i]->codec() == "MP3FLOAT"; }, 20));
        EXPECT_EQ(sources[i]->src_rate(), 44100);
        EXPECT_EQ(sources[i]->bitrate(), 128);
        for (const auto& r : http.requests()) {
            if (r.path != c.list.substr(0, c.list.find('?')) && r.path != c.stream) continue;
            EXPECT_EQ(header(r, "user-agent"), "VemraTesk/0.2") << r.target;
            if (r.path == c.stream)
                EXPECT_EQ(header(r, "icy-metadata"), "1");
            else
                EXPECT_EQ(r.target, c.list) << "the playlist is fetched with its query";
        }
        EXPECT_EQ(http.hits(c.list.substr(0, c.list.find('?'))), 1)
            << "one fetch of the playlist per attempt";
    }
    close_all(sources);
}

TEST(StreamHttp, EndlessPlaylistBodyIsCutAndStillSearched) {
    HttpFixture http;
    http.route("/tone", HttpFixture::icy_stream(tone_mp3(), "t", 3));
    // A playlist address that turns out to be a never-ending body.
    http.route("/endless.m3u", [&](int fd, const vemra::test::HttpRequest&, HttpFixture& self) {
        if (!HttpFixture::send_all(fd, "HTTP/1.0 200 OK\r\n\r\n" + http.url("/tone") + "\n"))
            return;
        const std::string filler(4096, '#');
        while (!self.stopping() && HttpFixture::send_all(fd, filler + "\n")) {
        }
    });
    StreamSource s(http.url("/endless.m3u"));
    EXPECT_TRUE(http.wait_hits("/tone", 1, 20)) << s.error();
    EXPECT_TRUE(wait_until([&] { return s.codec() == "MP3FLOAT"; }, 20));
    EXPECT_EQ(s.error(), "") << "the fetch stopped at its cap instead of running into its time-out";
    close_one(s);
}

TEST(StreamHttp, PlaylistWithoutHttpLineIsOpenedItself) {
    HttpFixture http;
    http.route("/none.pls", HttpFixture::body("audio/x-scpls",
                                              "[playlist]\nFile1=ftp://127.0.0.1/x\n# nothing\n"));
    StreamSource s(http.url("/none.pls"));
    // The fetch, then FFmpeg opening the very same address (it asks for ICY metadata).
    ASSERT_TRUE(http.wait_hits("/none.pls", 2, 20));
    EXPECT_EQ(header(http.requests().at(0), "icy-metadata"), "");
    EXPECT_EQ(header(http.requests().at(1), "icy-metadata"), "1");
    EXPECT_TRUE(wait_until([&] { return s.state() == "нет связи, повтор..."; }, 20));
    EXPECT_FALSE(s.error().empty());
    close_one(s);
}

TEST(StreamHttp, ASchemeInCapitalsIsTheSameSchemeAndPlays) {
    // FFmpeg knows only "http" and "https" as they are written here: the connection hands on
    // the scheme in lower case, of the station's address and of a playlist's too.
    HttpFixture http;
    http.route("/tone", HttpFixture::icy_stream(tone_mp3(), "t", 3));
    http.route("/other", HttpFixture::icy_stream(tone_mp3(), "t", 3));
    http.route("/list.pls", HttpFixture::body("audio/x-scpls",
                                              "[playlist]\nFile1=" + http.url("/other") + "\n"));
    const std::string rest = http.url("").substr(std::string("http").size());
    const struct {
        std::string url;
        const char* stream;
    } cases[] = {{"HTTP" + rest + "/tone", "/tone"}, {"hTtP" + rest + "/list.pls", "/other"}};
    std::vector<std::unique_ptr<StreamSource>> sources;
    for (const auto& c : cases) sources.push_back(std::make_unique<StreamSource>(c.url));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].url);
        EXPECT_TRUE(http.wait_hits(cases[i].stream, 1, 20)) << sources[i]->error();
        EXPECT_TRUE(wait_until([&] { return sources[i]->codec() == "MP3FLOAT"; }, 20))
            << sources[i]->error();
        EXPECT_TRUE(wait_until([&] { return sources[i]->buffered() > 0; }, 20));
        EXPECT_EQ(sources[i]->error(), "");
    }
    EXPECT_EQ(http.hits("/list.pls"), 1);
    close_all(sources);
}

// Sends `audio` at once under `content_type`, then nothing more while the connection stays
// open: a station's burst to a new listener, with the real-time rest held back for good.
HttpFixture::Handler burst_only(std::string content_type, std::string audio) {
    return [=](int fd, const vemra::test::HttpRequest&, HttpFixture& self) {
        if (!HttpFixture::send_all(
                fd, "HTTP/1.0 200 OK\r\nContent-Type: " + content_type + "\r\n\r\n" + audio))
            return;
        while (!self.stopping()) self.idle(1.0);
    };
}

bool tone_heard(StreamSource& s) {
    for (int i = 0; i < 150; ++i) {
        const auto b = s.read(BLOCK);
        if (std::any_of(b.begin(), b.end(), [](float v) { return std::fabs(v) > 0.05f; }))
            return true;
    }
    return false;
}

TEST(StreamHttp, StreamThatEndsFallsSilentAndIsRetriedAfterThreeSeconds) {
    HttpFixture http;
    // The first answer ends after ten seconds of tone; the retry's stays open after its burst,
    // so the station is on air for as long as the test looks.
    const auto ends =
        HttpFixture::icy_stream(tone_mp3(), "Песня", 1, "icy-name: Fixture FM\r\n", true);
    const auto stays = burst_only("audio/mpeg", tone_mp3());
    http.route("/end",
               [ends, stays](int fd, const vemra::test::HttpRequest& req, HttpFixture& self) {
                   (self.hits("/end") == 1 ? ends : stays)(fd, req, self);
               });
    StreamSource s(http.url("/end"));
    ASSERT_TRUE(wait_until([&] { return s.error() == "станция прервала поток"; }, 30)) << s.error();
    const auto failed_at = Clock::now();
    EXPECT_EQ(s.state(), "нет связи, повтор...");
    EXPECT_EQ(s.name(), "Fixture FM");
    EXPECT_EQ(s.title(), "Песня");
    // Ten seconds of tone arrived; none of it is handed out while the station is away.
    EXPECT_GT(s.buffered(), 144000u);
    for (float v : s.read(BLOCK)) ASSERT_EQ(v, 0.f);
    EXPECT_EQ(s.position(), 0.0);

    ASSERT_TRUE(http.wait_hits("/end", 2, 15));
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - failed_at).count(), 2.5);
    // The kept audio plays first once the new attempt has refilled the gate.
    EXPECT_TRUE(wait_until([&] { return s.state() == "эфир"; }, 20)) << s.state() << s.error();
    EXPECT_TRUE(tone_heard(s));
    EXPECT_GT(s.position(), 0.0);
    close_one(s);
}

TEST(StreamHttp, TitlesNamesAndBitRateComeFromTheIcyData) {
    HttpFixture http;
    struct Case {
        const char* path;
        std::string title_bytes;
        std::string icy_name;
        std::string icy_br;  // header line, or none
        std::string given_name;
        std::string title;
        std::string name;
        int bitrate;
    };
    const Case cases[] = {
        {"/cp1251", "\xCA\xE8\xED\xEE - \xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8",
         "\xD0\xE0\xE4\xE8\xEE \xCA\xFB\xF0\xE3\xFB\xE7\xF1\xF2\xE0\xED", "", "",
         "Кино - Группа крови", "Радио Кыргызстан", 128},
        {"/utf8", "Кино\r\n", "Радио", "icy-br: 96,96\r\n", "", "Кино", "Радио", 96},
        {"/named", "Song", "Their Name", "icy-br: abc\r\n", "Моё радио", "Song", "Моё радио", 128},
    };
    std::vector<std::unique_ptr<StreamSource>> sources;
    for (const Case& c : cases) {
        http.route(c.path, HttpFixture::icy_stream(tone_mp3(), c.title_bytes, 2,
                                                   "icy-name: " + c.icy_name + "\r\n" + c.icy_br));
        sources.push_back(std::make_unique<StreamSource>(http.url(c.path), c.given_name));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_TRUE(wait_until([&] { return sources[i]->title() == cases[i].title; }, 20))
            << sources[i]->title();
        EXPECT_EQ(sources[i]->name(), cases[i].name);
        EXPECT_EQ(sources[i]->bitrate(), cases[i].bitrate) << "icy-br first, else the input's";
    }
    close_all(sources);
}

TEST(StreamHttp, CloseReturnsAtOnceWhileTheOpenIsBlocked) {
    HttpFixture http;
    std::atomic<int> ended{0};
    http.route("/mute", [&](int fd, const vemra::test::HttpRequest& r, HttpFixture& self) {
        HttpFixture::silent()(fd, r, self);
        ++ended;
    });
    auto s = std::make_unique<StreamSource>(http.url("/mute"));
    ASSERT_TRUE(http.wait_hits("/mute", 1, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(s->state(), "подключение");
    const auto t0 = Clock::now();
    s->close();
    s.reset();  // the thread still runs; it owns what it touches
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 1.0);
    // The thread sees the close and hangs up well before the 10 s time-out.
    EXPECT_TRUE(wait_until([&] { return ended.load() == 1; }, 5));
    EXPECT_EQ(http.hits("/mute"), 1) << "no new attempt after close";
}

TEST(StreamHttp, CloseEndsTheThreadAndLeavesTheErrorAsItWas) {
    HttpFixture http;
    http.route("/mute", HttpFixture::silent());
    // Blocked in the open: the open is cut by the close, which is no failure to report.
    StreamSource blocked(http.url("/mute"));
    ASSERT_TRUE(http.wait_hits("/mute", 1, 10));
    blocked.close();
    EXPECT_TRUE(wait_until([&] { return !blocked.connection_running(); }, 5));
    EXPECT_EQ(blocked.error(), "");
    EXPECT_EQ(blocked.state(), "подключение") << "fields keep their last values";

    // Waiting to retry after a refused connection (a bound port nobody listens on).
    const int closed = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(closed, reinterpret_cast<sockaddr*>(&a), &len);
    StreamSource waiting("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/live");
    ASSERT_TRUE(wait_until([&] { return waiting.state() == "нет связи, повтор..."; }, 10));
    const std::string failure = waiting.error();
    EXPECT_FALSE(failure.empty());
    waiting.close();
    EXPECT_TRUE(wait_until([&] { return !waiting.connection_running(); }, 2));
    EXPECT_EQ(waiting.error(), failure);
    ::close(closed);
}

TEST(StreamHttp, ServerThatNeverAnswersTimesOutAndIsRetried) {
    HttpFixture http;
    http.route("/mute", HttpFixture::silent());
    StreamSource s(http.url("/mute"));
    const auto t0 = Clock::now();
    ASSERT_TRUE(wait_until([&] { return s.state() == "нет связи, повтор..."; }, 30));
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - t0).count(), 9.0);
    EXPECT_EQ(s.error(), "Connection timed out");
    EXPECT_TRUE(http.wait_hits("/mute", 2, 10));
    close_one(s);
}

TEST(StreamHttp, StationTricklingBytesIsCutAfterTenSecondsWithoutAPacket) {
    HttpFixture http;
    // Enough for the open, then one byte every 2 s: no read ever waits 10 s, no packet comes.
    http.route("/trickle", [](int fd, const vemra::test::HttpRequest&, HttpFixture& self) {
        const std::string& mp3 = tone_mp3();
        if (!HttpFixture::send_all(
                fd, "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n" + mp3.substr(0, 40000)))
            return;
        for (std::size_t i = 40000; i < mp3.size() && !self.stopping(); ++i) {
            self.idle(2.0);
            if (!HttpFixture::send_all(fd, mp3.substr(i, 1))) return;
        }
    });
    StreamSource s(http.url("/trickle"));
    ASSERT_TRUE(wait_until([&] { return s.state() == "буферизация"; }, 15));
    const auto t0 = Clock::now();
    ASSERT_TRUE(wait_until([&] { return s.state() == "нет связи, повтор..."; }, 30));
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - t0).count(), 5.0);
    EXPECT_EQ(s.error(), "Connection timed out");
    close_one(s);
}

// A station of a table: sends `audio` at once under `content_type`, then nothing more.
struct BurstStation {
    std::string path;
    std::string content_type;
    std::string audio;
    const char* codec;  // the decoder it must be heard with
};

// Each station goes on air from its burst alone: the decoder named, the tone heard, no failure,
// no second connection.
void expect_each_on_air_from_its_burst(const std::vector<BurstStation>& stations) {
    HttpFixture http;
    std::vector<std::unique_ptr<StreamSource>> sources;
    for (const BurstStation& b : stations) {
        http.route(b.path, burst_only(b.content_type, b.audio));
        sources.push_back(std::make_unique<StreamSource>(http.url(b.path)));
    }
    for (std::size_t i = 0; i < stations.size(); ++i) {
        SCOPED_TRACE(stations[i].path);
        StreamSource& s = *sources[i];
        // No more bytes ever come: the wait bounds nothing but a failure.
        if (!wait_until([&] { return s.state() == "эфир"; }, 20)) {
            ADD_FAILURE() << "never on air: " << s.state() << " / " << s.error();
            continue;
        }
        EXPECT_EQ(s.codec(), stations[i].codec);
        EXPECT_TRUE(tone_heard(s));
        EXPECT_EQ(s.error(), "");
        EXPECT_EQ(http.hits(stations[i].path), 1) << "one connection, no retry";
    }
    close_all(sources);
}

TEST(StreamHttp, StreamBeginningInsideAFrameGoesOnAirWithTheBurstAlone) {
    // A station starts a new listener at any byte, mostly inside a frame. 4.5 s of audio hold
    // the 3 s reserve, but only a fraction of what FFmpeg's probe reads before it believes a
    // stream that begins inside a frame.
    constexpr std::size_t kInsideAFrame = 1001;
    constexpr std::size_t kBurst = 72000;  // 4.5 s at 128 kbit/s
    const std::string mp3 = tone_mp3().substr(kInsideAFrame, kBurst);
    expect_each_on_air_from_its_burst({
        {"/mp3", "audio/mpeg", mp3, "MP3FLOAT"},
        {"/aacp", "audio/aacp", tone_aac().substr(kInsideAFrame, kBurst), "AAC"},
        {"/mp3-with-parameters", "Audio/MPEG; charset=binary", mp3, "MP3FLOAT"},
    });
}

TEST(StreamHttp, ContentTypeThatNamesAnotherFormatIsOverruledByTheBytes) {
    // Stations that label AAC as "audio/mpeg", or MP3 as "audio/aac", exist; FFmpeg's probe
    // trusts an AAC type over the bytes and never gets the MP3 going.
    expect_each_on_air_from_its_burst({
        {"/aac-as-mpeg", "audio/mpeg", tone_aac().substr(1001), "AAC"},
        {"/mp3-as-aac-inside-a-frame", "audio/aac", tone_mp3().substr(1001), "MP3FLOAT"},
        {"/mp3-as-aacp-from-its-start", "audio/aacp", tone_mp3(), "MP3FLOAT"},
    });
}

TEST(StreamHttp, AacBurstBeginningInsideAFrameIsHeardWhereverItBegins) {
    // A cut frame at the start is a bad packet like any other: FFmpeg's AAC decoder refuses
    // some of these with a code that names no error at all (here the first four).
    std::vector<BurstStation> stations;
    for (const std::size_t off : {11746, 11843, 11940, 12037, 10000, 10097, 12134, 12910})
        stations.push_back(
            {"/aac-" + std::to_string(off), "audio/aacp", tone_aac().substr(off, 120000), "AAC"});
    expect_each_on_air_from_its_burst(stations);
}

// What a 20 ms clock reads from a station: blocks carrying the tone, and samples inside a run
// of such blocks that leave the 1 kHz sine their two predecessors predict (a jump).
struct Listened {
    int tone_blocks = 0;
    int jumps = 0;
};

Listened listen_to(StreamSource& s, double seconds) {
    Listened l;
    const double k = 2 * std::cos(2 * M_PI * 1000.0 / vemra::engine::SR);
    std::vector<float> run;
    const auto t0 = Clock::now();
    for (auto next = t0; Clock::now() - t0 < std::chrono::duration<double>(seconds);) {
        const auto b = s.read(BLOCK);
        const bool tone =
            std::any_of(b.begin(), b.end(), [](float v) { return std::fabs(v) > 0.05f; });
        if (!tone) run.clear();
        for (float v : tone ? b : decltype(b){}) {
            const std::size_t n = run.size();
            if (n >= 2 && std::fabs(v - (k * run[n - 1] - run[n - 2])) > 0.02) ++l.jumps;
            run.push_back(v);
        }
        l.tone_blocks += tone;
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
    }
    return l;
}

TEST(StreamHttp, StationThatClosesAfterEachBurstIsAskedAgainOnlyEveryThreeSeconds) {
    // HTTP/1.0, no length, "audio/mpeg": 2.5 s of audio at once, then the station hangs up.
    // FFmpeg's own reconnect took the close for a break and reopened it at once, hundreds of
    // times a second, feeding every burst into the buffer unpaced.
    HttpFixture http;
    const struct Case {
        const char* path;
        std::size_t offset;
        const char* head;  // header lines besides the type
    } cases[] = {
        {"/ends-inside-a-frame", 1001, ""},
        {"/ends-on-a-frame", 0, ""},
        // A length and byte ranges: FFmpeg would resume the rest at once.
        {"/ends-before-its-length", 1001, "Content-Length: 9000000\r\nAccept-Ranges: bytes\r\n"},
    };
    std::mutex m;
    std::map<std::string, std::vector<Clock::time_point>> asked;
    std::vector<std::unique_ptr<StreamSource>> sources;
    for (const Case& c : cases) {
        const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n" +
                                  std::string(c.head) + "\r\n" + tone_mp3().substr(c.offset, 40000);
        http.route(c.path, [&, reply](int fd, const vemra::test::HttpRequest& r, HttpFixture&) {
            {
                std::lock_guard g(m);
                asked[r.path].push_back(Clock::now());
            }
            HttpFixture::send_all(fd, reply);
        });
        sources.push_back(std::make_unique<StreamSource>(http.url(c.path)));
    }
    std::vector<Listened> heard(std::size(cases));
    {
        std::vector<std::thread> clocks;
        for (std::size_t i = 0; i < std::size(cases); ++i)
            clocks.emplace_back([&, i] { heard[i] = listen_to(*sources[i], 10.0); });
        for (auto& t : clocks) t.join();
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path);
        std::vector<Clock::time_point> times;
        {
            std::lock_guard g(m);
            times = asked[cases[i].path];
        }
        ASSERT_GE(times.size(), 2u) << "the station is tried again";
        EXPECT_LE(times.size(), 5u);
        double shortest_gap = 1e9;
        for (std::size_t j = 1; j < times.size(); ++j)
            shortest_gap = std::min(shortest_gap,
                                    std::chrono::duration<double>(times[j] - times[j - 1]).count());
        EXPECT_GE(shortest_gap, 2.5);
        EXPECT_EQ(sources[i]->error(), "станция прервала поток");
        EXPECT_EQ(heard[i].jumps, 0) << "tone blocks " << heard[i].tone_blocks;
    }
    close_all(sources);
}

TEST(StreamHttp, AddressesOutsideHttpFailWithoutReadingAnything) {
    HttpFixture http;
    http.route("/s", HttpFixture::icy_stream(tone_mp3(), "t", 1));
    const std::string addresses[] = {
        "file:///etc/passwd",
        "FILE:///etc/passwd",
        "concat:" + http.url("/s") + "|file:///etc/passwd",
        "pipe:0",
        "subfile:,,start,0,end,0,,:" + http.url("/s"),
        "/etc/passwd",
    };
    std::vector<std::unique_ptr<StreamSource>> sources;
    for (const auto& a : addresses) sources.push_back(std::make_unique<StreamSource>(a));
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(addresses[i]);
        EXPECT_TRUE(wait_until([&] { return sources[i]->error() == kOnlyHttp; }, 10))
            << sources[i]->error();
        EXPECT_EQ(sources[i]->codec(), "");
        EXPECT_EQ(sources[i]->buffered(), 0u);
    }
    EXPECT_EQ(http.hits("/s"), 0);
    close_all(sources);
}

TEST(StreamHttp, PlaylistPointingToALocalFileNeverOpensIt) {
    char tmpl[] = "/tmp/vemra-fifo-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    const std::string fifo = (dir / "local.mp3").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // A reader that opens the FIFO blocks there, and then a non-blocking writer gets in.
    const auto opened = [&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    };

    HttpFixture http;
    http.route("/f.pls", HttpFixture::body("audio/x-scpls", "[playlist]\nFile1=file://" + fifo));
    http.route("/f.m3u", HttpFixture::body("audio/x-mpegurl",
                                           "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n"
                                           "file://" +
                                               fifo + "\n#EXT-X-ENDLIST\n"));
    http.route("/moved.pls", [&](int fd, const vemra::test::HttpRequest&, HttpFixture&) {
        HttpFixture::send_all(
            fd, "HTTP/1.0 302 Found\r\nLocation: file://" + fifo + "\r\nContent-Length: 0\r\n\r\n");
    });
    const char* paths[] = {"/f.pls", "/f.m3u", "/moved.pls"};
    std::vector<std::unique_ptr<StreamSource>> sources;
    for (const char* p : paths) sources.push_back(std::make_unique<StreamSource>(http.url(p)));

    bool ever_opened = false;
    const bool two_attempts = wait_until(
        [&] {
            ever_opened = ever_opened || opened();
            for (const char* p : paths)
                if (http.hits(p) < 2) return false;
            return true;
        },
        30);
    EXPECT_TRUE(two_attempts);
    EXPECT_FALSE(ever_opened);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_FALSE(sources[i]->error().empty());
        EXPECT_EQ(sources[i]->buffered(), 0u);
    }
    close_all(sources);
    std::filesystem::remove_all(dir);
}

}  // namespace
