// Saving and cancelling the settings dialog: the values written into the settings record,
// the new-to-old speaker mapping, the refusal of repeated addresses, and every way to cancel.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include "skins/title_bar.hpp"
#include "tests/dialogs/settings_fixture.hpp"

using vemra::config::Json;
using vemra::dialogs::SettingsDialog;
using namespace vemra::test;
using Mapping = std::vector<std::optional<int>>;

namespace {

// Builds a SettingsDialog over a Json record, edits its widgets and compares the record, result()
// and mapping after a save or a cancel. Each test keeps a copy of the record from before the
// dialog, so a stray write shows up as a difference from that copy. Saves go through the button or
// straight through _save(), and cancels through the widgets a user would touch. mapping is read
// after the dialog has ended: it has one item per saved speaker on success and stays empty
// otherwise. The helper below finds a button by its exact caption, which callers use at once, so a
// changed caption has to be changed here too.
QPushButton* button(QWidget& d, const QString& text) {
    for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Edits every control so that a leak of any of them into the record shows.
void edit_everything(SettingsDialog& d) {
    // Text is typed before _add and _remove on purpose: both rebuild the rows and carry typed text
    // into d.data, so a cancel is tested against collected edits as well as against text still in
    // widgets.
    d.rows[0].name->setText(QStringLiteral("Изменено"));
    d.rows[1].password->setText(QStringLiteral("new"));
    d._add(2);
    d._remove(0);
    d.mic->setCurrentIndex(d.mic->count() - 1);
    d.duck->setValue(77);
    d.gain->setValue(333);
    d.live_duck->setCurrentIndex(2);
    d.skin->setCurrentIndex(0);
}

// Copies of what the message box showed, taken while it is open so that the checks can run after
// the click has returned.
struct Warning {
    QString title;
    QString text;
};

}  // namespace

// QtTest runs init() and cleanup() around every test function and every data row, so no row sees
// the environment of the one before.
class SettingsSaveTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DialogEnv> env_;

  private slots:
    void init() { env_ = std::make_unique<DialogEnv>(); }
    void cleanup() {
        // Deferred widget deletions have to run while the environment still exists, hence before
        // the reset.
        flush_deletes();
        env_.reset();
    }

    void unchanged_dialog_writes_the_same_values() {
        Json s = settings_with(4);
        s["mic_device"] = "Гарнитура USB";  // absent: kept through its "(не подключено)" entry
        s["monitor_device"] = nullptr;
        s["duck_percent"] = 20;
        s["mic_gain"] = 2.01;
        s["live_duck"] = "always";
        const Json before = s;
        SettingsDialog d(s);
        button(d, QStringLiteral("СОХРАНИТЬ"))->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // The index is the new position and the value the old one, so an untouched table of four
        // gives the identity.
        QCOMPARE(d.mapping, (Mapping{0, 1, 2, 3}));
        QCOMPARE(s, before);
        QCOMPARE(s.dump(), before.dump());  // key order too
    }

    void accept_writes_the_exact_values() {
        Json s = settings_with(3);
        s["mic_device"] = "Старый микрофон";
        s["monitor_device"] = "Колонки ПК";
        s["chime"] = false;
        const Json before = s;
        SettingsDialog d(s);
        // Both fields get blanks on each side: the address is expected back trimmed, the password
        // with its blanks intact.
        d.rows[1].ip->setText(QStringLiteral(" 127.0.7.50 "));
        d.rows[1].password->setText(QStringLiteral(" p "));
        d.rows[2].enabled->setChecked(false);
        d.mic->setCurrentIndex(0);                   // default entry: none
        d.mon->setCurrentIndex(d.mon->count() - 1);  // the kept absent device
        d.duck->setValue(37);
        d.gain->setValue(123);
        d.live_duck->setCurrentIndex(2);
        d.skin->setCurrentIndex(1);
        d._save();

        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Starting from the old record also proves that what was not edited, such as the false
        // chime, survives the save.
        Json want = before;
        want["speakers"][1]["ip"] = "127.0.7.50";
        want["speakers"][1]["password"] = " p ";
        want["speakers"][2]["enabled"] = false;
        want["mic_device"] = nullptr;
        want["monitor_device"] = "Колонки ПК";
        want["duck_percent"] = 37;
        // The spin box holds percent and the record a factor: 123 becomes 1.23.
        want["mic_gain"] = 1.23;
        want["live_duck"] = "off";
        want["skin"] = "light";
        QCOMPARE(s, want);
        // The kind of number is checked on its own because 37 and 37.0 can compare as equal.
        QVERIFY(s["duck_percent"].is_number_integer());
        QVERIFY(s["mic_gain"].is_number_float());
        // The src markers that tie entries to their old positions belong to d.data and must not
        // reach the saved record.
        for (const Json& sp : s["speakers"]) QVERIFY(!sp.contains("src"));
    }

