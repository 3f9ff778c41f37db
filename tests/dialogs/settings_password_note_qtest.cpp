// The settings dialog says under the speaker table why password fields are empty: the stored
// passwords that the load could not open, the refused key file by name and what to do, as
// plain text; nothing while every password opened or every waiting one was entered again.
#include <sys/stat.h>

#include <QtTest>
#include <filesystem>

#include "config/protect.hpp"
#include "config/store.hpp"
#include "platform/user_protect.hpp"
#include "tests/dialogs/settings_fixture.hpp"

using vemra::config::Json;
using vemra::dialogs::SettingsDialog;
using namespace vemra::test;
namespace fs = std::filesystem;

class SettingsPasswordNoteTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DialogEnv> env_;

  private slots:
    void init() { env_ = std::make_unique<DialogEnv>(); }
    void cleanup() {
        flush_deletes();
        env_.reset();
    }

    // Each row spoils the key of three passwords just saved; `says` are parts of the note (the
    // key file's path stands for "%k"), empty for no note at all.
    void the_note_explains_the_empty_fields_data() {
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<int>("entered");  // passwords typed in again before the dialog opens
        QTest::addColumn<QStringList>("says");
        QTest::newRow("good key") << "" << 0 << QStringList{};
        QTest::newRow("key readable by others")
            << "chmod 644" << 0
            << QStringList{"Поля паролей пусты", "файл ключа %k доступен другим", "chmod 600 %k",
                           "остаётся прежний"};
        QTest::newRow("key missing")
            << "remove" << 0 << QStringList{"нет файла ключа %k", "введите пароли заново"};
        QTest::newRow("key of another user")
            << "new key" << 0 << QStringList{"колонок (3) не открываются"};
        QTest::newRow("one of them entered again")
            << "new key" << 1 << QStringList{"колонок (2) не открываются"};
        QTest::newRow("all entered again") << "chmod 644" << 3 << QStringList{};
    }
    void the_note_explains_the_empty_fields() {
        QFETCH(QString, spoil);
        QFETCH(int, entered);
        QFETCH(QStringList, says);
        vemra::config::save(settings_with(3));
        const fs::path key = vemra::platform::default_key_dir() / "user.key";
        QVERIFY(fs::exists(key));
        if (spoil == "chmod 644") {
            QCOMPARE(::chmod(key.c_str(), 0644), 0);
        } else if (spoil == "remove") {
            fs::remove(key);
        } else if (spoil == "new key") {
            fs::remove(key);
            QVERIFY(!vemra::config::protect("makes another key").empty());
        }
        Json s = load_quietly();
        for (int i = 0; i < entered; ++i) s["speakers"][i]["password"] = "новый";

        SettingsDialog d(s);
        d.set_password_trouble(vemra::config::last_password_trouble());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        if (says.isEmpty()) {
            QVERIFY2(!d.pw_note->isVisible(), qPrintable(d.pw_note->text()));
            return;
        }
        QVERIFY(d.pw_note->isVisible());
        QCOMPARE(d.pw_note->textFormat(), Qt::PlainText);
        QVERIFY(d.pw_note->height() > 0);
        QVERIFY(d.rect().contains(d.pw_note->mapTo(&d, d.pw_note->rect().bottomRight())));
        const QString note = d.pw_note->text();
        for (QString part : says) {
            part.replace(QStringLiteral("%k"), QString::fromStdString(key.string()));
            QVERIFY2(note.contains(part), qPrintable(note));
        }
        // Once the key file is mended, a new load brings the passwords and the note goes.
        if (spoil == "chmod 644") {
            QCOMPARE(::chmod(key.c_str(), 0600), 0);
            Json again = load_quietly();
            SettingsDialog mended(again);
            mended.set_password_trouble(vemra::config::last_password_trouble());
            QVERIFY(mended.pw_note->isHidden());
            QCOMPARE(mended.rows[0].password->text(), QStringLiteral("pw0"));
        }
    }
};

QTEST_MAIN(SettingsPasswordNoteTest)
#include "settings_password_note_qtest.moc"
