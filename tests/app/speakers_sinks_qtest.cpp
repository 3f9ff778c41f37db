// Speaker sinks: made only for enabled speakers with an address and a password, against fake
// speakers on loopback; replaced and closed in the background without holding up the window.
#include <QElapsedTimer>
#include <QtTest>
#include <algorithm>

#include "speakers/hik_sink.hpp"
#include "tests/app/speakers_window.hpp"
#include "tests/peers/fake_speaker.hpp"

using vemra::speakers::HikSink;
using vemra::test::FakeSpeaker;
using vemra::test::quiet_settings;
using vemra::test::WindowEnv;

namespace {

// Lets the window make its speaker sinks against five fake speakers on loopback and reads the
// request logs of the fakes to see what the sinks did. The fakes are started once and serve all
// tests; init resets their close reply and log and then opens a window on the settings from five,
// which cleanup drops. Tests call _make_sinks again to replace sinks, and poll for the results
// because connecting and closing happen in the background.
const std::string CH = FakeSpeaker::CHANNEL;
const std::string CLOSE = "PUT " + CH + "/close";

std::size_t count_of(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// Gives null both for an empty place and for a sink of another type.
HikSink* hik(const std::shared_ptr<vemra::engine::Sink>& s) {
    return dynamic_cast<HikSink*>(s.get());
}

}  // namespace

class SpeakerSinks : public QObject {
    Q_OBJECT

    std::vector<std::unique_ptr<FakeSpeaker>> fakes;  // 127.0.6.1 .. 127.0.6.5
    // Declared after fakes, so it is also destroyed before them, and the sinks never outlive the
    // speakers they talk to through this window.
    std::unique_ptr<WindowEnv> env;
    vemra::app::MainWindow& w() { return env->w(); }
    FakeSpeaker& fake(int i) { return *fakes[static_cast<std::size_t>(i)]; }

    // Five speakers: 0 complete, 1 disabled, 2 with an empty user, 3 without password,
    // 4 without a user key.
    static vemra::config::Json five() {
        auto s = quiet_settings(5);
        for (int i = 0; i < 5; ++i) {
            s["speakers"][i]["ip"] = "127.0.6." + std::to_string(i + 1);
            s["speakers"][i]["password"] = "secret";
        }
        s["speakers"][1]["enabled"] = false;
        s["speakers"][2]["user"] = "";
        s["speakers"][3]["password"] = "";
        // Removing the key differs from the empty text given to speaker 2: only here does the
        // default user apply.
        s["speakers"][4].erase("user");
        return s;
    }
    // Returns a copy of the list, whose shared pointers keep the sinks alive even after the engine
    // has replaced them.
    vemra::engine::SinkList sinks() { return *w().engine->sinks.get(); }
    // A place without a sink counts as not connected, so this can be polled for any of the five.
    bool connected(int i) {
        auto* h = hik(sinks()[static_cast<std::size_t>(i)]);
        return h && h->connected();
    }

  private slots:
    void initTestCase() {
        for (int i = 1; i <= 5; ++i) {
            fakes.push_back(std::make_unique<FakeSpeaker>("127.0.6." + std::to_string(i)));
            fakes.back()->start();
        }
    }
    void init() {
        for (auto& f : fakes) {
            // A test that stalls the close reply may stop at a failed check before it sets the
            // reply back, so this is done before each test.
            f->set("PUT", CH + "/close", FakeSpeaker::Act::serve);
            f->clear_log();
        }
        // Opened only after the logs are cleared, so they hold this window's requests from the
        // first one.
        env = std::make_unique<WindowEnv>(five());
    }
    void cleanup() { env.reset(); }

