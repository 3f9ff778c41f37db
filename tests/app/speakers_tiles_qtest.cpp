// The tile strip: volumes and mutes reaching the engine, targets and the "ВСЕ" button, tile
// texts, rebuilding, and the monitor choice stored and applied.
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include "tests/app/speakers_window.hpp"
#include "widgets/speaker_tile.hpp"

using vemra::engine::Engine;
using vemra::test::quiet_settings;
using vemra::test::WindowEnv;

// Opens a real main window with five speakers for each test and works its tile widgets and monitor
// box as an operator would. Each action is then checked in up to three places: the widgets, the
// engine (spk_volume, spk_mute, monitor_target) and the settings file read back through
// env->stored(). QtTest calls init before each test slot and cleanup after it, so marks and
// volumes never pass from one test to the next. Tests that change the speaker count in the engine
// have to call _build_tiles or _fill_monitor themselves before reading the widgets.
class SpeakerTiles : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowEnv> env;
    // Goes through env on each call, so it still gives the right window after a test has replaced
    // env with a new one.
    vemra::app::MainWindow& w() { return env->w(); }
    // Gives the indices 0 to n - 1, so all(5) is {0, 1, 2, 3, 4}: what _targets() must return when
    // no tile is marked.
    std::set<int> all(int n) {
        std::set<int> out;
        for (int i = 0; i < n; ++i) out.insert(i);
        return out;
    }

  private slots:
    void init() {
        auto s = quiet_settings(5);
        // This name has 25 characters, so the tile has to shorten it; the short "Колонка 1" covers
        // the case that fits.
        s["speakers"][1]["name"] = "Очень длинное имя колонки";
        // Disabled but still holding an address, so the tile must prefer "отключена" to the IP.
        // The next speaker is enabled with an empty address and must show an empty text instead.
        s["speakers"][2]["enabled"] = false;
        s["speakers"][3]["ip"] = "";
        // 0.29 is chosen for rounding: as a double, 0.29 * 100 is slightly below 29, so cutting
        // off the fraction would put the slider at 28.
        s["spk_volume"] = {1.0, 0.5, 0.29, 1.0, 0.0};
        env = std::make_unique<WindowEnv>(s);
    }
    void cleanup() { env.reset(); }

    void tilesShowTheSpeakerList() {
        QCOMPARE(w().tiles.size(), std::size_t(5));
        for (int i = 0; i < 5; ++i) QCOMPARE(w().tiles[i]->idx, i);
        QCOMPARE(w().tiles[0]->name->text(), QString("Колонка 1"));
        // The first 12 characters of the name, counting the space: 5 + 1 + 6.
        QCOMPARE(w().tiles[1]->name->text(), QString("Очень длинно"));
        QCOMPARE(w().tiles[0]->ip->text(), QString("127.0.6.200"));
        QCOMPARE(w().tiles[2]->ip->text(), QString("отключена"));
        QCOMPARE(w().tiles[3]->ip->text(), QString());
        QCOMPARE(w().tiles[1]->vol->value(), 50);
        QCOMPARE(w().tiles[2]->vol->value(), 29);
        QCOMPARE(w().tiles[4]->vol->value(), 0);
        // The strip is one tile high plus the horizontal scroll bar and 4 pixels, taken from the
        // size hints so the check holds under any style or font.
        const int h = w().tiles[0]->sizeHint().height() +
                      w().tiles_area->horizontalScrollBar()->sizeHint().height() + 4;
        QCOMPARE(w().tiles_area->height(), h);
        // building wrote nothing into the engine
        QCOMPARE(w().engine->spk_volume.get(2), 0.29);
        QCOMPARE(w().engine->spk_mute.values(), std::vector<bool>(5, false));
    }

    // Slider percent becomes a fraction in the engine, 29 to 0.29, and each mute click flips one
    // speaker's flag. The settings file must not change at this point.
    void volumeAndMuteReachTheEngineOnly() {
        const auto before = env->stored();
        w().tiles[3]->vol->setValue(29);
        QCOMPARE(w().engine->spk_volume.get(3), 0.29);
        w().tiles[1]->mute->click();
        QVERIFY(w().engine->spk_mute.get(1));
        w().tiles[1]->mute->click();
        QVERIFY(!w().engine->spk_mute.get(1));
        w().tiles[4]->mute->click();
        QCOMPARE(w().engine->spk_mute.values(),
                 (std::vector<bool>{false, false, false, false, true}));
        QCOMPARE(env->stored()["spk_volume"], before["spk_volume"]);  // nothing saved
    }

    void rebuildKeepsEveryValue() {
        w().tiles[3]->vol->setValue(29);
        w().tiles[4]->mute->click();
        w().tiles[2]->air->click();
        // Taken after the slider move, so it already holds 0.29 for speaker 3; the rebuild must
        // leave the engine's values equal to this copy.
        const auto vols = w().engine->spk_volume.values();
        // Kept only to compare addresses after the rebuild; it must not be dereferenced then,
        // since the strip no longer holds that tile.
        const auto old_first = w().tiles[0];
        w()._build_tiles();
        QCOMPARE(w().tiles.size(), std::size_t(5));
        QVERIFY(w().tiles[0] != old_first);
        QCOMPARE(w().tiles[3]->vol->value(), 29);
        QVERIFY(w().tiles[4]->mute->isChecked());
        QVERIFY(w().tiles[2]->air->isChecked());
        QVERIFY(!w().tiles[1]->air->isChecked());
        QCOMPARE(w().engine->spk_volume.values(), vols);
        QCOMPARE(w().engine->spk_mute.get(4), true);
        QCOMPARE(w().air, std::set<int>{2});
        // the new tiles are wired: one layout holds them and a stretch
        QCOMPARE(w().tiles_lay->count(), 6);
        w().tiles[0]->vol->setValue(70);
        QCOMPARE(w().engine->spk_volume.get(0), 0.7);
    }

    void targetsFollowTheTileButtons() {
        // With no mark set, air is empty and _targets() falls back to all speakers.
        QCOMPARE(w()._targets(), all(5));
        w().tiles[1]->air->click();
        w().tiles[4]->air->click();
        QCOMPARE(w().air, (std::set<int>{1, 4}));
        QCOMPARE(w()._targets(), (std::set<int>{1, 4}));
        QVERIFY(!w().all_btn->isChecked());
        // air holds indices from 0 while the label counts from 1, so {1, 4} reads "2, 5".
        QCOMPARE(w().air_lbl->text(), QString("колонки 2, 5"));
        auto handed = w()._targets();
        w().tiles[1]->air->click();
        QCOMPARE(handed, (std::set<int>{1, 4}));  // a copy, not a view
        QCOMPARE(w().air_lbl->text(), QString("колонки 5"));
        // Removing the last mark by hand has the same result as the "ВСЕ" button: it becomes
        // checked, the label lists no numbers and all speakers are targets again.
        w().tiles[4]->air->click();
        QVERIFY(w().air.empty());
        QVERIFY(w().all_btn->isChecked());
        QCOMPARE(w().air_lbl->text(), QString("колонки "));
        QCOMPARE(w()._targets(), all(5));
    }

    void allButtonUnmarksWithoutEchoes() {
        w().tiles[0]->air->click();
        w().tiles[3]->air->click();
        // QSignalSpy cannot be copied, hence the pointers. The spies are attached after the two
        // marking clicks, so they count only what the "ВСЕ" button causes.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (auto* t : w().tiles)
            spies.push_back(
                std::make_unique<QSignalSpy>(t, &vemra::widgets::SpeakerTile::air_changed));
        w().all_btn->click();
        // Tiles are unmarked without emitting air_changed; otherwise each one would report back to
        // the window while it is still clearing the marks.
        for (auto& spy : spies) QCOMPARE(spy->count(), 0);
        for (auto* t : w().tiles) QVERIFY(!t->air->isChecked());
        QVERIFY(w().air.empty());
        QVERIFY(w().all_btn->isChecked());
        QCOMPARE(w().air_lbl->text(), QString("колонки "));
        w().all_btn->click();  // clicking it while checked leaves it checked
        QVERIFY(w().all_btn->isChecked());
        QVERIFY(w().air.empty());
    }

    void longTargetListsAreCounted() {
        // This changes the engine's count only; the tiles follow when _build_tiles runs.
        w().engine->set_count(100);
        w()._build_tiles();
        // Twelve marks give a list of 37 characters, which is shown in full. A thirteenth would
        // bring it to 41, and the label gives the number of speakers instead.
        for (int i = 0; i < 12; ++i) w().tiles[i]->air->click();
        QCOMPARE(w().air_lbl->text(), QString("колонки 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12"));
        w().tiles[12]->air->click();
        QCOMPARE(w().air_lbl->text(), QString("выбрано колонок: 13"));
        w().all_btn->click();
        // The ten numbers 91 to 100 make 39 characters and are still listed one by one.
        for (int i = 90; i < 100; ++i) w().tiles[i]->air->click();
        QCOMPARE(w().air_lbl->text(), QString("колонки 91, 92, 93, 94, 95, 96, 97, 98, 99, 100"));
    }

    void noSpeakers() {
        w().engine->set_count(0);
        w()._build_tiles();
        w()._fill_monitor();
        QVERIFY(w().tiles.empty());
        // With no tile to measure, a height of 100 takes the place of the tile's size hint.
        QCOMPARE(w().tiles_area->height(),
                 100 + w().tiles_area->horizontalScrollBar()->sizeHint().height() + 4);
        // Here the fallback to all speakers gives an empty set, because there are none.
        QVERIFY(w()._targets().empty());
        QCOMPARE(w().mon->count(), 2);
        QCOMPARE(w().mon->itemText(0), QString("выкл"));
        QCOMPARE(w().mon->itemText(1), QString("все вместе"));
    }

    // Each entry's data is the target itself: -1 for off, the speaker's index from 0, or the
    // string "all". Five speakers therefore make seven entries, and row i + 1 carries index i.
    void monitorEntriesCarryTheTargets() {
        QCOMPARE(w().mon->count(), 7);
        QCOMPARE(w().mon->itemText(0), QString("выкл"));
        QCOMPARE(w().mon->itemData(0), QVariant(-1));
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(w().mon->itemText(i + 1), QString("колонку %1").arg(i + 1));
            QCOMPARE(w().mon->itemData(i + 1), QVariant(i));
        }
        QCOMPARE(w().mon->itemText(6), QString("все вместе"));
        QCOMPARE(w().mon->itemData(6), QVariant(QString("all")));
        QCOMPARE(w().mon->currentIndex(), 0);
    }

    void monitorChoiceIsAppliedAndStored() {
        // Row 3 carries speaker index 2, and that index, not the row, goes to the engine and the
        // file. "All" is the string "all" in the file but the constant MONITOR_ALL in the engine.
        w().mon->setCurrentIndex(3);
        QCOMPARE(w().engine->monitor_target.load(), 2);
        QCOMPARE(env->stored()["monitor_target"], vemra::config::Json(2));
        w().mon->setCurrentIndex(6);
        QCOMPARE(w().engine->monitor_target.load(), Engine::MONITOR_ALL);
        QCOMPARE(env->stored()["monitor_target"], vemra::config::Json("all"));
        w().mon->setCurrentIndex(0);
        QCOMPARE(w().engine->monitor_target.load(), Engine::MONITOR_OFF);
        QCOMPARE(env->stored()["monitor_target"], vemra::config::Json(-1));
    }

    void refillingSelectsWithoutSideEffects() {
        // Set behind the box's back, so only the refill can bring the selection to row 5, which
        // carries 4.
        w().engine->monitor_target = 4;
        w()._fill_monitor();
        QCOMPARE(w().mon->currentIndex(), 5);
        QCOMPARE(env->stored()["monitor_target"], vemra::config::Json(-1));  // not saved
        w().engine->monitor_target = 9;                                      // no entry carries it
        w()._fill_monitor();
        // With no matching entry the box shows "выкл", but the engine keeps 9: refilling never
        // writes the target back.
        QCOMPARE(w().mon->currentIndex(), 0);
        QCOMPARE(w().engine->monitor_target.load(), 9);
        // A choice made after the refills must still be applied and saved, which shows that the
        // box's change handling is working again.
        w().mon->setCurrentIndex(2);
        QCOMPARE(w().engine->monitor_target.load(), 1);
        QCOMPARE(env->stored()["monitor_target"], vemra::config::Json(1));
    }

    void storedMonitorTargetShowsAtStart() {
        auto s = quiet_settings(5);
        s["monitor_target"] = 3;
        // The new window is built before the assignment destroys the old one, so for a moment both
        // exist, and the settings are written while the old window is still open.
        env = std::make_unique<WindowEnv>(s);
        QCOMPARE(w().engine->monitor_target.load(), 3);
        QCOMPARE(w().mon->currentText(), QString("колонку 4"));
        s["monitor_target"] = "all";
        env = std::make_unique<WindowEnv>(s);
        QCOMPARE(w().mon->currentText(), QString("все вместе"));
    }
};

// Supplies main with a QApplication and runs the private slots as tests. The Q_OBJECT class is
// defined in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(SpeakerTiles)
#include "speakers_tiles_qtest.moc"
