// The real window started on stored speaker passwords that do not open: the status line names
// the refused key file (or folder) and what to do, in Russian, and keeps it past the start;
// with a good key it says nothing of the kind.
#include <sys/stat.h>
#include <unistd.h>

#include <QtTest>
#include <filesystem>
#include <fstream>

#include "config/protect.hpp"
#include "platform/user_protect.hpp"
#include "tests/app/window_fixture.hpp"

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
    void refused_key_is_told_in_the_status_line_data() {
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("says");
        QTest::newRow("good key") << ""
                                  << ""
                                  << "";
        QTest::newRow("readable by others") << "chmod 644"
                                            << "file"
                                            << "доступен другим пользователям";
        QTest::newRow("readable by the group") << "chmod 640"
                                               << "file"
                                               << "chmod 600";
        QTest::newRow("missing") << "remove"
                                 << "file"
                                 << "введите пароли заново";
        QTest::newRow("a link") << "link"
                                << "file"
                                << "ссылка";
        QTest::newRow("a folder in its place") << "folder"
                                               << "file"
                                               << "не файл";
        QTest::newRow("wrong size") << "truncate"
                                    << "file"
                                    << "повреждён";
        QTest::newRow("another owner") << "chown"
                                       << "file"
                                       << "другому пользователю";
        QTest::newRow("unreadable") << "chmod 200"
                                    << "file"
                                    << "не читается";
        QTest::newRow("key folder is a file") << "folder is a file"
                                              << "folder"
                                              << "папка ключа";
        QTest::newRow("another user's key") << "new key"
                                            << ""
                                            << "(2) не открываются";
    }
    void refused_key_is_told_in_the_status_line() {
        QFETCH(QString, spoil);
        QFETCH(QString, named);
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
        const QString path = QString::fromStdString((named == "folder" ? dir : key).string());
        if (spoil.isEmpty()) {
            QVERIFY2(!line.contains(QStringLiteral("Пароли")), qPrintable(line));
            QVERIFY2(!line.contains(path), qPrintable(line));
        } else if (named.isEmpty()) {
            QVERIFY2(line.startsWith(QStringLiteral("Пароли колонок")), qPrintable(line));
            QVERIFY2(line.contains(says), qPrintable(line));
        } else {
            QVERIFY2(line.startsWith(kHead), qPrintable(line));
            QVERIFY2(line.contains(path), qPrintable(line));
            QVERIFY2(line.contains(says), qPrintable(line));
        }
        if (spoil == "chmod 644") {
            // The device report of this machine may follow after "; ".
            const QString told = kHead + "файл ключа " + path +
                                 " доступен другим пользователям — выполните chmod 600 " + path;
            QCOMPARE(line.left(told.size()), told);
            QVERIFY(line.size() == told.size() || line.mid(told.size(), 2) == "; ");
        }
        // Too long for the bar: the whole of it in the tooltip.
        if (w->status->shown() != line) QCOMPARE(w->status->toolTip(), line);

        if (fs::is_regular_file(dir)) fs::remove(dir);
        fs::remove_all(dir);
    }

    // A device report at start follows the password line instead of replacing it.
    void the_device_report_follows() {
        fs::remove_all(platform::default_key_dir());
        config::Json s = test::settings_with({{"127.0.65.1", "секрет"}});
        s["mic_device"] = "no-such-recorder";
        env.write(s);
        const fs::path key = platform::default_key_dir() / "user.key";
        QCOMPARE(::chmod(key.c_str(), 0644), 0);
        auto w = test::open_window();
        const QString line = w->status->text();
        QVERIFY2(line.startsWith(kHead), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("; микрофон")), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("no-such-recorder")), qPrintable(line));
        fs::remove_all(platform::default_key_dir());
    }
};

QTEST_MAIN(WindowPasswords)
#include "window_passwords_qtest.moc"
