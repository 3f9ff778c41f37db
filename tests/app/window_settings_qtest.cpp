// The settings-dialog hand-off, run over a scripted dialog with the settings dialog's
// interface: skin preview and revert, what an accepted dialog hands to the engine, the
// speakers and the settings file, and what a cancelled one leaves alone; and the real dialog's
// word on passwords that the window's load could not open.
#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <filesystem>
#include <functional>

#include "app/window_settings.hpp"
#include "dialogs/settings_dialog.hpp"
#include "platform/user_protect.hpp"
#include "skins/palette.hpp"
#include "tests/app/window_fixture.hpp"

using namespace vemra;

// Runs the window's settings hand-off with a dialog whose outcome a lambda decides, so a test can
// preview skins, edit the settings and accept or cancel without a user. Each test writes a
// settings file, opens the window, puts a lambda in the static script and calls _settings_run,
// which ends up in exec() and so in that lambda. The checks then compare the global palette, the
// engine, the tiles and the bytes on disk with what the lambda did. The test of password notes
// opens the real dialog through _settings() instead and reads it from a timer.
class ScriptedDialog : public QDialog {
    Q_OBJECT
  public:
    ScriptedDialog(config::Json& settings, QWidget* parent) : QDialog(parent), s(settings) {}
    // With no script set the dialog counts as cancelled, so it never blocks in an event loop.
    int exec() override { return script ? script(*this) : QDialog::Rejected; }

    // A reference, not a copy: what a script writes here lands in the object the caller passed in,
    // which must outlive the dialog.
    config::Json& s;
    // One entry for each speaker in the edited list: its index in the old list, or nullopt for a
    // new one. {0, 1, nullopt} keeps two speakers and adds a third.
    std::vector<std::optional<int>> mapping;
    // Static because _settings_run creates the dialog itself, so a test has no instance on which
    // to set the script beforehand.
    static inline std::function<int(ScriptedDialog&)> script;

  signals:
    void skin_preview(const QString& key);
};

class WindowSettings : public QObject {
    Q_OBJECT
    test::WindowEnv env;

    static config::Json two() {
        return test::settings_with({{"127.0.67.1", ""}, {"127.0.67.2", ""}});
    }
    // QIcon gives a new cache key when its contents are replaced, so an unchanged key means that
    // the button's icon was not set anew.
    static qint64 icon_key(const app::MainWindow& w) {
        return w.transport[0].first->icon().cacheKey();
    }

  private slots:
    // Qt Test runs this after each test function and data row, failed ones too. The script holds
    // references to locals of the finished test, and the palette is global, so neither may reach
    // the next test.
    void cleanup() {
        ScriptedDialog::script = nullptr;
        skins::use("classic");
    }

    void cancel_takes_the_preview_back() {
        env.write(two());
        auto w = test::open_window();
        const std::string before = env.settings_bytes();
        QString during;
        ScriptedDialog::script = [&](ScriptedDialog& d) {
            emit d.skin_preview(QStringLiteral("graphite"));
            // Read while the dialog is still running; afterwards the preview is already taken back
            // and could not be told from one that never happened.
            during = skins::T.qtext("key");
            return int(QDialog::Rejected);
        };
        w->_settings_run<ScriptedDialog>();
        QCOMPARE(during, QStringLiteral("graphite"));
        QCOMPARE(skins::T.qtext("key"), QStringLiteral("classic"));
        QCOMPARE(w->body_lay->spacing(), 0);
        QCOMPARE(w->s["skin"], config::Json("classic"));
        QCOMPARE(env.settings_bytes(), before);
    }

    void cancel_back_on_the_first_skin_calls_no_switch() {
        env.write(two());
        auto w = test::open_window();
        qint64 last_icon = 0;
        ScriptedDialog::script = [&](ScriptedDialog& d) {
            emit d.skin_preview(QStringLiteral("light"));
            emit d.skin_preview(QStringLiteral("classic"));
            // Taken after the second preview has put classic back, so a further switch on cancel
            // would show as a different key.
            last_icon = icon_key(*w);
            return int(QDialog::Rejected);
        };
        w->_settings_run<ScriptedDialog>();
        QCOMPARE(skins::T.qtext("key"), QStringLiteral("classic"));
        QCOMPARE(icon_key(*w), last_icon);  // no further switch after the dialog
    }

    void accepted_values_reach_the_running_system() {
        env.write(two());
        auto w = test::open_window();
        ScriptedDialog::script = [&](ScriptedDialog& d) {
            emit d.skin_preview(QStringLiteral("light"));
            d.s["duck_percent"] = 100;
            d.s["mic_gain"] = 2.0;
            d.s["live_duck"] = "off";
            d.s["skin"] = "light";
            // Both speakers stay where they were.
            d.mapping = {0, 1};
            return int(QDialog::Accepted);
        };
        w->_settings_run<ScriptedDialog>();
        // The percentage becomes a factor: 100 gives 1.0, while mic_gain below is handed on as it
        // is.
        QCOMPARE(w->engine->duck_level.load(), 1.0);
        QCOMPARE(w->engine->mic_gain.load(), 2.0);
        QCOMPARE(*w->engine->live_duck.get(), std::string("off"));
        QCOMPARE(skins::T.qtext("key"), QStringLiteral("light"));
        const config::Json saved = env.saved();
        QCOMPARE(saved["skin"], config::Json("light"));
        QCOMPARE(saved["duck_percent"], config::Json(100));
        QCOMPARE(saved["live_duck"], config::Json("off"));
    }

