// Stored passwords that could not be opened at load pass through the settings dialog: a
// speaker whose password was not entered there keeps its stored text at the next save, one
// whose password was entered gets the new one.
#include <QtTest>
#include <filesystem>

#include "config/protect.hpp"
#include "config/store.hpp"
#include "platform/user_protect.hpp"
#include "tests/dialogs/settings_fixture.hpp"

using vemra::config::Json;
using vemra::dialogs::SettingsDialog;
using namespace vemra::test;

namespace {

std::string stored(int speaker) {
    const Json file = Json::parse(read_file(vemra::config::SETTINGS()));
    return file["speakers"][speaker]["password_enc"].get<std::string>();
}

}  // namespace

class SettingsKeptPasswordTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DialogEnv> env_;

  private slots:
    void init() { env_ = std::make_unique<DialogEnv>(); }
    void cleanup() {
        flush_deletes();
        env_.reset();
    }

    void passwords_not_entered_keep_their_stored_text() {
        vemra::config::save(settings_with(3));
        const std::string before[3] = {stored(0), stored(1), stored(2)};
        for (const auto& b : before) QVERIFY(!b.empty());
        // another user's key in place of ours: no stored password opens any more
        std::filesystem::remove(vemra::platform::default_key_dir() / "user.key");
        QVERIFY(!vemra::config::protect("a new key").empty());

        Json s = load_quietly();
        for (int i = 0; i < 3; ++i) QCOMPARE(s["speakers"][i]["password"], Json(""));
        SettingsDialog d(s);
        d.rows[0].name->setText(QStringLiteral("Холл"));
        d.rows[1].password->setText(QStringLiteral("новый"));
        d._add(1);
        d._remove(2);
        d._save();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        vemra::config::save(s);

        QCOMPARE(stored(0), before[0]);
        QVERIFY(stored(1) != before[1]);
        QCOMPARE(stored(2), std::string());  // the added speaker, after one without a password
        const Json again = load_quietly();
        QCOMPARE(again["speakers"][0]["name"], Json("Холл"));
        QCOMPARE(again["speakers"][0]["password"], Json(""));
        QCOMPARE(again["speakers"][1]["password"], Json("новый"));
        QCOMPARE(again["speakers"].size(), std::size_t{3});
    }
};

QTEST_MAIN(SettingsKeptPasswordTest)
#include "settings_kept_password_qtest.moc"
