// The device choices over real PortAudio devices: ALSA PCMs of a test .asoundrc in the
// temporary HOME fill the microphone and monitor combos, and the save keeps the chosen names.
#include <QComboBox>
#include <QtTest>

#include "engine/devices.hpp"
#include "tests/dialogs/settings_fixture.hpp"
#include "tests/support/asound_fixture.hpp"

using vemra::config::Json;
using vemra::dialogs::SettingsDialog;
using vemra::test::AsoundFixture;
using namespace vemra::test;

namespace {

// Compares the dialog's device combos with what the engine lists at that moment, then follows
// chosen names through _save into the record. The order matters: the environment comes first, the
// ALSA configuration is written into it, refresh_devices rescans, and only then is a dialog built,
// since its combos are filled from that scan. The small helpers turn a combo and the engine's list
// into string lists, so that order and duplicates are compared as well.
QStringList entries(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

// Asks the engine instead of naming the devices, since the machine may offer more than the fixture
// defines. The default entry is always first.
QStringList expected(const std::string& kind) {
    QStringList out{QStringLiteral("По умолчанию")};
    for (const std::string& n : vemra::engine::list_devices(kind)) out << QString::fromStdString(n);
    return out;
}

}  // namespace

class SettingsDevicesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DialogEnv> env_;
    // Built on env_'s environment, so it is created after env_ and released before it.
    std::unique_ptr<AsoundFixture> asound_;

  private slots:
    void init() {
        env_ = std::make_unique<DialogEnv>();
        asound_ = std::make_unique<AsoundFixture>(env_->env);
        // Makes the engine read the configuration just written; a list from an earlier scan would
        // lack the fixture's devices.
        vemra::engine::refresh_devices();
        QVERIFY(vemra::engine::sound_library_available());
    }
    void cleanup() {
        asound_.reset();
        env_.reset();
    }

    void combos_list_the_devices_of_each_kind() {
        Json s = settings_with(1);
        SettingsDialog d(s);
        QCOMPARE(entries(d.mic), expected("input"));
        QCOMPARE(entries(d.mon), expected("output"));
        QVERIFY(entries(d.mic).contains(AsoundFixture::MIC));
        QVERIFY(!entries(d.mic).contains(AsoundFixture::BLACKHOLE));  // playback only
        QVERIFY(entries(d.mon).contains(AsoundFixture::BLACKHOLE));
        for (QComboBox* c : {d.mic, d.mon}) {
            QCOMPARE(c->currentIndex(), 0);
            for (int i = 1; i < c->count(); ++i)
                QCOMPARE(c->itemData(i).toString(), c->itemText(i));
        }
    }

    void stored_devices_select_their_entries_and_survive_the_save() {
        Json s = settings_with(1);
        s["mic_device"] = AsoundFixture::MIC;
        // This name is in no configuration, so the monitor combo gets one extra entry at its end,
        // while the microphone is found and its list stays as scanned.
        s["monitor_device"] = "vemra_unplugged";
        SettingsDialog d(s);
        QCOMPARE(d.mic->currentText(), QString::fromLatin1(AsoundFixture::MIC));
        QCOMPARE(entries(d.mic), expected("input"));  // present: no extra entry
        QCOMPARE(entries(d.mon), expected("output") << "vemra_unplugged (не подключено)");
        QCOMPARE(d.mon->currentIndex(), d.mon->count() - 1);
        d._save();
        QCOMPARE(s["mic_device"], Json(AsoundFixture::MIC));
        // The save writes the item's data, so the "not connected" suffix of the shown text does
        // not end up in the record.
        QCOMPARE(s["monitor_device"], Json("vemra_unplugged"));
    }

    void a_chosen_device_and_the_default_are_saved() {
        Json s = settings_with(1);
        s["mic_device"] = AsoundFixture::MIC;
        SettingsDialog d(s);
        d.mic->setCurrentIndex(0);
        d.mon->setCurrentIndex(d.mon->findText(AsoundFixture::BLACKHOLE));
        d._save();
        // Choosing the default overwrites the stored name with null.
        QVERIFY(s["mic_device"].is_null());
        QCOMPARE(s["monitor_device"], Json(AsoundFixture::BLACKHOLE));
    }

    void a_device_added_after_the_rescan_is_offered() {
        // Only a playback side is defined, so the device belongs to the outputs. The rescan must
        // precede the dialog, or the name would be shown as not connected.
        asound_->append("pcm.vemra_late {\n  type asym\n  playback.pcm { type null }\n}");
        vemra::engine::refresh_devices();
        Json s = settings_with(1);
        s["monitor_device"] = "vemra_late";
        SettingsDialog d(s);
        QCOMPARE(d.mon->currentText(), QStringLiteral("vemra_late"));
        QVERIFY(d.mon->findText(QStringLiteral("vemra_late (не подключено)")) < 0);
    }
};

QTEST_MAIN(SettingsDevicesTest)
#include "settings_devices_qtest.moc"
