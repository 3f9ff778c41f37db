// Carrying volumes, mutes, targets, sinks and the monitor target over an edited speaker list,
// and rebuilding the tiles, the monitor choice and the target label for it.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "speakers/hik_sink.hpp"
#include "tests/app/speakers_window.hpp"
#include "tests/peers/fake_speaker.hpp"
#include "widgets/speaker_tile.hpp"

using vemra::app::SpeakerMapping;
using vemra::engine::Engine;
using vemra::test::FakeSpeaker;
using vemra::test::quiet_settings;
using vemra::test::WindowEnv;

// Drives a main window through edits of its speaker list and checks that the state of each speaker
// moves with it. A mapping gives, for each new position, the old index, or none for a new speaker.
// The table test starts from the state that prepare builds, passes the mapping to
// _apply_speaker_list and then compares engine, sinks and widgets with the expected row. Other
// tests cover a running live talk, a file announcement, an unchanged list and a removed speaker's
// network sink. Each test makes its own window, which cleanup drops.
Q_DECLARE_METATYPE(SpeakerMapping)
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(std::vector<bool>)
Q_DECLARE_METATYPE(std::set<int>)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Stands in a mapping for a speaker with no old index; its place gets volume 1.0, no mute and no
// mark.
constexpr auto none = std::nullopt;

// A sink that remembers being closed, and from which thread.
struct RecordingSink : vemra::engine::Sink {
    explicit RecordingSink(int i) : id(i) {}
    void push(vemra::engine::Block) override {}
    void close() override {
        // The thread is noted before the flag goes up. The test waits for closed and then reads
        // closed_elsewhere at once, so the other order could show it a false that is out of date.
        closed_elsewhere = std::this_thread::get_id() != gui;
        closed = true;
    }
    const int id;
    // Filled in when the object is built, which prepare does in the test's own thread, the GUI
    // thread.
    std::thread::id gui = std::this_thread::get_id();
    // Atomic because close may run in a background thread while the test polls from the GUI
    // thread.
    std::atomic<bool> closed{false};
    std::atomic<bool> closed_elsewhere{false};
};

}  // namespace

