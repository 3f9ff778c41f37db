// The keyboard of both shown dialogs, as desktop dialogs have it: Return in a text field of the
// settings dialog runs no login test, saves nothing and closes nothing (the fake speaker of
// row 1 sees no request); a button reached by Tab is clicked by Return and by Space, in both
// dialogs alike.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "dialogs/directory_dialog.hpp"
#include "tests/dialogs/directory_search_script.hpp"
#include "tests/dialogs/settings_fixture.hpp"
#include "tests/peers/fake_speaker.hpp"

using vemra::config::Json;
using vemra::dialogs::RadioCatalog;
using vemra::dialogs::SettingsDialog;
using vemra::radio::_station;
using vemra::radio::Station;
using namespace vemra::test;

namespace {

const char* const kModelInfo =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceInfo version=\"2.0\">"
    "<deviceName>Speaker</deviceName><model>FAKE-1</model></DeviceInfo>\n";

// Moves the focus with Tab, as the operator does, until it is on the button with `text` (the
// `nth` one of that text in tab order); nullptr when Tab never gets there.
QPushButton* tab_to(QWidget* dlg, const QString& text, int nth = 0) {
    for (int i = 0; i < 400; ++i) {
        QWidget* f = QApplication::focusWidget();
        if (!f || f->window() != dlg) return nullptr;
        auto* b = qobject_cast<QPushButton*>(f);
        if (b && b->text() == text && nth-- == 0) return b;
        QTest::keyClick(f, Qt::Key_Tab);
    }
    return nullptr;
}

// Return or Space on the focus widget, as the keyboard gives them.
void press(const QString& key) {
    QWidget* f = QApplication::focusWidget();
    QTest::keyClick(f, key == "return" ? Qt::Key_Return : Qt::Key_Space);
}

bool shown_active(QWidget* dlg) {
    dlg->show();
    dlg->activateWindow();
    return QTest::qWaitForWindowActive(dlg);
}

}  // namespace

class DialogKeysTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DialogEnv> env_;
    std::unique_ptr<FakeSpeaker> speaker_;

    // Settings of three speakers, the first one the fake speaker, which knows its password.
    Json three() {
        Json s = settings_with(3, 51);
        speaker_ = std::make_unique<FakeSpeaker>("127.0.7.51", "admin", "pw0");
        speaker_->set_device_info(kModelInfo);
        speaker_->start();
        return s;
    }

  private slots:
    void init() { env_ = std::make_unique<DialogEnv>(); }
    void cleanup() {
        flush_deletes();
        speaker_.reset();
        env_.reset();
    }

    void return_in_a_field_does_nothing_of_the_dialog_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("field");  // 0 name, 1 address, 2 login, 3 password
        const char* const names[] = {"name", "address", "login", "password"};
        for (int row : {0, 2})
            for (int field = 0; field < 4; ++field)
                QTest::addRow("row %d %s", row + 1, names[field]) << row << field;
    }
    void return_in_a_field_does_nothing_of_the_dialog() {
        QFETCH(int, row);
        QFETCH(int, field);
        Json s = three();
        const Json before = s;
        SettingsDialog d(s);
        QVERIFY(shown_active(&d));
        const vemra::dialogs::SpeakerRow& r = d.rows[static_cast<std::size_t>(row)];
        QLineEdit* const edits[] = {r.name, r.ip, r.user, r.password};
        QLineEdit* edit = edits[field];
        edit->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit));
        // A name typed in row 3, as the operator does, then Return; the address typed keeps
        // pointing at the fake speaker.
        edit->end(false);
        QTest::keyClicks(edit, field == 1 ? QStringLiteral("") : QStringLiteral("x"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::qWait(200);

        QVERIFY(speaker_->request_lines(false).empty());
        for (int k = 0; k < 3; ++k) QCOMPARE(cell<QLabel>(d, k + 1, 7)->text(), QString());
        QVERIFY(d.isVisible());
        QVERIFY(d.mapping.empty());
        QCOMPARE(s, before);
        QCOMPARE(d.count_lbl->text(), QStringLiteral("всего: 3"));
        // Nothing waits as a default button for the next Return either.
        for (QPushButton* b : d.findChildren<QPushButton*>()) {
            QVERIFY2(!b->isDefault(), qPrintable(b->text()));
            QVERIFY2(!b->autoDefault(), qPrintable(b->text()));
        }
    }

    // The settings dialog's buttons reached by Tab from the first field.
    void settings_buttons_take_return_and_space_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QString>("key");
        for (const char* key : {"return", "space"}) {
            QTest::addRow("ПРОВЕРИТЬ of row 1, %s", key) << "ПРОВЕРИТЬ" << 0 << key;
            QTest::addRow("ПРОВЕРИТЬ of row 3, %s", key) << "ПРОВЕРИТЬ" << 2 << key;
            QTest::addRow("+ КОЛОНКА, %s", key) << "+ КОЛОНКА" << 0 << key;
            QTest::addRow("СОХРАНИТЬ, %s", key) << "СОХРАНИТЬ" << 0 << key;
            QTest::addRow("ОТМЕНА, %s", key) << "ОТМЕНА" << 0 << key;
        }
    }
    void settings_buttons_take_return_and_space() {
        QFETCH(QString, button);
        QFETCH(int, nth);
        QFETCH(QString, key);
        Json s = three();
        const Json before = s;
        SettingsDialog d(s);
        QVERIFY(shown_active(&d));
        d.rows[0].name->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.rows[0].name));
        QPushButton* b = tab_to(&d, button, nth);
        QVERIFY2(b, "Tab does not reach the button");
        press(key);

        if (button == "ПРОВЕРИТЬ") {
            QLabel* result = cell<QLabel>(d, nth + 1, 7);
            // row 1 is the fake speaker; row 3's address has nobody listening
            if (nth == 0)
                QTRY_COMPARE_WITH_TIMEOUT(result->text(), QStringLiteral("OK FAKE-1"), 10000);
            else
                QTRY_COMPARE_WITH_TIMEOUT(result->text(), QStringLiteral("не отвечает"), 10000);
            QCOMPARE(speaker_->request_lines(false).empty(), nth != 0);
            QVERIFY(d.isVisible());
        } else if (button == "+ КОЛОНКА") {
            QTRY_COMPARE(d.count_lbl->text(), QStringLiteral("всего: 4"));
            QVERIFY(d.isVisible());
        } else if (button == "СОХРАНИТЬ") {
            QTRY_VERIFY(!d.isVisible());
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QCOMPARE(d.mapping.size(), std::size_t(3));
        } else {
            QTRY_VERIFY(!d.isVisible());
            QCOMPARE(d.result(), int(QDialog::Rejected));
            QCOMPARE(s, before);
        }
        if (button != "ПРОВЕРИТЬ") QVERIFY(speaker_->request_lines(false).empty());
    }

    // The directory dialog's buttons reached by Tab from the name field, with a result row
    // current.
    void directory_buttons_take_return_and_space_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("key");
        for (const char* key : {"return", "space"})
            for (const char* button : {"НАЙТИ", "▶ ПОСЛУШАТЬ", "+ В МОИ СТАНЦИИ", "ЗАКРЫТЬ"})
                QTest::addRow("%s, %s", button, key) << button << key;
    }
    void directory_buttons_take_return_and_space() {
        QFETCH(QString, button);
        QFETCH(QString, key);
        SearchScript script(vemra::radio::StationList{
            _station("Jazz FM", "http://a.test/jazz", "jazz", "MP3", 128, "RU", "u-1")});
        std::vector<std::string> calls;
        RadioCatalog dlg(
            nullptr, [&](const Station&) { calls.emplace_back("play"); },
            [&](const Station&) { calls.emplace_back("add"); }, script.fn());
        QVERIFY(shown_active(&dlg));
        QTRY_COMPARE_WITH_TIMEOUT(dlg.list->count(), 1, 10000);
        dlg.list->setCurrentRow(0);
        dlg.text->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg.text));
        QPushButton* b = tab_to(&dlg, button);
        QVERIFY2(b, "Tab does not reach the button");
        press(key);

        if (button == "НАЙТИ") {
            QVERIFY(script.wait_calls(2));
            QTest::qWait(200);
            QCOMPARE(script.calls().size(), std::size_t(2));
        } else if (button == "ЗАКРЫТЬ") {
            QTRY_VERIFY(!dlg.isVisible());
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        } else {
            QCOMPARE(calls, std::vector<std::string>{button == "+ В МОИ СТАНЦИИ" ? "add" : "play"});
        }
        if (button != "ЗАКРЫТЬ") QVERIFY(dlg.isVisible());
        if (button != "НАЙТИ") QCOMPARE(script.calls().size(), std::size_t(1));
    }
};

QTEST_MAIN(DialogKeysTest)
#include "dialog_keys_qtest.moc"
