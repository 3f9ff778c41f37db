// Playing stations from the window against a loopback HTTP radio: the engine's source, the
// play state, the highlight, stepping through the list, stop, and the listen report.
#include <QLabel>
#include <QStackedWidget>
#include <QtTest>
#include <atomic>
#include <mutex>
#include <thread>

#include "engine/stream_source.hpp"
#include "radio/directory.hpp"
#include "skins/skins.hpp"
#include "tests/app/playlist_fixture.hpp"
#include "tests/peers/http_fixture.hpp"
#include "tests/peers/https_fixture.hpp"
#include "widgets/lcd.hpp"

using vemra::app::MainWindow;
using vemra::app::test::WindowEnv;
using vemra::config::Json;
using vemra::test::HttpFixture;

namespace {

// Plays stations from the window against a loopback HTTP server and follows each start through the
// engine's track, the mode, the highlighted rows and the listen report. Radio serves one generated
// MP3 on three paths, while stream, playing_url and highlighted turn the window's state into
// values that can be compared. The window's own state is checked straight after the call; what
// depends on the network or the report thread is polled, for at most these 20 seconds.
constexpr int WAIT_MS = 20000;

// The uuid is empty by default, and a station without one sends no listen report; tests that
// expect a report pass their own.
Json station(const std::string& name, const std::string& url, const std::string& uuid = "") {
    return Json{{"name", name},   {"url", url},    {"tags", ""},  {"codec", "MP3"},
                {"bitrate", 128}, {"country", ""}, {"uuid", uuid}};
}

// The station the engine plays, or null.
std::shared_ptr<vemra::engine::StreamSource> stream(const MainWindow& w) {
    // The cast gives null both when nothing is loaded and when the track is not a stream. The
    // shared pointer keeps the source alive while a test looks at it.
    return std::dynamic_pointer_cast<vemra::engine::StreamSource>(w.engine->track.get());
}

// Gives an empty string when no stream is loaded, so a comparison then fails instead of reading
// through null.
std::string playing_url(const MainWindow& w) {
    auto s = stream(w);
    return s ? s->url() : std::string();
}

// Finds rows by the current skin's highlight colour, in ascending order, so more than one row can
// be reported for a repeated address.
QList<int> highlighted(const MainWindow& w) {
    QList<int> rows;
    for (int r = 0; r < w.stations->count(); ++r)
        if (w.stations->item(r)->foreground().color() == vemra::skins::T.color("list_hl"))
            rows << r;
    return rows;
}

// A loopback radio with three stations on /a, /b and /c.
class Radio {
  public:
    // The tone is made once and all three paths send the same audio, so tests tell the stations
    // apart by address.
    explicit Radio(const WindowEnv& env) {
        const QString mp3 = env.tone("radio.mp3", 2.0, "-b:a 128k");
        const std::string audio = vemra::test::read_file(mp3.toStdString());
        for (const char* p : {"/a", "/b", "/c"})
            http.route(p, HttpFixture::icy_stream(audio, "Artist - Song", 200));
    }
    std::string url(const char* p) const { return http.url(p); }
    HttpFixture http;
};

}  // namespace

class StationsPlay : public QObject {
    Q_OBJECT