class CarryOver : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowEnv> env;
    // These pointers keep a sink alive after the engine has let go of it, so its flags can still
    // be read. The index here is not the speaker's index: rec[2] belongs to speaker 3.
    std::vector<std::shared_ptr<RecordingSink>> rec;  // old sinks of speakers 0, 1, 3
    vemra::app::MainWindow& w() { return env->w(); }
    Engine& e() { return *env->w().engine; }

    // Five speakers: volumes 0.1 .. 0.5, speakers 1 and 3 muted, speakers 2 and 4 marked,
    // recording sinks at 0, 1 and 3, monitor on `monitor`.
    void prepare(int monitor) {
        env = std::make_unique<WindowEnv>(quiet_settings(5));
        // The sliders count in percent: 10 * (i + 1) runs from 10 to 50, which the engine holds as
        // 0.1 to 0.5.
        for (int i = 0; i < 5; ++i) w().tiles[i]->vol->setValue(10 * (i + 1));
        w().tiles[1]->mute->click();
        w().tiles[3]->mute->click();
        w().tiles[2]->air->click();
        w().tiles[4]->air->click();
        rec = {std::make_shared<RecordingSink>(0), std::make_shared<RecordingSink>(1),
               std::make_shared<RecordingSink>(3)};
        // One entry for each speaker, null where it has no sink. The order must match the speaker
        // indices, as the mapping is applied by position.
        e().set_sinks({rec[0], rec[1], nullptr, rec[2], nullptr});
        e().monitor_target = monitor;
        // The target was written straight into the engine, past the window, so the choice box is
        // filled again to show it.
        w()._fill_monitor();
    }
    // The recording sink's id at each position, -1 where there is none.
    std::vector<int> sink_ids() {
        std::vector<int> out;
        for (const auto& sk : *e().sinks.get()) {
            // Casting a null entry gives null as well, so an empty place and a sink of another
            // type both come out as -1.
            auto* r = dynamic_cast<RecordingSink*>(sk.get());
            out.push_back(r ? r->id : -1);
        }
        return out;
    }

  private slots:
    // Runs after each data row too, so no row sees the window of the one before.
    void cleanup() { env.reset(); }

    void carriesEachSpeakersState_data() {
        // The column types beyond int need the Q_DECLARE_METATYPE lines at the top, or addColumn
        // and QFETCH do not compile for them.
        QTest::addColumn<SpeakerMapping>("mapping");
        QTest::addColumn<int>("monitor");
        QTest::addColumn<std::vector<double>>("volumes");
        QTest::addColumn<std::vector<bool>>("mutes");
        QTest::addColumn<std::set<int>>("air");
        QTest::addColumn<std::vector<int>>("sinks");
        QTest::addColumn<std::vector<int>>("closed");  // ids of closed recording sinks
        QTest::addColumn<int>("new_monitor");

        // Places 1, 2 and 3 now hold old speakers 2, 3 and 4: the marks {2, 4} become {1, 3}, the
        // mute of speaker 3 and the monitor on it move to 2, and only sink 1 is closed.
        QTest::newRow("second removed, monitor follows")
            << SpeakerMapping{0, 2, 3, 4} << 3 << std::vector<double>{0.1, 0.3, 0.4, 0.5}
            << std::vector<bool>{false, false, true, false} << std::set<int>{1, 3}
            << std::vector<int>{0, -1, 3, -1} << std::vector<int>{1} << 2;
        // The same edit with the monitor on the removed speaker: the target becomes -1 and does
        // not pass to the speaker that slid into place 1.
        QTest::newRow("second removed, monitor on it")
            << SpeakerMapping{0, 2, 3, 4} << 1 << std::vector<double>{0.1, 0.3, 0.4, 0.5}
            << std::vector<bool>{false, false, true, false} << std::set<int>{1, 3}
            << std::vector<int>{0, -1, 3, -1} << std::vector<int>{1} << -1;
        QTest::newRow("two added at the end")
            << SpeakerMapping{0, 1, 2, 3, 4, none, none} << 4
            << std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 1.0, 1.0}
            << std::vector<bool>{false, true, false, true, false, false, false}
            << std::set<int>{2, 4} << std::vector<int>{0, 1, -1, 3, -1, -1, -1}
            << std::vector<int>{} << 4;
        // Neither removed speaker had a recording sink, so none is closed. With both marks gone
        // the set is empty, which the window treats as all speakers.
        QTest::newRow("marked ones removed, monitor all")
            << SpeakerMapping{0, 1, 3} << Engine::MONITOR_ALL << std::vector<double>{0.1, 0.2, 0.4}
            << std::vector<bool>{false, true, true} << std::set<int>{} << std::vector<int>{0, 1, 3}
            << std::vector<int>{} << Engine::MONITOR_ALL;
        QTest::newRow("last one removed, monitor off")
            << SpeakerMapping{0, 1, 2, 3} << Engine::MONITOR_OFF
            << std::vector<double>{0.1, 0.2, 0.3, 0.4}
            << std::vector<bool>{false, true, false, true} << std::set<int>{2}
            << std::vector<int>{0, 1, -1, 3} << std::vector<int>{} << Engine::MONITOR_OFF;
        // Old speaker 3 goes to place 0 with its mute and sink, and old speaker 0 to place 2,
        // where the monitor follows it. Speakers 1, 2 and 4 are gone, and of these only 1 had a
        // recording sink.
        QTest::newRow("reordered, a new one in the middle")
            << SpeakerMapping{3, none, 0} << 0 << std::vector<double>{0.4, 1.0, 0.1}
            << std::vector<bool>{true, false, false} << std::set<int>{}
            << std::vector<int>{3, -1, 0} << std::vector<int>{1} << 2;
    }
    void carriesEachSpeakersState() {
        QFETCH(SpeakerMapping, mapping);
        QFETCH(int, monitor);
        QFETCH(std::vector<double>, volumes);
        QFETCH(std::vector<bool>, mutes);
        QFETCH(std::set<int>, air);
        QFETCH(std::vector<int>, sinks);
        QFETCH(std::vector<int>, closed);
        QFETCH(int, new_monitor);
        prepare(monitor);

        w()._apply_speaker_list(mapping);

        const int n = static_cast<int>(mapping.size());
        QCOMPARE(e().n.load(), n);
        QCOMPARE(e().spk_volume.values(), volumes);
        QCOMPARE(e().spk_mute.values(), mutes);
        QCOMPARE(e().levels.size(), std::size_t(n));
        QCOMPARE(w().air, air);
        QCOMPARE(sink_ids(), sinks);
        QCOMPARE(e().monitor_target.load(), new_monitor);
        for (const auto& r : rec) {
            const bool expect = std::count(closed.begin(), closed.end(), r->id) > 0;
            if (expect) {
                // Closing is left to another thread, so it may finish after _apply_speaker_list
                // has returned and has to be waited for.
                QTRY_VERIFY_WITH_TIMEOUT(r->closed, 10000);
                QVERIFY(r->closed_elsewhere);  // never in the GUI thread
            } else {
                QVERIFY(!r->closed);
            }
        }
        // tiles, monitor choice and target label follow
        QCOMPARE(static_cast<int>(w().tiles.size()), n);
        for (int k = 0; k < n; ++k) {
            QCOMPARE(w().tiles[k]->idx, k);
            // Rounding matters: a product such as 0.29 * 100 comes out just below 29 in binary,
            // and a bare cast would make it 28.
            QCOMPARE(w().tiles[k]->vol->value(), static_cast<int>(std::lround(volumes[k] * 100)));
            // An element of vector<bool> is a proxy object; the conversion gives QCOMPARE two
            // values of the same type.
            QCOMPARE(w().tiles[k]->mute->isChecked(), bool(mutes[k]));
            QCOMPARE(w().tiles[k]->air->isChecked(), air.count(k) > 0);
        }
        QCOMPARE(w().mon->count(), n + 2);
        // The choice box stores the text "all" for monitoring everything, but a plain number for
        // the other targets.
        const QVariant shown =
            new_monitor == Engine::MONITOR_ALL ? QVariant(QString("all")) : QVariant(new_monitor);
        QCOMPARE(w().mon->currentData(), shown);
        QCOMPARE(w().all_btn->isChecked(), air.empty());
        // No marks means that _targets returns all n speakers, not an empty set.
        QCOMPARE(w()._targets().size(), air.empty() ? std::size_t(n) : air.size());
    }

    // A live talk running while the list changes keeps going to the same speakers at their
    // new places; removed ones drop out. `marked` are the marks when it started (empty: all).
    void liveTalkFollowsItsSpeakers_data() {
        QTest::addColumn<std::set<int>>("marked");
        QTest::addColumn<SpeakerMapping>("mapping");
        QTest::addColumn<std::set<int>>("live");
        QTest::newRow("second removed")
            << std::set<int>{2, 4} << SpeakerMapping{0, 2, 3, 4} << std::set<int>{1, 3};
        QTest::newRow("reordered, a new one in the middle")
            << std::set<int>{0, 3} << SpeakerMapping{3, none, 0} << std::set<int>{0, 2};
        // Old 1 is dropped and old 2 slides into its place, so the 1 expected here is the former
        // speaker 2.
        QTest::newRow("a marked one removed")
            << std::set<int>{1, 2} << SpeakerMapping{0, 2, 3, 4} << std::set<int>{1};
        // A talk whose speakers are all gone keeps an empty set; it must not widen to everybody,
        // although empty marks at the start mean all.
        QTest::newRow("every marked one removed")
            << std::set<int>{1} << SpeakerMapping{0, 2, 3, 4} << std::set<int>{};
        // A talk to all takes in the added speakers 5 and 6, while in the reordered row above the
        // new speaker at place 1 stays out of a talk to chosen ones.
        QTest::newRow("to all, two added")
            << std::set<int>{} << SpeakerMapping{0, 1, 2, 3, 4, none, none}
            << std::set<int>{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("to all, first removed")
            << std::set<int>{} << SpeakerMapping{1, 2, 3, 4} << std::set<int>{0, 1, 2, 3};
    }
    void liveTalkFollowsItsSpeakers() {
        QFETCH(std::set<int>, marked);
        QFETCH(SpeakerMapping, mapping);
        QFETCH(std::set<int>, live);
        env = std::make_unique<WindowEnv>(quiet_settings(5));
        for (int i : marked) w().tiles[i]->air->click();
        w().live_btn->click();
        QVERIFY(e().live());
        const void* talk = nullptr;
        {
            // The engine's announcement is shared with other code, so it is read under the lock.
            // The inner scope frees the lock before the list is changed. The raw pointer serves
            // only for comparing identity later.
            std::lock_guard g(e().lock);
            talk = e().ann.get();
        }

        w()._apply_speaker_list(mapping);

        std::lock_guard g(e().lock);
        QVERIFY(e().ann.get() == talk);  // the same talk goes on
        QCOMPARE(e().ann->kind, std::string("live"));
        QVERIFY(e().ann->held);
        QCOMPARE(e().ann->targets, live);
    }

    // A file announcement on the air while the list changes follows its speakers the same way.
    void fileAnnouncementFollowsItsSpeakers() {
        env = std::make_unique<WindowEnv>(quiet_settings(5));
        const std::string wav =
            (vemra::test::sound_home().env.root() / "carry_announcement.wav").string();
        // Twenty seconds of tone, so that the announcement is still on the air when the list has
        // been changed and checked.
        const std::string make = "ffmpeg -v error -y -f lavfi -i sine=frequency=600:duration=20 "
                                 "-ar 48000 -ac 1 '" + wav + "'";
        // A missing ffmpeg also gives a non-zero status and ends the test here.
        QCOMPARE(std::system(make.c_str()), 0);
        e().play_announcement(wav, {1, 3}, false);
        const void* announcement = nullptr;
        {
            std::lock_guard g(e().lock);
            QVERIFY(e().ann && e().ann->kind == "file");
            announcement = e().ann.get();
        }

        w()._apply_speaker_list(SpeakerMapping{3, 0, 2});  // speaker 4 first, speaker 2 gone

        std::lock_guard g(e().lock);
        QVERIFY(e().ann.get() == announcement);
        // Of the old targets 1 and 3, speaker 1 is not in the mapping and speaker 3 is now at
        // place 0.
        QCOMPARE(e().ann->targets, (std::set<int>{0}));
    }

    // Compares the tile pointers and the sink list itself, not just their values, so a rebuild
    // that ended in equal state would still be noticed.
    void unchangedListTouchesNothing() {
        prepare(3);
        const auto tiles = w().tiles;
        const auto sinks = e().sinks.get();
        const int mon_index = w().mon->currentIndex();
        // A marker text: if the label were refreshed, it would be overwritten.
        w().air_lbl->setText("как было");
        w()._apply_speaker_list({0, 1, 2, 3, 4});
        QVERIFY(w().tiles == tiles);
        QCOMPARE(e().sinks.get(), sinks);
        QCOMPARE(e().monitor_target.load(), 3);
        QCOMPARE(w().mon->currentIndex(), mon_index);
        QCOMPARE(w().air, (std::set<int>{2, 4}));
        QCOMPARE(w().air_lbl->text(), QString("как было"));
        for (const auto& r : rec) QVERIFY(!r->closed);
    }

    void removedSpeakersSinkSendsItsCloseRequest() {
        FakeSpeaker fake("127.0.6.11");
        fake.start();
        auto s = quiet_settings(3);
        s["speakers"][1]["ip"] = "127.0.6.11";
        s["speakers"][1]["password"] = "secret";
        env = std::make_unique<WindowEnv>(s);
        // The raw pointer is used only before the edit; after it the engine's list no longer holds
        // this sink.
        auto* sink = dynamic_cast<vemra::speakers::HikSink*>((*e().sinks.get())[1].get());
        QVERIFY(sink);
        QTRY_VERIFY_WITH_TIMEOUT(sink->connected(), 15000);
        // Set-up requests are already in the log, so only lines from this count onwards are looked
        // at.
        const std::size_t mark = fake.request_lines().size();
        w()._apply_speaker_list({0, 2});
        QCOMPARE(sink_ids(), (std::vector<int>{-1, -1}));
        const std::string close = "PUT " + std::string(FakeSpeaker::CHANNEL) + "/close";
        auto since = [&] {
            auto lines = fake.request_lines();
            return std::vector<std::string>(lines.begin() + static_cast<long>(mark), lines.end());
        };
        QTRY_VERIFY_WITH_TIMEOUT(!since().empty() && since().back() == close, 15000);
        // Leaves time for a reconnect to show up in the log, if there were one.
        QTest::qWait(300);
        QCOMPARE(since().back(), close);  // and no new session after it
        // The window has to go before fake, a local that is destroyed when this function returns,
        // while cleanup runs only after that.
        env.reset();
    }
};

QTEST_MAIN(CarryOver)
#include "speakers_carry_qtest.moc"
