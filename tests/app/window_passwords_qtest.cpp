// The real window started on stored speaker passwords that do not open: the status line shows
// first, in short, what is wrong and what to do, its tooltip names the refused key file (or
// folder) and tells it in full, and so does the settings dialog's note; the line keeps it past
// the start; with a good key it says nothing of the kind.
#include <sys/stat.h>
#include <unistd.h>

#include <QtTest>
#include <filesystem>
#include <fstream>

#include "app/password_notice.hpp"
#include "config/password_words.hpp"
#include "config/protect.hpp"
#include "platform/user_protect.hpp"
#include "tests/app/window_fixture.hpp"
#include "tests/support/skin_rows.hpp"

using namespace vemra;
namespace fs = std::filesystem;

namespace {

const QString kHead = QStringLiteral("Пароли колонок не прочитаны: ");

void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

class WindowPasswords : public QObject {
    Q_OBJECT
    test::WindowEnv env;

  private slots:
    // Each row spoils the key of passwords just saved in its own way; `named` is the path the
    // line must name ("file" the key file, "folder" its folder, "" none) and `says` a part of
    // what it tells the operator to do.
    // Each row spoils the key of passwords just saved in its own way; `named` is the path the
    // line must name ("file" the key file, "folder" its folder, "" none), `brief` what the line
    // shows first and `says` a part of what its tooltip tells the operator to do.
    void refused_key_is_told_in_the_status_line_data() {
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("brief");
        QTest::addColumn<QString>("says");
        QTest::newRow("good key") << ""
                                  << ""
                                  << ""
                                  << "";
        QTest::newRow("readable by others") << "chmod 644"
                                            << "file"
                                            << "Права ключа: chmod 600"
                                            << "доступен другим пользователям";
        QTest::newRow("readable by the group") << "chmod 640"
                                               << "file"
                                               << "Права ключа: chmod 600"
                                               << "chmod 600";
        QTest::newRow("missing") << "remove"
                                 << "file"
                                 << "Нет ключа: введите пароли"
                                 << "введите пароли заново";
        QTest::newRow("a link") << "link"
                                << "file"
                                << "Ключ — ссылка: нужен файл"
                                << "ссылка";
        QTest::newRow("a folder in its place") << "folder"
                                               << "file"
                                               << "Ключ не файл: уберите"
                                               << "не файл";
        QTest::newRow("wrong size") << "truncate"
                                    << "file"
                                    << "Ключ испорчен: удалите"
                                    << "повреждён";
        QTest::newRow("another owner") << "chown"
                                       << "file"
                                       << "Ключ чужой: нужен chown"
                                       << "другому пользователю";
        QTest::newRow("unreadable") << "chmod 200"
                                    << "file"
                                    << "Ключ закрыт: chmod 600"
                                    << "не читается";
        QTest::newRow("key folder is a file") << "folder is a file"
                                              << "folder"
                                              << "Папка ключа: chmod 700"
                                              << "папка ключа";
        QTest::newRow("another user's key") << "new key"
                                            << ""
                                            << "Ключ не тот: пароли заново"
                                            << "(2) не открываются";
    }
    void refused_key_is_told_in_the_status_line() {
        QFETCH(QString, spoil);
        QFETCH(QString, named);
        QFETCH(QString, brief);
        QFETCH(QString, says);
        const bool root = ::geteuid() == 0;
        if (spoil == "chown" && !root) QSKIP("giving a file away needs root");
        if (spoil == "chmod 200" && root) QSKIP("root reads a file whatever its mode");

        const fs::path dir = platform::default_key_dir();
        fs::remove_all(dir);
        env.write(test::settings_with({{"127.0.65.1", "секрет"}, {"127.0.65.2", "пароль"}}));
        const fs::path key = dir / "user.key";
        QVERIFY(fs::exists(key));
        if (spoil == "chmod 644") {
            QCOMPARE(::chmod(key.c_str(), 0644), 0);
        } else if (spoil == "chmod 640") {
            QCOMPARE(::chmod(key.c_str(), 0640), 0);
        } else if (spoil == "chmod 200") {
            QCOMPARE(::chmod(key.c_str(), 0200), 0);
        } else if (spoil == "remove") {
            fs::remove(key);
        } else if (spoil == "link") {
            fs::rename(key, dir / "key.copy");
            fs::create_symlink(dir / "key.copy", key);
        } else if (spoil == "folder") {
            fs::remove(key);
            fs::create_directory(key);
        } else if (spoil == "truncate") {
            fs::resize_file(key, 16);
        } else if (spoil == "chown") {
            QCOMPARE(::chown(key.c_str(), 65534, 65534), 0);
        } else if (spoil == "folder is a file") {
            fs::remove_all(dir);
            write_bytes(dir, "not a folder");
        } else if (spoil == "new key") {
            fs::remove(key);
            QVERIFY(!config::protect("makes another key").empty());
        }

        auto w = test::open_window();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTest::qWait(300);  // the refresh runs: nothing at start writes over the line
        const QString line = w->status->text();
        const QString whole = w->status->whole();
        const QString path = QString::fromStdString((named == "folder" ? dir : key).string());
        const QString fields =
            QString::fromStdString(config::password_words(config::last_password_trouble()).fields);
        if (spoil.isEmpty()) {
            QVERIFY2(!whole.contains(QStringLiteral("Пароли")), qPrintable(whole));
            QVERIFY2(!whole.contains(path), qPrintable(whole));
            QVERIFY(fields.isEmpty());
        } else {
            // Seen at the window's opening width: what is wrong and what to do.
            QVERIFY2(line.startsWith(brief), qPrintable(line));
            QVERIFY2(w->status->shown().startsWith(brief), qPrintable(w->status->shown()));
            // The tooltip tells it all; so does the settings dialog's note.
            QCOMPARE(w->status->toolTip(), whole);
            QVERIFY2(whole.startsWith(named.isEmpty() ? QStringLiteral("Пароли колонок") : kHead),
                     qPrintable(whole));
            QVERIFY2(whole.contains(says), qPrintable(whole));
            QVERIFY2(fields.startsWith(QStringLiteral("Поля паролей пусты")) ||
                         fields.startsWith(QStringLiteral("Пустые поля паролей")),
                     qPrintable(fields));
            QVERIFY2(fields.contains(says), qPrintable(fields));
            // Only a key that is still there, once mended, opens the stored passwords again.
            const bool comes_back =
                spoil.startsWith("chmod") || spoil == "link" || spoil == "chown";
            QCOMPARE(fields.contains(QStringLiteral("пароли вернутся")), comes_back);
            if (!named.isEmpty()) {
                QVERIFY2(whole.contains(path), qPrintable(whole));
                QVERIFY2(fields.contains(path), qPrintable(fields));
            }
        }
        if (spoil == "chmod 644") {
            // The device report of this machine may follow after "; ".
            const QString told = kHead + "файл ключа " + path +
                                 " доступен другим пользователям — выполните chmod 600 " + path;
            QCOMPARE(whole.left(told.size()), told);
            QVERIFY(whole.size() == told.size() || whole.mid(told.size(), 2) == "; ");
        }
        // What the line does not show is in the tooltip.
        if (w->status->shown() != whole) QCOMPARE(w->status->toolTip(), whole);

        if (fs::is_regular_file(dir)) fs::remove(dir);
        fs::remove_all(dir);
    }