    void gain_percent_becomes_a_factor_data() {
        QTest::addColumn<int>("percent");
        QTest::addColumn<double>("gain");
        QTest::newRow("lowest") << 10 << 0.1;
        QTest::newRow("highest") << 500 << 5.0;
        QTest::newRow("default") << 150 << 1.5;
        // 2.01 * 100 in double arithmetic lands just below 201, so a conversion that cut off the
        // fraction would show 200 on reopening; this row needs rounding.
        QTest::newRow("odd") << 201 << 2.01;
    }
    void gain_percent_becomes_a_factor() {
        QFETCH(int, percent);
        QFETCH(double, gain);
        Json s = settings_with(1);
        SettingsDialog d(s);
        d.gain->setValue(percent);
        d._save();
        QCOMPARE(s["mic_gain"].get<double>(), gain);
        // Shown again as the same percent.
        SettingsDialog again(s);
        QCOMPARE(again.gain->value(), percent);
    }

    void mapping_follows_removes_and_adds() {
        Json s = settings_with(5);
        SettingsDialog d(s);
        // Old positions 0 1 2 3 4 become 0 2 3 4 after the first removal and 0 3 4 after the
        // second, because later entries move up. The added entry has no old position and comes
        // last.
        d._remove(1);
        d._remove(1);  // the old third one
        d._add(1);
        d._save();
        QCOMPARE(d.mapping, (Mapping{0, 3, 4, std::nullopt}));
        QCOMPARE(s["speakers"].size(), std::size_t(4));
        QCOMPARE(s["speakers"][1]["ip"], Json("127.0.7.13"));
        QCOMPARE(s["speakers"][3]["ip"], Json("127.0.7.15"));
        QCOMPARE(s["speakers"][3]["name"], Json("Колонка 4"));
    }