    void accepted_speaker_list_is_taken_over() {
        env.write(two());
        auto w = test::open_window();
        ScriptedDialog::script = [&](ScriptedDialog& d) {
            // A copy of the list, so the edits reach the dialog's settings only when it is
            // assigned back below.
            config::Json list = d.s["speakers"];
            config::Json added = config::new_speaker(2, list[1]);
            added["ip"] = "127.0.67.3";
            list.push_back(added);
            list[0]["enabled"] = false;
            d.s["speakers"] = list;
            d.s["duck_percent"] = 0;
            d.mapping = {0, 1, std::nullopt};
            return int(QDialog::Accepted);
        };
        w->_settings_run<ScriptedDialog>();
        QCOMPARE(w->engine->duck_level.load(), 0.0);
        // The watcher asks for the new addresses at its next sweep.
        QCOMPARE(*w->_watch_ips->get(), (std::vector<std::string>{"127.0.67.2", "127.0.67.3"}));
        QCOMPARE(w->engine->n.load(), 3);
        QCOMPARE(int(w->tiles.size()), 3);
        const config::Json saved = env.saved();
        QCOMPARE(saved["speakers"].size(), std::size_t(3));
        QCOMPARE(saved["spk_volume"].size(), std::size_t(3));
    }

    void on_the_air_the_devices_stay_as_they_are() {
        env.write(two());
        auto w = test::open_window();
        w->engine->start_live({0});
        // The announcement starts asynchronously, so the dialog is opened only once the engine
        // reports a state.
        QTRY_VERIFY_WITH_TIMEOUT(w->engine->ann_state().has_value(), 5000);
        const std::string before = env.settings_bytes();
        // A marker that opening the devices would overwrite, as the last test of this class shows.
        w->status->setText(QStringLiteral("метка"));
        bool ran = false;
        ScriptedDialog::script = [&](ScriptedDialog&) {
            ran = true;
            return int(QDialog::Rejected);
        };
        w->_settings_run<ScriptedDialog>();
        // Without this the test would also pass if the dialog had never been run on the air.
        QVERIFY(ran);
        QCOMPARE(w->status->text(), QStringLiteral("метка"));  // devices not reopened
        QCOMPARE(env.settings_bytes(), before);
        QVERIFY(w->engine->live());
        w->engine->stop_live();
    }

    // The real settings dialog opened from the window started on a refused key file tells why
    // its password fields are empty, naming the file; with the key mended it says nothing.
    void the_dialog_says_why_passwords_are_empty_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("key readable by others") << true;
        QTest::newRow("good key") << false;
    }
    void the_dialog_says_why_passwords_are_empty() {
        QFETCH(bool, refused);
        env.write(test::settings_with({{"127.0.67.1", "секрет"}, {"127.0.67.2", "пароль"}}));
        const std::filesystem::path key = platform::default_key_dir() / "user.key";
        QVERIFY(std::filesystem::exists(key));
        // Must come before the window opens, since the stored passwords are read during its start.
        if (refused) QCOMPARE(::chmod(key.c_str(), 0644), 0);
        auto w = test::open_window();
        struct Seen {
            bool open = false, shown = false;
            QString note, password;
        } seen;
        // _settings() blocks until the dialog closes, so the dialog can only be inspected from a
        // timer that fires in its event loop.
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dlg = qobject_cast<dialogs::SettingsDialog*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible()) return;
            // Stopped before the dialog is rejected, so its fields are read just once.
            poll.stop();
            seen.open = true;
            seen.shown = dlg->pw_note->isVisible();
            seen.note = dlg->pw_note->text();
            seen.password = dlg->rows[0].password->text();
            dlg->reject();
        });
        poll.start();
        QTimer::singleShot(60000, [] {  // a dialog that never came up must not hang the test
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        });
        w->_settings();
        // mended before any check, so a failed row leaves the next one a good key
        if (refused) QCOMPARE(::chmod(key.c_str(), 0600), 0);
        // Checked first: shown is false by default, so in the good key row a dialog that never
        // opened would pass the next check.
        QVERIFY(seen.open);
        QCOMPARE(seen.shown, refused);
        if (refused) {
            QVERIFY2(seen.note.contains(QString::fromStdString(key.string())),
                     qPrintable(seen.note));
            QVERIFY2(seen.note.contains(QStringLiteral("chmod 600")), qPrintable(seen.note));
            QCOMPARE(seen.password, QString());
        } else {
            QCOMPARE(seen.password, QStringLiteral("секрет"));
        }
    }

    void nothing_on_the_air_reopens_the_devices_after_cancel() {
        env.write(two());
        auto w = test::open_window();
        w->status->setText(QStringLiteral("метка"));
        // Cancelled without any change, so only the reopening of the devices can replace the
        // marker.
        ScriptedDialog::script = [&](ScriptedDialog&) { return int(QDialog::Rejected); };
        w->_settings_run<ScriptedDialog>();
        // Opening the devices writes the status line: their failures, or nothing.
        QVERIFY(w->status->text() != QStringLiteral("метка"));
    }
};

QTEST_MAIN(WindowSettings)
#include "window_settings_qtest.moc"
