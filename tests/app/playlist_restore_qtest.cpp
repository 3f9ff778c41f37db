// The lists restored at start and the duration scan that follows, through the Bridge signal.
#include <QLabel>
#include <QtTest>
#include <filesystem>

#include "skins/skins.hpp"
#include "tests/app/playlist_fixture.hpp"

using vemra::app::Bridge;
using vemra::app::test::row_texts;
using vemra::app::test::saved_list;
using vemra::app::test::WindowEnv;
using vemra::config::Json;

namespace {
constexpr int WAIT_MS = 30000;

Json station(const char* name, const char* url) {
    return Json{{"name", name},   {"url", url},    {"tags", ""}, {"codec", "MP3"},
                {"bitrate", 128}, {"country", ""}, {"uuid", ""}};
}
}  // namespace

class PlaylistRestore : public QObject {
    Q_OBJECT

  private slots:
    void storedListsComeBackWithoutWhatHasGone() {
        WindowEnv probe;
        const QString a = probe.tone("a.wav", 2.0);
        const QString b = probe.tone("b.wav", 3.0);
        std::filesystem::create_directories(probe.media() / "now a folder.mp3");
        vemra::test::write_file(probe.media() / "pause.long.mp3", "x");
        const QString gone = probe.path("deleted.wav");
        const QString folder = probe.path("now a folder.mp3");
        const QString ann = probe.path("pause.long.mp3");

        Json stations =
            Json::array({station("One", "http://127.0.0.1:1/one"), station("Empty", ""),
                         Json{{"name", "No url"}}, station("Local", "file:///etc/passwd"),
                         station("Two", "https://127.0.0.1:1/two"),
                         station("One again", "http://127.0.0.1:1/one"), Json("not a record")});
        // A NUL cannot stand in a file name: the part before it must not pass for the file.
        const std::string cut_at_nul = a.toStdString() + std::string(1, '\0') + "x.wav";
        Json extra = {
            {"playlist", Json::array({a.toStdString(), gone.toStdString(), folder.toStdString(),
                                      cut_at_nul, b.toStdString(), a.toStdString(), 42})},
            {"stations", stations},
            {"announcements", Json::array({ann.toStdString(), probe.path("gone.mp3").toStdString(),
                                           ann.toStdString() + std::string(1, '\0')})}};
        probe.rewrite(extra);

        auto w = probe.window();
        QCOMPARE(w->_paths(), (QStringList{a, folder, b, a}));
        QCOMPARE(row_texts(w->stations),
                 (QStringList{"1. One   [MP3 128k]", "2. Local   [MP3 128k]", "3. Two   [MP3 128k]",
                              "4. One again   [MP3 128k]"}));
        QCOMPARE(w->radio_info->text(), QString("4 станц."));
        QCOMPARE(w->annlist->count(), 1);
        QCOMPARE(w->annlist->item(0)->text(), QString("pause.long"));
        QCOMPARE(w->annlist->item(0)->data(Qt::UserRole).toString(), ann);
        QCOMPARE(w->current, -1);
        QVERIFY(!w->engine->playing);
        for (int r = 0; r < w->stations->count(); ++r)
            QCOMPARE(w->stations->item(r)->foreground().color(), vemra::skins::T.color("list_fg"));

        // The scan measures every row's file in the background and relabels as results come.
        QTRY_COMPARE_WITH_TIMEOUT(w->durations.size(), std::size_t(3), WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(
            row_texts(w->playlist),
            (QStringList{"1. a   00:02", "2. now a folder", "3. b   00:03", "4. a   00:02"}),
            WAIT_MS);
        QCOMPARE(w->durations.at(folder), 0.0);
        QCOMPARE(w->pl_info->text(), QString("4 шт. / 00:07"));

        // Playing the folder row fails like any file that does not open.
        w->play_index(1);
        QCOMPARE(w->status->text(), QString("Не открылся файл: now a folder.mp3"));

        w->close();
        const Json saved = probe.saved();
        QCOMPARE(saved_list(saved, "playlist"), (QStringList{a, folder, b, a}));
        QCOMPARE(saved.at("stations").size(), std::size_t(4));
        QCOMPARE(saved.at("stations").at(1), stations.at(3));
        QCOMPARE(saved.at("stations").at(2), stations.at(4));
        QCOMPARE(saved_list(saved, "announcements"), QStringList{ann});
    }

    // Stored stations of any scheme stay listed and in the file across starts and saves; only
    // http and https ones play.
    void storedStationsOfEverySchemeStay() {
        WindowEnv env;
        const Json stations = Json::array(
            {station("Web", "http://127.0.0.1:1/a"), station("Local", "file:///etc/passwd"),
             station("Secure", "https://127.0.0.1:1/b"), station("Rtmp", "rtmp://127.0.0.1/live"),
             station("Capital", "HTTP://127.0.0.1:1/c"), station("Bare", "127.0.0.1:1/d")});
        env.rewrite({{"stations", stations}});
        {
            auto w = env.window();
            QCOMPARE(w->stations->count(), 6);
            QCOMPARE(w->_station_list(), stations);
            w->_save_settings();  // a save in the middle of the run keeps them too
            QCOMPARE(env.saved().at("stations"), stations);
            w->close();
        }
        QCOMPARE(env.saved().at("stations"), stations);

        auto w = env.window();  // and they come back at the next start
        QCOMPARE(w->_station_list(), stations);
        for (int row : {1, 3, 5}) {
            w->status->setText("");
            w->play_station(row);
            QCOMPARE(w->status->text(),
                     QString("Станция не открыта: ссылка не http:// и не https://"));
            QCOMPARE(w->mode, QString("file"));
            QVERIFY(!w->_station_url);
            QVERIFY(!w->engine->track.get());
            QVERIFY(!w->engine->playing);
        }
        w->close();
        QCOMPARE(env.saved().at("stations"), stations);
    }

    void emptyListsShowZero() {
        WindowEnv env;
        auto w = env.window();
        QCOMPARE(w->playlist->count(), 0);
        QCOMPARE(w->pl_info->text(), QString("0 шт. / 00:00"));
        QCOMPARE(w->radio_info->text(), QString("0 станц."));
        QCOMPARE(w->annlist->count(), 0);
    }

    void scanMeasuresOnlyWhatIsNotKnown() {
        WindowEnv env;
        const QString a = env.tone("a.wav", 2.0);
        const QString c = env.tone("c.mp3", 3.0);
        vemra::test::write_file(env.media() / "text.ogg", "not audio");
        auto w = env.window();
        vemra::app::test::DurationReports reports(w->bridge.get());

        w->add_paths({a, a, env.path("text.ogg")});
        QTRY_COMPARE_WITH_TIMEOUT(int(reports.paths.size()), 3,
                                  WAIT_MS);  // a file in two rows twice
        QTRY_COMPARE_WITH_TIMEOUT(w->durations.size(), std::size_t(2), WAIT_MS);
        QCOMPARE(w->durations.at(env.path("text.ogg")), 0.0);
        QTRY_COMPARE_WITH_TIMEOUT(row_texts(w->playlist),
                                  (QStringList{"1. a   00:02", "2. a   00:02", "3. text"}),
                                  WAIT_MS);

        // Only the new path is measured; the text file is not tried again.
        reports.paths.clear();
        w->add_paths({c});
        QTRY_COMPARE_WITH_TIMEOUT(int(reports.paths.size()), 1, WAIT_MS);
        QCOMPARE(reports.paths.at(0), c);
        QTRY_VERIFY_WITH_TIMEOUT(w->playlist->item(3)->text().endsWith("00:03"), WAIT_MS);

        // A result for a path no row holds is kept and changes no row.
        w->_on_duration(env.path("elsewhere.mp3"), 12.0);
        QCOMPARE(w->durations.at(env.path("elsewhere.mp3")), 12.0);
        QCOMPARE(w->playlist->count(), 4);

        // Everything known: no scan starts at all.
        QTest::qWait(200);
        reports.paths.clear();
        w->_scan_durations();
        QTest::qWait(300);
        QCOMPARE(int(reports.paths.size()), 0);
    }
};

QTEST_MAIN(PlaylistRestore)
#include "playlist_restore_qtest.moc"