    void repeated_address_refuses_the_save_data() {
        QTest::addColumn<QStringList>("ips");
        QTest::addColumn<QList<bool>>("enabled");
        QTest::addColumn<QString>("message");  // empty: the save goes through
        // Only this fixed part goes through arg(). The address is joined in front of the finished
        // text, because arg() would replace a %1 or %2 typed into it.
        const QString dup =
            QStringLiteral(" указан дважды: у колонок %1 и %2. Исправьте, пожалуйста.");
        // The message counts from 1, so the clash between indexes 1 and 4 is reported as 2 and 5.
        QTest::newRow("positions 2 and 5")
            << QStringList{"127.0.7.1", "127.0.7.9", "127.0.7.3", "127.0.7.4", "127.0.7.9"}
            << QList<bool>{true, true, true, true, true}
            << QStringLiteral("IP 127.0.7.9") + dup.arg(2).arg(5);
        QTest::newRow("three alike name the first two")
            << QStringList{"127.0.7.5", "127.0.7.5", "127.0.7.5"} << QList<bool>{true, true, true}
            << QStringLiteral("IP 127.0.7.5") + dup.arg(1).arg(2);
        QTest::newRow("blanks around are trimmed first")
            << QStringList{"127.0.7.6", " 127.0.7.6  "} << QList<bool>{true, true}
            << QStringLiteral("IP 127.0.7.6") + dup.arg(1).arg(2);
        // One enabled entry shares its address with two disabled ones: a clash needs both sides
        // enabled.
        QTest::newRow("disabled ones are no clash")
            << QStringList{"127.0.7.7", "127.0.7.7", "127.0.7.7"} << QList<bool>{true, false, false}
            << QString();
        // Two blanks trim down to an empty address, and empty addresses do not clash with each
        // other.
        QTest::newRow("empty addresses")
            << QStringList{"", "  ", ""} << QList<bool>{true, true, true} << QString();
        // Addresses are compared as text, not as numbers, so 8 and 08 count as different.
        QTest::newRow("leading zero differs")
            << QStringList{"127.0.7.8", "127.0.7.08"} << QList<bool>{true, true} << QString();
        QTest::newRow("percent signs stay in the text")
            << QStringList{"%2%1", "%2%1"} << QList<bool>{true, true}
            << QStringLiteral("IP %2%1") + dup.arg(1).arg(2);
    }
    void repeated_address_refuses_the_save() {
        QFETCH(QStringList, ips);
        QFETCH(QList<bool>, enabled);
        QFETCH(QString, message);
        Json s = settings_with(static_cast<int>(ips.size()));
        const Json before = s;
        SettingsDialog d(s);
        for (int i = 0; i < ips.size(); ++i) {
            d.rows[i].ip->setText(ips[i]);
            d.rows[i].enabled->setChecked(enabled[i]);
        }
        Warning seen;
        // This has to be in place before the click, since the checks right after it expect the box
        // to have been seen and closed already.
        ModalAnswer answer([&](QWidget* m) {
            if (auto* box = qobject_cast<QMessageBox*>(m)) {
                seen = {box->windowTitle(), box->text()};
                // The text contains what the user typed, which rich text would interpret as
                // markup.
                QVERIFY(box->textFormat() != Qt::RichText);
            }
            m->close();
        });
        button(d, QStringLiteral("СОХРАНИТЬ"))->click();

        if (message.isEmpty()) {
            QVERIFY(!answer.seen());
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QCOMPARE(d.mapping.size(), std::size_t(ips.size()));
            return;
        }
        QVERIFY(answer.seen());
        QCOMPARE(seen.title, QStringLiteral("Колонки"));
        QCOMPARE(seen.text, message);
        // Rejected is also the value a QDialog starts with, so this shows that the refused save
        // did not accept the dialog.
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QVERIFY(d.mapping.empty());
        QCOMPARE(s, before);
        // The markers must outlast a refusal: the next save on this dialog needs them for its
        // mapping.
        for (std::size_t i = 0; i < d.data.size(); ++i) QCOMPARE(d.data[i]["src"], Json(int(i)));

        // Corrected, the same dialog saves as usual.
        for (int i = 0; i < ips.size(); ++i)
            d.rows[i].ip->setText(QStringLiteral("127.0.7.") + QString::number(100 + i));
        d._save();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.mapping.size(), std::size_t(ips.size()));
        QCOMPARE(d.mapping.front(), std::optional<int>(0));
    }

    void every_cancel_leaves_the_record_untouched_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("ОТМЕНА") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("title bar close") << "close";
    }
    void every_cancel_leaves_the_record_untouched() {
        QFETCH(QString, how);
        Json s = settings_with(3);
        s["mic_device"] = "Микрофон X";
        const Json before = s;
        SettingsDialog d(s);
        d.show();
        // The dialog has to be on screen first, otherwise the later check that it is no longer
        // visible would pass without any cancel.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        edit_everything(d);
        if (how == "button") {
            button(d, QStringLiteral("ОТМЕНА"))->click();
        } else if (how == "escape") {
            d.activateWindow();
            QTest::keyClick(&d, Qt::Key_Escape);
        } else {
            auto* bar = d.findChild<vemra::skins::TitleBar*>();
            QVERIFY(bar);
            // The close button is expected to be the last one in the title bar's list.
            bar->btns.back()->click();
        }
        // Polls instead of checking once, so closing may take a few turns of the event loop.
        QTRY_VERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(s, before);
        QVERIFY(d.mapping.empty());
    }
};

// Supplies main() with a QApplication for this test. The class is declared in a .cpp file, so its
// moc output has to be included after it.
QTEST_MAIN(SettingsSaveTest)
#include "settings_save_qtest.moc"
