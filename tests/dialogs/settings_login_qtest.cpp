// The login test of a table row against a fake speaker with real digest authentication: the
// texts of the check, the tones, which fields it reads, and that it stores nothing.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "tests/dialogs/settings_fixture.hpp"
#include "tests/peers/fake_speaker.hpp"

using vemra::config::Json;
using vemra::dialogs::SettingsDialog;
using namespace vemra::test;

namespace {

// Runs the login check of a table row against a FakeSpeaker listening on a loopback address and
// reads the outcome from the row's result label. A test starts its speaker first, fills the row's
// fields, and then clicks the button or calls _test directly; the label can be compared right
// after the call returns. Text and tone are checked together, since the tone tells success ("val")
// from failure ("err") and from waiting ("mono"). The wrong-login text is kept here because
// several tests expect it.
const QString kBadLogin = QStringLiteral("неверный логин/пароль (или вход заблокирован)");

QString tone_of(const QLabel* l) {
    return l->property("tone").toString();
}

}  // namespace

class SettingsLoginTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DialogEnv> env_;

    // Presses the row's "ПРОВЕРИТЬ" and gives back its result label.
    static QLabel* press_test(SettingsDialog& d, int row) {
        // Grid row 0 holds the captions, hence row + 1. The returned label belongs to the table
        // and dies when the table is rebuilt.
        cell<QPushButton>(d, row + 1, 6)->click();
        return cell<QLabel>(d, row + 1, 7);
    }

  private slots:
    void init() { env_ = std::make_unique<DialogEnv>(); }
    void cleanup() { env_.reset(); }

    void results_of_the_check_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");  // 0: normal answers
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tone");
        QTest::newRow("right login") << "127.0.7.31"
                                     << "admin"
                                     << " s e c " << 0 << "OK DS-QAZ1110G1-B"
                                     << "val";
        QTest::newRow("blanks around address and login, empty login is admin")
            << " 127.0.7.32 "
            << "  "
            << " s e c " << 0 << "OK DS-QAZ1110G1-B"
            << "val";
        // The speaker's password is " s e c " with outer blanks. Typed without them it must fail,
        // which shows that the dialog does not add or ignore blanks.
        QTest::newRow("password taken as typed") << "127.0.7.33"
                                                 << "admin"
                                                 << "s e c" << 0 << kBadLogin << "err";
        QTest::newRow("wrong login") << "127.0.7.34"
                                     << "root"
                                     << " s e c " << 0 << kBadLogin << "err";
        QTest::newRow("other status") << "127.0.7.35"
                                      << "admin"
                                      << " s e c " << 503 << "ошибка 503"
                                      << "err";
    }
    void results_of_the_check() {
        QFETCH(QString, ip);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(QString, tone);
        // The speaker needs the clean address to listen on, while the row's field below gets the
        // text with its blanks.
        FakeSpeaker speaker(ip.trimmed().toStdString(), "admin", " s e c ");
        speaker.start();
        // A status of 0 leaves the speaker's normal answers in place; 503 replaces the answer to
        // the device-info request, so the failure is not one of login.
        if (status) speaker.set("GET", FakeSpeaker::DEVICE_INFO, FakeSpeaker::Act::status, status);

        Json s = settings_with(2);
        const Json before = s;
        SettingsDialog d(s);
        // The fields are changed after the dialog is built and without _collect, so the check has
        // to read the widgets and not the working data, which must stay equal to data_before.
        d.rows[1].ip->setText(ip);
        d.rows[1].user->setText(user);
        d.rows[1].password->setText(password);
        d.rows[1].enabled->setChecked(false);  // tested all the same
        const Json data_before = d.data;

        QLabel* result = press_test(d, 1);
        QCOMPARE(result->text(), text);
        QCOMPARE(tone_of(result), tone);
        QCOMPARE(cell<QLabel>(d, 1, 7)->text(), QString());  // other rows untouched
        QCOMPARE(d.data, data_before);
        QCOMPARE(s, before);
        QVERIFY(!speaker.requests().empty());
        // Digest authentication sends a hash computed from the password, so the typed text must
        // not appear in the last request's head.
        const std::string head = speaker.requests().back().head;
        QVERIFY(head.find(password.toStdString()) == std::string::npos || password.isEmpty());
    }

    void a_speaker_that_is_gone_does_not_answer() {
        Json s = settings_with(1, 36);  // nothing listens on 127.0.7.36
        SettingsDialog d(s);
        QLabel* result = press_test(d, 0);
        QCOMPARE(result->text(), QStringLiteral("не отвечает"));
        QCOMPARE(tone_of(result), QStringLiteral("err"));
    }

    void no_address_touches_no_network() {
        FakeSpeaker speaker("127.0.7.37", "admin", "pw0");
        speaker.start();
        Json s = settings_with(1, 37);
        SettingsDialog d(s);
        // The stored address is that of a running speaker, but the field is blank. A check that
        // fell back to the record would connect, and accepted() would no longer be 0.
        d.rows[0].ip->setText(QStringLiteral("   "));
        QLabel* result = press_test(d, 0);
        QCOMPARE(result->text(), QStringLiteral("нет IP-адреса"));
        QCOMPARE(tone_of(result), QStringLiteral("err"));
        QCOMPARE(speaker.accepted(), std::size_t(0));
    }

    void the_label_shows_the_wait_before_the_check() {
        FakeSpeaker speaker("127.0.7.38", "admin", "pw0");
        speaker.start();
        Json s = settings_with(1, 38);
        SettingsDialog d(s);
        QLabel* result = cell<QLabel>(d, 1, 7);
        QStringList seen;
        d._test(d.rows[0].ip, d.rows[0].user, d.rows[0].password, result);
        QCOMPARE(result->text(), QStringLiteral("OK DS-QAZ1110G1-B"));
        QCOMPARE(tone_of(result), QStringLiteral("val"));

        // Events pending at the click see the wait text; then the check's result replaces it.
        speaker.set_password("other");
        // The timer fires only if _test lets events run after it sets the wait text. Without that,
        // `seen` would stay empty and the window would not repaint before the check. The changed
        // password makes the second result differ from the first, so a leftover text cannot pass.
        QTimer::singleShot(0, [&] { seen << result->text() << tone_of(result); });
        d._test(d.rows[0].ip, d.rows[0].user, d.rows[0].password, result);
        QCOMPARE(seen, (QStringList{QStringLiteral("проверяю..."), QStringLiteral("mono")}));
        QCOMPARE(result->text(), kBadLogin);
        QCOMPARE(tone_of(result), QStringLiteral("err"));
    }

    void a_rebuild_clears_the_results() {
        FakeSpeaker speaker("127.0.7.39", "admin", "pw0");
        speaker.start();
        Json s = settings_with(1, 39);
        SettingsDialog d(s);
        QCOMPARE(press_test(d, 0)->text(), QStringLiteral("OK DS-QAZ1110G1-B"));
        d._add(1);
        // Replaced widgets are only scheduled for deletion, so they are destroyed here before the
        // new label is looked up in the grid.
        flush_deletes();
        QCOMPARE(cell<QLabel>(d, 1, 7)->text(), QString());
    }
};

// Provides main with a QApplication, whose event loop machinery the clicks and timers above depend
// on.
QTEST_MAIN(SettingsLoginTest)
#include "settings_login_qtest.moc"