    void onlyQualifyingSpeakersGetASink() {
        const auto list = sinks();
        QCOMPARE(list.size(), std::size_t(5));
        QVERIFY(hik(list[0]));
        QVERIFY(!list[1]);
        QVERIFY(hik(list[2]));
        QVERIFY(!list[3]);
        QVERIFY(hik(list[4]));
        QCOMPARE(hik(list[0])->ip(), std::string("127.0.6.1"));
        QCOMPARE(hik(list[4])->name(), std::string("Колонка 5"));
        QTRY_VERIFY_WITH_TIMEOUT(connected(0), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(connected(4), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!fake(0).uploads().empty(), 15000);
        // the disabled speaker and the one without password are never asked for audio
        for (int i : {1, 3})
            for (const auto& r : fake(i).requests())
                QVERIFY2(r.target.find("TwoWayAudio") == std::string::npos, r.target.c_str());
    }

    void userIsPassedAsStoredOrAdminWhenAbsent() {
        // Takes the name from the first request that carries one. The text searched for is 10
        // characters long, so with p = 7 the name starts at 17; if the closing quote is at 22, the
        // length is 22 - 17 = 5, as for "admin".
        auto user_of = [](const FakeSpeaker& f) -> std::string {
            for (const auto& r : f.requests()) {
                const std::string a = r.header("Authorization");
                const auto p = a.find("username=\"");
                if (p == std::string::npos) continue;
                return a.substr(p + 10, a.find('"', p + 10) - p - 10);
            }
            // Means that no name has been sent yet. It has to differ from the empty text, which is
            // the right answer for speaker 2.
            return "<none>";
        };
        QTRY_VERIFY_WITH_TIMEOUT(user_of(fake(2)) != "<none>", 15000);
        QCOMPARE(user_of(fake(2)), std::string(""));
        QTRY_VERIFY_WITH_TIMEOUT(user_of(fake(4)) != "<none>", 15000);
        QCOMPARE(user_of(fake(4)), std::string("admin"));
        QVERIFY(!connected(2));  // the empty user is refused by the speaker
    }

    void everyCallReplacesEverySink() {
        QTRY_VERIFY_WITH_TIMEOUT(connected(0) && connected(4), 15000);
        // Holding the old sinks keeps their addresses from being used again, so the pointer
        // comparison below is sound, and the old sink can still be asked whether it is connected.
        const auto before = sinks();
        // Set-up has already sent close requests, so the later check counts from here: one more
        // from the old sink and one from the new one's set-up make closes + 2.
        const std::size_t closes = count_of(fake(0).request_lines(), CLOSE);
        std::weak_ptr<vemra::engine::Sink> old0 = before[0];
        w()._make_sinks();
        const auto after = sinks();
        QCOMPARE(after.size(), std::size_t(5));
        for (int i : {0, 2, 4}) {
            QVERIFY(after[i]);
            QVERIFY(after[i] != before[i]);
        }
        QVERIFY(!after[1] && !after[3]);
        // the old sink's close request, besides the new sink's own set-up
        QTRY_VERIFY_WITH_TIMEOUT(count_of(fake(0).request_lines(), CLOSE) >= closes + 2, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(connected(0), 15000);
        QVERIFY(!hik(before[0])->connected());
    }

    void aDisabledSpeakersSinkIsClosed() {
        QTRY_VERIFY_WITH_TIMEOUT(connected(0), 15000);
        // Changing the setting does nothing to the running sink by itself; it takes effect when
        // _make_sinks reads the settings again.
        w().s["speakers"][0]["enabled"] = false;
        // Taken before the call, so that a close request sent at once is not missed.
        const std::size_t mark = fake(0).request_lines().size();
        w()._make_sinks();
        QVERIFY(!sinks()[0]);
        auto since = [&] {
            auto lines = fake(0).request_lines();
            return std::vector<std::string>(lines.begin() + static_cast<long>(mark), lines.end());
        };
        QTRY_VERIFY_WITH_TIMEOUT(!since().empty() && since().back() == CLOSE, 15000);
        // Half a second for a reconnect to appear in the log, which would put another line after
        // the close.
        QTest::qWait(500);
        QCOMPARE(since().back(), CLOSE);  // and no new session after it
    }

    void closingDoesNotHoldUpTheWindow() {
        QTRY_VERIFY_WITH_TIMEOUT(connected(0) && connected(4), 15000);
        // Each close request now waits its full 2 s: done in the window, two of them would
        // take at least 2 s, one after the other 4 s.
        for (int i : {0, 4}) {
            // Set only once both sinks are connected: set-up sends a close request as well and
            // would be held up by the stall.
            fake(i).set("PUT", CH + "/close", FakeSpeaker::Act::stall);
            fake(i).clear_log();
        }
        QElapsedTimer t;
        t.start();
        w()._make_sinks();
        const qint64 took = t.elapsed();
        // The limit lies below the 2 s that even a single stalled close would cost, with room left
        // for a slow machine.
        QVERIFY2(took < 1500, qPrintable(QString::number(took)));
        for (int i : {0, 4})
            QTRY_VERIFY_WITH_TIMEOUT(count_of(fake(i).request_lines(false), CLOSE) >= 1, 15000);
        // The new sinks are closed in their turn when cleanup drops the window, and should not
        // meet a stalled reply there.
        for (int i : {0, 4}) fake(i).set("PUT", CH + "/close", FakeSpeaker::Act::serve);
    }
};

QTEST_MAIN(SpeakerSinks)
#include "speakers_sinks_qtest.moc"
