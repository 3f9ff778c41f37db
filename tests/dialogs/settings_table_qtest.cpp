// The speaker table: reading typed text back, adding up to the limit, adding several,
// removing, showing passwords and one password for all.
#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "tests/dialogs/settings_fixture.hpp"

using vemra::config::Json;
using vemra::config::MAX_SPEAKERS;
using vemra::dialogs::SettingsDialog;
using namespace vemra::test;

namespace {

// Checks how the speaker table keeps its two sides in step: d.data, the Json entries, and d.rows,
// the widgets showing them. _collect() carries typed text from the widgets into the entries and
// _build_rows() makes widgets from the entries again. Adding and removing do both, so text typed
// beforehand has to survive them. Each entry also carries src, its position in the record the
// dialog was opened with, or null for an added one; the tests use it to tell which entries are
// left. The button lookup skips buttons that were explicitly shown or hidden, so a caption match
// alone is not enough.
QPushButton* button(QWidget& d, const QString& text) {
    for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text() == text && !b->testAttribute(Qt::WA_WState_ExplicitShowHide)) return b;
    return nullptr;
}

// Returns a fixed text for a value that is not a string, so a wrong type fails the comparison
// readably instead of throwing from get().
std::string str(const Json& j) {
    return j.is_string() ? j.get<std::string>() : "(not text)";
}

}  // namespace

class SettingsTableTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DialogEnv> env_;

  private slots:
    void init() { env_ = std::make_unique<DialogEnv>(); }
    void cleanup() {
        // Rebuilding rows leaves old widgets waiting for deletion; they have to go before the
        // environment does.
        flush_deletes();
        env_.reset();
    }

    void collect_reads_each_field_by_its_rule() {
        Json s = settings_with(2);
        SettingsDialog d(s);
        // A key without a widget shows whether _collect() updates the entry in place: both extra
        // and src must still be there afterwards.
        d.data[0]["extra"] = 7;
        // Blank input is treated differently per field: a blank name keeps the stored one, a blank
        // user becomes "admin", and an empty address stays empty. Names, addresses and users are
        // trimmed, passwords are not.
        d.rows[0].name->setText(QStringLiteral("   "));
        d.rows[0].ip->setText(QStringLiteral("  127.0.7.99 "));
        d.rows[0].user->setText(QStringLiteral(" \t"));
        d.rows[0].password->setText(QStringLiteral("  p w  "));
        d.rows[0].enabled->setChecked(false);
        d.rows[1].name->setText(QStringLiteral(" Фойе "));
        d.rows[1].ip->setText(QString());
        d.rows[1].user->setText(QStringLiteral(" operator "));
        d._collect();

        QCOMPARE(d.data[0], (Json{{"name", "Колонка 1"},
                                  {"ip", "127.0.7.99"},
                                  {"user", "admin"},
                                  {"password", "  p w  "},
                                  {"enabled", false},
                                  {"src", 0},
                                  {"extra", 7}}));
        QCOMPARE(str(d.data[1]["name"]), std::string("Фойе"));
        QCOMPARE(str(d.data[1]["ip"]), std::string());
        QCOMPARE(str(d.data[1]["user"]), std::string("operator"));
        QCOMPARE(d.data[1]["src"], Json(1));

        // The blank name shows the kept one after the next rebuild.
        d._build_rows();
        QCOMPARE(d.rows[0].name->text(), QStringLiteral("Колонка 1"));
        QCOMPARE(d.rows[0].password->text(), QStringLiteral("  p w  "));
    }

    void add_follows_the_last_entry_and_keeps_typed_text() {
        Json s = settings_with(2);
        s["speakers"][1]["ip"] = "127.0.7.20";
        s["speakers"][1]["user"] = "op";
        s["speakers"][1]["password"] = " secret ";
        SettingsDialog d(s);
        // At the click this text exists only in the widget, so the add has to collect before it
        // rebuilds or the name would be lost.
        d.rows[0].name->setText(QStringLiteral("Зал"));
        button(d, QStringLiteral("+ КОЛОНКА"))->click();

        QCOMPARE(d.data.size(), std::size_t(3));
        QCOMPARE(d.data[2], (Json{{"name", "Колонка 3"},
                                  {"ip", "127.0.7.21"},
                                  {"user", "op"},
                                  {"password", " secret "},
                                  {"enabled", true},
                                  {"src", nullptr}}));
        QCOMPARE(d.rows.size(), std::size_t(3));
        QCOMPARE(d.rows[0].name->text(), QStringLiteral("Зал"));
        QCOMPARE(d.rows[2].ip->text(), QStringLiteral("127.0.7.21"));
        QCOMPARE(d.count_lbl->text(), QStringLiteral("всего: 3"));
        // Speakers start at grid row 1, so grid row 3 is index 2. Column 0 holds the number and
        // column 8 the remove button.
        QCOMPARE(cell<QLabel>(d, 3, 0)->text(), QStringLiteral("3"));
        QVERIFY(cell<QPushButton>(d, 1, 8)->isEnabled());
    }

    void add_scrolls_the_table_to_its_end() {
        Json s = settings_with(12);
        SettingsDialog d(s);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d._add(1);
        QScrollBar* bar = d.area->verticalScrollBar();
        // Without the test for a maximum above 0, a table too short to scroll would pass with 0 ==
        // 0. It polls because the range grows only once the new row has been laid out.
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0 && bar->value() == bar->maximum(), 5000);
    }

    void add_stops_at_the_limit_without_a_message() {
        Json s = settings_with(MAX_SPEAKERS - 2);
        SettingsDialog d(s);
        // Only two places are free, so a request for five is cut to two rather than refused.
        d._add(5);
        QCOMPARE(d.data.size(), std::size_t(MAX_SPEAKERS));
        QCOMPARE(d.count_lbl->text(), QStringLiteral("всего: 100"));

        d.rows[0].name->setText(QStringLiteral("Главная"));
        // Kept just to compare pointers later; the widget must not be used once the rows are
        // rebuilt.
        QLineEdit* old_field = d.rows[0].name;
        // Closes whatever dialog opens, so an unexpected message shows up as a failed check
        // instead of blocking the test.
        ModalAnswer none([](QWidget* m) { m->close(); });
        button(d, QStringLiteral("+ КОЛОНКА"))->click();
        QApplication::processEvents();
        QVERIFY(!none.seen());
        QCOMPARE(d.data.size(), std::size_t(MAX_SPEAKERS));
        QVERIFY(d.rows[0].name != old_field);  // rebuilt all the same
        QCOMPARE(d.rows[0].name->text(), QStringLiteral("Главная"));
        // Even an add that finds no free place collects the typed text into the entries.
        QCOMPARE(str(d.data[0]["name"]), std::string("Главная"));

        button(d, QStringLiteral("+ НЕСКОЛЬКО..."))->click();
        QApplication::processEvents();
        QVERIFY(!none.seen());
        QCOMPARE(d.data.size(), std::size_t(MAX_SPEAKERS));
    }

    void add_many_asks_within_the_free_places_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("proposed");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("chosen");
        // The maximum is the number of free places out of 100, and the proposal is 5 or the free
        // places if fewer: 98 entries leave 2, so both are 2; 90 leave 10, so 5 is proposed out of
        // 10.
        QTest::newRow("98 entries") << 98 << 2 << 2 << 1;
        QTest::newRow("90 entries") << 90 << 5 << 10 << 10;
        QTest::newRow("3 entries") << 3 << 5 << 97 << 4;
    }
    void add_many_asks_within_the_free_places() {
        QFETCH(int, n);
        QFETCH(int, proposed);
        QFETCH(int, maximum);
        QFETCH(int, chosen);
        Json s = settings_with(n);
        SettingsDialog d(s);
        // -1 lies outside the range the dialog offers, so values that were never read cannot pass
        // for real ones.
        int seen_value = -1, seen_min = -1, seen_max = -1;
        QString title, label;
        ModalAnswer answer([&](QWidget* m) {
            auto* in = qobject_cast<QInputDialog*>(m);
            if (!in) {
                m->close();
                return;
            }
            // The proposal has to be read before setIntValue() below replaces it with the chosen
            // count.
            seen_value = in->intValue();
            seen_min = in->intMinimum();
            seen_max = in->intMaximum();
            title = in->windowTitle();
            label = in->labelText();
            in->setIntValue(chosen);
            in->accept();
        });
        button(d, QStringLiteral("+ НЕСКОЛЬКО..."))->click();
        QVERIFY(answer.seen());
        QCOMPARE(title, QStringLiteral("Добавить колонки"));
        QCOMPARE(label, QStringLiteral("Сколько колонок добавить?"));
        QCOMPARE(seen_value, proposed);
        QCOMPARE(seen_min, 1);
        QCOMPARE(seen_max, maximum);
        QCOMPARE(d.data.size(), std::size_t(n + chosen));
        // The entries from index n on are the added ones, and none of them may claim an old
        // position.
        for (int i = n; i < n + chosen; ++i) QVERIFY(d.data[i]["src"].is_null());
    }

    void add_many_cancelled_adds_nothing() {
        Json s = settings_with(4);
        SettingsDialog d(s);
        ModalAnswer answer([](QWidget* m) {
            if (auto* dlg = qobject_cast<QDialog*>(m)) dlg->reject();
        });
        d._add_many();
        QVERIFY(answer.seen());
        QCOMPARE(d.data.size(), std::size_t(4));
    }

    void remove_takes_the_row_and_its_marker() {
        Json s = settings_with(4);
        SettingsDialog d(s);
        // Typed into the last row, which moves from index 3 to 2 when the second one goes; the
        // text has to move with its entry.
        d.rows[3].name->setText(QStringLiteral("Последняя"));
        cell<QPushButton>(d, 2, 8)->click();  // the second row's "✕"
        // Gets rid of the replaced widgets before the grid is looked at.
        flush_deletes();

        QCOMPARE(d.data.size(), std::size_t(3));
        QCOMPARE(d.data[0]["src"], Json(0));
        // The markers read 0, 2, 3: they keep the old positions and are not renumbered, which is
        // what the mapping relies on when saving.
        QCOMPARE(d.data[1]["src"], Json(2));
        QCOMPARE(d.data[2]["src"], Json(3));
        QCOMPARE(d.rows[1].ip->text(), QStringLiteral("127.0.7.12"));
        QCOMPARE(d.rows[2].name->text(), QStringLiteral("Последняя"));
        QCOMPARE(cell<QLabel>(d, 3, 0)->text(), QStringLiteral("3"));
        // Three speakers fill grid rows 1 to 3, so anything in row 4 would be left over from
        // before the removal.
        QVERIFY(!d.grid->itemAtPosition(4, 0));
        QCOMPARE(d.count_lbl->text(), QStringLiteral("всего: 3"));

        // The rebuilt buttons are bound to their new rows.
        cell<QPushButton>(d, 3, 8)->click();
        flush_deletes();
        QCOMPARE(d.data.size(), std::size_t(2));
        // Grid row 3 now stands for index 2. A button still bound to its former index would leave
        // something other than markers 0 and 2.
        QCOMPARE(d.data[1]["src"], Json(2));
    }

    void the_last_entry_stays() {
        Json s = settings_with(2);
        SettingsDialog d(s);
        d._remove(0);
        flush_deletes();
        QCOMPARE(d.data.size(), std::size_t(1));
        QVERIFY(!cell<QPushButton>(d, 1, 8)->isEnabled());
        QLineEdit* field = d.rows[0].name;
        // Called directly because the button is disabled: the method itself has to refuse to empty
        // the table.
        d._remove(0);
        QCOMPARE(d.data.size(), std::size_t(1));
        QCOMPARE(d.data[0]["src"], Json(1));
        // The same pointer proves that the refused removal returned before any rebuild.
        QCOMPARE(d.rows[0].name, field);  // not rebuilt
    }

    void show_passwords_also_for_new_rows() {
        Json s = settings_with(2);
        SettingsDialog d(s);
        auto* box = d.findChild<QCheckBox*>();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Показать пароли"));
        QVERIFY(!box->isChecked());
        box->setChecked(true);
        QVERIFY(d.show_pw);
        for (const auto& row : d.rows) QCOMPARE(row.password->echoMode(), QLineEdit::Normal);
        // A rebuild makes new password fields, so they have to take their echo mode from the
        // remembered show_pw state, whichever way it was last switched.
        d._add(1);
        QCOMPARE(d.rows.back().password->echoMode(), QLineEdit::Normal);
        box->setChecked(false);
        for (const auto& row : d.rows) QCOMPARE(row.password->echoMode(), QLineEdit::Password);
        d._add(1);
        QCOMPARE(d.rows.back().password->echoMode(), QLineEdit::Password);
    }

    void first_password_for_all() {
        Json s = settings_with(3);
        SettingsDialog d(s);
        d.rows[0].password->setText(QStringLiteral(" общий "));
        button(d, QStringLiteral("Пароль первой колонки — для всех"))->click();
        for (const auto& row : d.rows) QCOMPARE(row.password->text(), QStringLiteral(" общий "));
        // The button copies text between widgets only; the entry holds its old password until
        // _collect() runs.
        QCOMPARE(str(d.data[2]["password"]), std::string("pw2"));  // until collected
        d._collect();
        QCOMPARE(str(d.data[2]["password"]), std::string(" общий "));

        Json one = settings_with(1);
        SettingsDialog single(one);
        single.rows[0].password->setText(QStringLiteral("x"));
        // With a single row there is nothing to copy to, and its own text must stay as typed.
        single._same_pw();
        QCOMPARE(single.rows[0].password->text(), QStringLiteral("x"));
    }
};

// Generates this test's own main(), separate from the one for saving, so each runs as its own
// program.
QTEST_MAIN(SettingsTableTest)
#include "settings_table_qtest.moc"