    // A device report at start follows the password line instead of replacing it; the
    // tooltip holds both whole.
    void the_device_report_follows() {
        fs::remove_all(platform::default_key_dir());
        config::Json s = test::settings_with({{"127.0.65.1", "секрет"}});
        const std::string name = "no-such-recorder-" + std::string(80, 'r');
        s["mic_device"] = name;
        s["monitor_device"] = "no-such-output";
        env.write(s);
        const fs::path key = platform::default_key_dir() / "user.key";
        QCOMPARE(::chmod(key.c_str(), 0644), 0);
        auto w = test::open_window();
        const QString line = w->status->text();
        const QString whole = w->status->whole();
        QVERIFY2(line.startsWith(QStringLiteral("Права ключа: chmod 600; микрофон")),
                 qPrintable(line));
        QVERIFY2(whole.startsWith(kHead), qPrintable(whole));
        const QString report = QStringLiteral("; микрофон не найден («") +
                               QString::fromStdString(name) +
                               "» не подключено); вывод на ПК не открылся («no-such-output» "
                               "не подключено)";
        QVERIFY2(whole.endsWith(report), qPrintable(whole));
        QCOMPARE(w->status->toolTip(), whole);
        fs::remove_all(platform::default_key_dir());
    }

    // Every short word is seen whole in the status line at the window's opening width in every
    // skin, also with a device report after it.
    void briefs_fit_the_line_data() { test::skin_rows(); }
    void briefs_fit_the_line() {
        QFETCH(QString, skin);
        config::Json s = test::settings_with({{"127.0.65.3", ""}});
        s["skin"] = skin.toStdString();
        env.write(s);
        auto w = test::open_window();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        using platform::KeyFault;
        const config::PasswordTrouble troubles[] = {
            {KeyFault::missing, "/home/someone/k", 0},
            {KeyFault::readable_by_others, "/home/someone/k", 0},
            {KeyFault::other_owner, "/home/someone/k", 0},
            {KeyFault::link, "/home/someone/k", 0},
            {KeyFault::not_a_file, "/home/someone/k", 0},
            {KeyFault::wrong_size, "/home/someone/k", 0},
            {KeyFault::unreadable, "/home/someone/k", 0},
            {KeyFault::folder, "/home/someone/k", 0},
            {KeyFault::other, "/home/someone/k", 0},
            {KeyFault::none, {}, 100}};
        for (const config::PasswordTrouble& t : troubles) {
            // Alone, and followed by a device report that the bar cuts.
            for (const QString& report : {QString(), QStringLiteral("микрофон не найден (нет)")}) {
                w->status->setText(report);
                app::put_password_notice(*w->status, t);
                const QString brief = QString::fromStdString(config::password_words(t).brief);
                QVERIFY(!brief.isEmpty());
                QVERIFY2(w->status->shown().startsWith(brief), qPrintable(w->status->shown()));
                QVERIFY(!w->status->toolTip().isEmpty());  // the path is only there
                QVERIFY2(w->status->whole().endsWith(report), qPrintable(w->status->whole()));
                if (!t.path.empty())
                    QVERIFY2(w->status->toolTip().contains(QStringLiteral("/home/someone/k")),
                             qPrintable(w->status->toolTip()));
            }
        }
        w->status->clear();
        app::put_password_notice(*w->status, {KeyFault::none, {}, 0});
        QCOMPARE(w->status->text(), QString());
    }
};

QTEST_MAIN(WindowPasswords)
#include "window_passwords_qtest.moc"
