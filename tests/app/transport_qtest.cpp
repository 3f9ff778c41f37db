// The transport against the real engine and real files made by the ffmpeg CLI: starting rows,
// play, pause, stop, next, previous, seek and the end-of-track rule.
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QtTest>

#include "skins/skins.hpp"
#include "tests/app/playlist_fixture.hpp"
#include "widgets/lcd.hpp"

using vemra::app::MainWindow;
using vemra::app::test::WindowEnv;

namespace {

constexpr int WAIT_MS = 20000;

double position(const MainWindow& w) {
    auto t = w.engine->track.get();
    return t ? t->position() : -1.0;
}

// Pauses and gives the engine a tick to settle, so the position holds still.
void hold(MainWindow& w) {
    if (!w.engine->paused) w.engine->pause();
    QVERIFY(w.engine->paused);
}

}  // namespace

class Transport : public QObject {
    Q_OBJECT

  private slots:
    void startingARowShowsItsTitleAndMarksIt() {
        WindowEnv env;
        const QString wav = env.tone("Plain Name.wav", 4.0);
        const QString mp3 =
            env.tone("tagged.mp3", 5.0, "-b:a 320k -metadata artist=Artist -metadata title=Song");
        auto w = env.window();
        w->add_paths({wav, mp3});
        w->status->setText("old message");

        w->play_index(1);
        QVERIFY(w->engine->playing);
        QCOMPARE(w->current, 1);
        QCOMPARE(w->_current_item, w->playlist->item(1));
        QCOMPARE(w->mode, QString("file"));
        QCOMPARE(w->lcd->title, QString("2. Artist - Song (00:05)"));
        // The container's rate counts the tags too, so it is the source's own figure.
        QCOMPARE(w->lcd->info,
                 QString("%1 кбит/с   44 кГц").arg(w->engine->track.get()->bitrate()));
        QVERIFY(std::abs(w->engine->track.get()->bitrate() - 320) < 8);
        QCOMPARE(w->lcd->scroll, 0);
        QVERIFY(w->status->text().isEmpty());
        QCOMPARE(w->durations.at(mp3), w->engine->track.get()->duration());
        QCOMPARE(w->playlist->item(1)->foreground().color(), vemra::skins::T.color("list_hl"));

        w->play_index(0);
        QCOMPARE(w->lcd->title, QString("1. Plain Name (00:04)"));
        QCOMPARE(w->lcd->info, QString("705 кбит/с   44 кГц"));  // 16-bit mono PCM

        const auto before = w->engine->track.get();
        w->play_index(2);  // no such row
        w->play_index(-1);
        QCOMPARE(w->engine->track.get(), before);
        QCOMPARE(w->current, 0);
    }

    void aFileThatDoesNotOpenChangesOnlyTheStatusLine() {
        WindowEnv env;
        const QString good = env.tone("good.wav", 4.0);
        auto w = env.window();
        w->add_paths({good, env.path("gone.mp3")});
        w->play_index(0);
        const auto playing = w->engine->track.get();
        const QString title = w->lcd->title;

        w->play_index(1);
        QCOMPARE(w->status->text(), QString("Не открылся файл: gone.mp3"));
        QCOMPARE(w->engine->track.get(), playing);
        QVERIFY(w->engine->playing);
        QCOMPARE(w->current, 0);
        QCOMPARE(w->lcd->title, title);
    }

    void pausePlayAndStop() {
        WindowEnv env;
        const QString a = env.tone("a.wav", 6.0);
        const QString b = env.tone("b.wav", 6.0);
        auto w = env.window();
        w->add_paths({a, b});
        w->playlist->setCurrentRow(0);
        w->play();
        QCOMPARE(w->current, 0);
        QTRY_VERIFY_WITH_TIMEOUT(position(*w) > 0.2, WAIT_MS);

        w->pause();
        QVERIFY(w->engine->paused);
        // Play resumes a paused source, also from the radio page.
        w->pages->setCurrentIndex(1);
        w->play();
        QVERIFY(w->engine->playing && !w->engine->paused);
        QCOMPARE(w->mode, QString("file"));
        w->pages->setCurrentIndex(0);

        const auto track = w->engine->track.get();
        w->stop();
        QVERIFY(!w->engine->playing);
        QCOMPARE(w->engine->track.get(), track);
        QCOMPARE(position(*w), 0.0);
        w->pause();  // nothing plays: nothing to pause
        QVERIFY(!w->engine->paused);

        // After Stop, Play restarts the same file even when another row is current.
        w->playlist->setCurrentRow(1);
        w->play();
        QVERIFY(w->engine->playing);
        QCOMPARE(w->engine->track.get(), track);
        QCOMPARE(w->current, 0);

        // While a file plays, Play starts the current row.
        w->play();
        QCOMPARE(w->current, 1);
        QVERIFY(w->engine->track.get() != track);
    }