  private slots:
    void playingAStationRow() {
        WindowEnv env;
        Radio radio(env);
        auto w = env.window();
        for (const char* p : {"/a", "/b", "/c"})
            w->add_station(station(std::string("St ") + p, radio.url(p)));
        w->_add_item(env.tone("file.wav", 6.0));
        // A file is started first, so that the station has to take over from it: its row must lose
        // the highlight, yet current stays 0.
        w->play_index(0);
        // Left there to show that starting a station clears the status line.
        w->status->setText("old message");

        // Shared with the report thread, which may outlive this test's frame.
        struct Clicks {
            std::mutex m;
            QStringList uuids;
            bool other_thread = false;
        };
        auto clicks = std::make_shared<Clicks>();
        // Takes the place of the real report. The shared pointer is captured by value so the
        // record lives as long as the callback does, and the test's thread id is kept to prove the
        // call comes from another thread.
        w->_count_click = [clicks, gui = std::this_thread::get_id()](const std::string& uuid) {
            std::lock_guard g(clicks->m);
            clicks->other_thread = std::this_thread::get_id() != gui;
            clicks->uuids << QString::fromStdString(uuid);
        };
        auto uuids = [clicks] {
            std::lock_guard g(clicks->m);
            return clicks->uuids;
        };
        // Puts a record with a directory id into row 1. play_station works from the record held by
        // the row, so "/b" is the one station here that produces a report.
        w->stations->item(1)->setData(
            Qt::UserRole, QVariant::fromValue(station("St /b", radio.url("/b"), "u-b")));

        w->play_station(1);
        QVERIFY(stream(*w) != nullptr);
        QCOMPARE(playing_url(*w), radio.url("/b"));
        QVERIFY(w->engine->playing);
        QCOMPARE(w->mode, QString("radio"));
        QCOMPARE(*w->_station_url, QString::fromStdString(radio.url("/b")));
        // No title from the stream has been shown yet, so the display must carry the station's
        // name.
        QVERIFY(!w->_shown_title.has_value());
        QCOMPARE(w->lcd->title, QString("St /b"));
        QVERIFY(w->status->text().isEmpty());
        QCOMPARE(highlighted(*w), QList<int>{1});
        QCOMPARE(w->playlist->item(0)->foreground().color(), vemra::skins::T.color("list_fg"));
        // The calls above return before the connection is known to work; from here on the test
        // waits for the server and the stream's state.
        QVERIFY(radio.http.wait_hits("/b", 1, 20.0));
        QTRY_COMPARE_WITH_TIMEOUT(stream(*w)->state(), std::string("эфир"), WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(uuids(), QStringList{"u-b"}, WAIT_MS);
        {
            std::lock_guard g(clicks->m);
            QVERIFY(clicks->other_thread);
        }

        // Three stations occupy rows 0 to 2, so 3 and -1 are both ignored and "/b" goes on
        // playing.
        w->play_station(3);  // no such row
        w->play_station(-1);
        QCOMPARE(playing_url(*w), radio.url("/b"));

        // Next and previous step through the stations and wrap.
        w->next();
        // From row 1, next goes to 2 and then wraps to 0; prev from 0 wraps back to 2.
        QCOMPARE(playing_url(*w), radio.url("/c"));
        w->next();
        QCOMPARE(playing_url(*w), radio.url("/a"));
        w->prev();
        QCOMPARE(playing_url(*w), radio.url("/c"));
        QCOMPARE(highlighted(*w), QList<int>{2});
        QCOMPARE(w->current, 0);  // the file row stays the last started one

        // Stop closes the stream; Play on the radio page starts the last station again.
        w->stop();
        QVERIFY(w->engine->track.get() == nullptr);
        QVERIFY(!w->engine->playing);
        QCOMPARE(w->mode, QString("radio"));
        w->pages->setCurrentIndex(1);
        // Without a current row, Play falls back to the last station's address, which stop left in
        // place. Once row 0 is current, that row wins.
        w->stations->setCurrentRow(-1);
        w->play();
        QCOMPARE(playing_url(*w), radio.url("/c"));
        w->stations->setCurrentRow(0);
        w->play();
        QCOMPARE(playing_url(*w), radio.url("/a"));
        // Leaves time for a wrong report to arrive; "/c" and "/a" were started without an id, so
        // the list must still hold one entry.
        QTest::qWait(200);
        QCOMPARE(uuids(), QStringList{"u-b"});  // stations without a directory id: no report
    }

    void aStationFromOutsideTheList() {
        WindowEnv env;
        Radio radio(env);
        auto w = env.window();
        for (const char* p : {"/a", "/b", "/c"})
            w->add_station(station(std::string("St ") + p, radio.url(p)));
        // A station of the directory, not in the list: nothing is highlighted.
        w->play_station(std::nullopt, station("Outside", radio.url("/x")));
        QCOMPARE(w->lcd->title, QString("Outside"));
        QVERIFY(highlighted(*w).isEmpty());
        QCOMPARE(w->_station_index(), -1);
        w->prev();
        QCOMPARE(playing_url(*w), radio.url("/b"));  // back from outside (index -1): row n - 2
        w->play_station(std::nullopt, station("Outside", radio.url("/x")));
        // Next from index -1 lands on row 0, so it begins at the top of the list.
        w->next();
        QCOMPARE(playing_url(*w), radio.url("/a"));

        // Play on the radio page with no current row and the playing station not listed.
        w->play_station(std::nullopt, station("Outside", radio.url("/x")));
        w->pages->setCurrentIndex(1);
        w->stations->setCurrentRow(-1);
        // Takes the stream out of the engine, so the address found afterwards can only come from
        // play(), which falls back to the first row.
        w->engine->unload();
        w->play();
        QCOMPARE(playing_url(*w), radio.url("/a"));
    }

    void removingThePlayingStationKeepsItPlaying() {
        WindowEnv env;
        Radio radio(env);
        auto w = env.window();
        w->add_station(station("a", radio.url("/a")));
        w->add_station(station("b", radio.url("/b")));
        w->play_station(0);
        // Held so that the comparison after the removal is between source objects: the stream must
        // be the same one, not reopened at the same address.
        const auto playing = stream(*w);
        w->stations->item(0)->setSelected(true);
        w->_radio_remove();
        QCOMPARE(stream(*w), playing);
        QVERIFY(w->engine->playing);
        QVERIFY(highlighted(*w).isEmpty());
        QCOMPARE(w->_station_index(), -1);
    }

    void sameAddressTwiceCountsTheFirstRow() {
        WindowEnv env;
        Radio radio(env);
        const Json list = Json::array({station("x", radio.url("/a")), station("y", radio.url("/b")),
                                       station("x again", radio.url("/a"))});
        // Written into the settings before the window opens, because add_station refuses an
        // address that is already listed.
        env.rewrite({{"stations", list}});
        auto w = env.window();
        QCOMPARE(w->stations->count(), 3);
        w->play_station(2);
        // The playing station is found by address, so starting row 2 gives index 0, the first
        // match, while both matching rows are highlighted.
        QCOMPARE(w->_station_index(), 0);
        QCOMPARE(highlighted(*w), (QList<int>{0, 2}));
        // Steps from index 0 to row 1, "/b". Counting from row 2 would have wrapped round to "/a".
        w->next();
        QCOMPARE(playing_url(*w), radio.url("/b"));
    }

    void theListenReportReachesTheDirectory() {
        WindowEnv env;
        Radio radio(env);
        vemra::test::TestCa ca;
        // The certificate is issued for the address the mirror listens on, and the directory is
        // given the test CA's file below, so the HTTPS connection can be verified.
        vemra::test::HttpsServer mirror("127.0.9.71", ca.issue({"127.0.9.71"}));
        vemra::radio::DirectoryConfig cfg;
        cfg.hosts = {mirror.host()};
        cfg.ca_file = ca.ca_file().string();
        vemra::radio::set_default_directory(std::make_shared<const vemra::radio::Directory>(cfg));
        auto w = env.window();
        // The station's uuid becomes the last part of the path the directory is asked for,
        // "/json/url/u-7".
        w->play_station(std::nullopt, station("Dir", radio.url("/a"), "u-7"));
        QTRY_COMPARE_WITH_TIMEOUT(mirror.count("/json/url/u-7"), std::size_t(1), WAIT_MS);
        w->play_station(std::nullopt, station("No id", radio.url("/b")));
        QTest::qWait(300);
        // Counted without an id, so a report for the second station would show up under whatever
        // name it was sent.
        QCOMPARE(mirror.count("/json/url/"), std::size_t(1));
        vemra::radio::set_default_directory(nullptr);
    }

    void aRecordThatIsNoHttpStationDoesNotOpen() {
        WindowEnv env;
        auto w = env.window();
        const QString f = env.tone("f.wav", 6.0);
        w->_add_item(f);
        w->play_index(0);
        const auto file = w->engine->track.get();
        // The file exists and can be played, so the refusal comes from the address and not from a
        // missing file.
        w->play_station(std::nullopt, station("Local", "file://" + f.toStdString()));
        QVERIFY(!w->status->text().isEmpty());
        // A refused station must not disturb what is playing: the same track object stays loaded
        // and the mode remains "file".
        QCOMPARE(w->engine->track.get(), file);
        QCOMPARE(w->mode, QString("file"));
    }
};

QTEST_MAIN(StationsPlay)
#include "stations_play_qtest.moc"
