// Opening the microphone and the monitor output from the settings, and the status line that
// reports which of them failed.
#include <QLabel>
#include <QtTest>

#include "common/text.hpp"
#include "tests/app/speakers_window.hpp"

using vemra::test::AsoundFixture;
using vemra::test::quiet_settings;
using vemra::test::WindowEnv;

// Drives the window through its own settings and reopening call, then compares the engine's
// microphone and monitor streams with the status line. A fresh environment is built before each
// case and destroyed after it, so no case sees devices or text left by another. The accessors
// reach through that environment, so they hold only while a case runs.
class Devices : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowEnv> env;
    vemra::app::MainWindow& w() { return env->w(); }
    vemra::engine::Engine& e() { return *env->w().engine; }
    // Both settings are written before the single apply call, so one pass sees the new pair.
    void devices(const vemra::config::Json& mic, const vemra::config::Json& monitor) {
        w().s["mic_device"] = mic;
        w().s["monitor_device"] = monitor;
        w()._apply_audio_devices();
    }

  private slots:
    void init() { env = std::make_unique<WindowEnv>(quiet_settings(2)); }
    void cleanup() { env.reset(); }

    void bothOpenClearsTheStatus() {
        // Old text gives the last check its meaning: a label left untouched would still hold it.
        w().status->setText("прежнее сообщение");
        devices(AsoundFixture::MIC, AsoundFixture::BLACKHOLE);
        QVERIFY(e().mic.has_stream());
        QVERIFY(e().monitor.is_open());
        QCOMPARE(w().status->text(), QString());
    }

    void onlyTheMonitorFails() {
        devices(AsoundFixture::MIC, "нет вывода");
        QVERIFY(e().mic.has_stream());
        QVERIFY(!e().monitor.is_open());
        QCOMPARE(w().status->text(),
                 QString("вывод на ПК не открылся («нет вывода» не подключено)"));
    }

    void missingMicrophoneNamesIt() {
        devices("Гарнитура", AsoundFixture::BLACKHOLE);
        QVERIFY(!e().mic.has_stream());
        QVERIFY(e().monitor.is_open());  // opened whether or not the microphone did
        QCOMPARE(w().status->text(), QString("микрофон не найден («Гарнитура» не подключено)"));
    }

    void bothFailJoinedMicrophoneFirst() {
        devices("m", "o");
        QCOMPARE(w().status->text(), QString("микрофон не найден («m» не подключено); "
                                             "вывод на ПК не открылся («o» не подключено)"));
        // The 21 characters before the name and its 80 letters pass 90, so the cut falls after the
        // 69th x.
        const std::string long_name(80, 'x');
        devices(long_name, "o");
        const std::string full = "микрофон не найден («" + long_name +
                                 "» не подключено); вывод на ПК не открылся («o» не подключено)";
        // The line: its first 90 characters; the tooltip: all of it.
        QCOMPARE(w().status->text(), QString::fromStdString(vemra::cut_chars(full, 90)));
        // Every character here is one UTF-16 unit, so size() equals the character count.
        QCOMPARE(w().status->text().size(), 90);
        QCOMPARE(w().status->whole(), QString::fromStdString(full));
        QCOMPARE(w().status->toolTip(), QString::fromStdString(full));
        // A short report that follows leaves no tooltip of the long one behind.
        devices("m", "o");
        // This text is 83 characters and fits uncut, so a tooltip may be absent or repeat it.
        QVERIFY(w().status->toolTip().isEmpty() || w().status->toolTip() == w().status->text());
    }

    void reopeningFollowsTheSettings() {
        // Both fail first, so streams found open later come from the second call, which must also
        // clear the failure text.
        devices("нет", "нет");
        QVERIFY(!e().mic.has_stream());
        devices(nullptr, AsoundFixture::SPEAKER);  // none: the system default microphone
        QVERIFY(e().mic.has_stream());
        QVERIFY(e().monitor.is_open());
        QCOMPARE(w().status->text(), QString());
    }
};

QTEST_MAIN(Devices)
#include "speakers_devices_qtest.moc"