    void nextAndPreviousWithTheRestartRule() {
        WindowEnv env;
        QStringList files;
        for (const char* f : {"0.wav", "1.wav", "2.wav"}) files << env.tone(f, 8.0);
        auto w = env.window();
        w->add_paths(files);
        w->repeat->setChecked(false);
        w->shuffle->setChecked(false);

        w->play_index(0);
        w->next();
        QCOMPARE(w->current, 1);
        w->prev();  // under 3 s played: the row before
        QCOMPARE(w->current, 0);
        w->prev();  // from row 0 back to the last row, repeat or not
        QCOMPARE(w->current, 2);
        const auto last = w->engine->track.get();
        w->next();  // last row, repeat off: nothing
        QCOMPARE(w->current, 2);
        QCOMPARE(w->engine->track.get(), last);
        w->repeat->setChecked(true);
        w->next();
        QCOMPARE(w->current, 0);

        // Exactly 3.0 s counts as the start of the file; more rewinds it and keeps the pause.
        hold(*w);
        w->engine->seek(3.0);
        QCOMPARE(position(*w), 3.0);
        w->prev();
        QCOMPARE(w->current, 2);
        hold(*w);
        w->engine->seek(3.1);
        const auto playing = w->engine->track.get();
        w->prev();
        QCOMPARE(w->current, 2);
        QCOMPARE(w->engine->track.get(), playing);
        QCOMPARE(position(*w), 0.0);
        QVERIFY(w->engine->paused);
    }

    void seekFollowsTheSlider() {
        WindowEnv env;
        const QString a = env.tone("a.wav", 10.0);
        auto w = env.window();
        w->add_paths({a});
        w->play_index(0);
        hold(*w);
        const double d = w->engine->track.get()->duration();
        w->pos->setValue(500);
        w->_seek();
        QVERIFY(std::abs(position(*w) - d / 2) < 0.001);
        w->pos->setValue(1000);
        w->_seek();
        QVERIFY(std::abs(position(*w) - (d - 0.5)) < 0.001);
    }

    void endOfListStopsWithRepeatOff() {
        WindowEnv env;
        const QString a = env.tone("a.wav", 1.0);
        const QString b = env.tone("b.wav", 1.0);
        auto w = env.window();
        w->add_paths({a, b});
        w->repeat->setChecked(false);
        w->play_index(0);
        QTRY_COMPARE_WITH_TIMEOUT(w->current, 1, WAIT_MS);
        vemra::app::test::TrackEnds ends(w->bridge.get());
        QTRY_VERIFY_WITH_TIMEOUT(ends.count >= 1 && position(*w) == 0.0, WAIT_MS);
        QVERIFY(!w->engine->playing);
        QVERIFY(w->engine->track.get() != nullptr);  // rewound and still loaded
        QCOMPARE(w->current, 1);
        QCOMPARE(w->mode, QString("file"));
    }

    void aSingleRowWithRepeatPlaysAgain() {
        WindowEnv env;
        const QString a = env.tone("a.wav", 1.0);
        auto w = env.window();
        w->add_paths({a});
        w->repeat->setChecked(true);
        w->shuffle->setChecked(true);  // one row: shuffle changes nothing
        w->play_index(0);
        const auto first = w->engine->track.get();
        QTRY_VERIFY_WITH_TIMEOUT(w->engine->track.get() != first, WAIT_MS);
        QVERIFY(w->engine->playing);
        QCOMPARE(w->current, 0);
    }

    void shuffleTakesTheDrawnRow() {
        WindowEnv env;
        QStringList files;
        for (const char* f : {"0.wav", "1.wav", "2.wav"}) files << env.tone(f, 1.0);
        auto w = env.window();
        w->add_paths(files);
        w->shuffle->setChecked(true);
        w->repeat->setChecked(false);
        QList<int> bounds;
        w->_random_row = [&](int bound) {
            bounds << bound;
            return bound - 1;  // the last of the rows other than the playing one
        };
        w->play_index(2);
        w->next();
        QCOMPARE(w->current, 1);
        w->prev();  // under 3 s: previous jumps at random too
        QCOMPARE(w->current, 2);
        QTRY_COMPARE_WITH_TIMEOUT(w->current, 1, WAIT_MS);  // the end of the track draws
        QVERIFY(bounds.size() >= 3);
        for (int b : bounds) QCOMPARE(b, 2);
    }

    void endAfterClearingStopsAndAStaleReportIsIgnored() {
        WindowEnv env;
        const QString a = env.tone("a.wav", 1.0);
        const QString b = env.tone("b.wav", 6.0);
        auto w = env.window();
        w->add_paths({a, b});
        w->play_index(1);
        // The engine still plays: an end report now is stale and changes nothing.
        const auto track = w->engine->track.get();
        emit w->bridge->track_end();
        QTest::qWait(100);
        QCOMPARE(w->engine->track.get(), track);
        QCOMPARE(w->current, 1);
        QVERIFY(w->engine->playing);

        w->play_index(0);
        w->clear_playlist();
        vemra::app::test::TrackEnds ends(w->bridge.get());
        QTRY_VERIFY_WITH_TIMEOUT(ends.count >= 1 && position(*w) == 0.0, WAIT_MS);
        QVERIFY(!w->engine->playing);
        QVERIFY(w->engine->track.get() != nullptr);
    }
};

QTEST_MAIN(Transport)
#include "transport_qtest.moc"
