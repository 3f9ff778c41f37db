// Building the settings dialog from a settings record: frame, working copy, table, the values
// of the sound controls, the skin choice with its preview signal, and selecting by item data.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>

#include "skins/title_bar.hpp"
#include "tests/dialogs/settings_fixture.hpp"

using vemra::config::Json;
using vemra::dialogs::SettingsDialog;
using namespace vemra::test;

// Builds SettingsDialog from JSON records and compares its widgets and its working copy with
// values spelled out in the tests. A new DialogEnv is in place before a test function, or one row
// of a data-driven one, builds its dialog, and goes away after that dialog, a local of the test,
// is destroyed. The last two tests need no dialog: they drive the static _select on plain combo
// boxes. Registering Json as a metatype lets the data tables carry it through addColumn and
// QFETCH.
Q_DECLARE_METATYPE(Json)

namespace {
// One call of _select: the combo is put at index `from`, `value` is looked up, and `want` is the
// index afterwards. Where nothing should match, `from` and `want` are both 3, so a fall back to
// the first entry would be told apart from leaving the choice alone.
struct SelectCase {
    const char* name;
    QVariant value;
    int from;
    int want;
};
}  // namespace

// Qt Test calls the private slots by name through the meta-object: a slot ending in _data fills
// the table for the slot without that ending, and init and cleanup run around each row, not once
// per table.
class SettingsBuildTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DialogEnv> env_;

  private slots:
    // The TempEnv member is constructed before DialogEnv's constructor body runs, so the paths are
    // reset inside the new environment. The same body makes "classic" current, which
    // skin_choice_and_preview relies on for its starting index 2.
    void init() { env_ = std::make_unique<DialogEnv>(); }
    void cleanup() { env_.reset(); }

    void framed_as_a_frameless_dialog_with_title_bar_and_body() {
        Json s = settings_with(3);
        SettingsDialog d(s);
        QVERIFY(d.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(int(d.windowType()), int(Qt::Dialog));
        auto* outer = qobject_cast<QVBoxLayout*>(d.layout());
        QVERIFY(outer);
        QCOMPARE(outer->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(outer->spacing(), 0);
        QCOMPARE(outer->count(), 2);
        auto* bar = qobject_cast<vemra::skins::TitleBar*>(outer->itemAt(0)->widget());
        QVERIFY(bar);
        QCOMPARE(bar->title, QStringLiteral("НАСТРОЙКИ"));
        QCOMPARE(bar->btns.size(), std::size_t(2));
        auto* body = qobject_cast<QFrame*>(outer->itemAt(1)->widget());
        QVERIFY(body);
        QCOMPARE(body->objectName(), QStringLiteral("dlgbody"));
        QVERIFY(body->isAncestorOf(d.area));
        QCOMPARE(d.width(), 900);
        // The width is compared on both sides of the show because showing activates the layout and
        // could resize the window. The height is compared only afterwards, when it must equal the
        // layout's minimum.
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.width(), 900);
        QCOMPARE(d.height(), d.minimumSizeHint().height());
    }

    void working_copy_is_separate_and_marks_old_positions() {
        Json s = settings_with(5);
        const Json before = s;
        SettingsDialog d(s);
        QCOMPARE(d.data.size(), std::size_t(5));
        for (int i = 0; i < 5; ++i) {
            // Each working entry is the stored one plus "src", its old position. Whole objects are
            // compared, so another added or lost key fails too.
            Json want = s["speakers"][i];
            want["src"] = i;
            QCOMPARE(d.data[i], want);
        }
        // One edit goes straight into the working data, the other through a row's field and
        // _collect. Neither may reach the caller's record before a save.
        d.data[1]["name"] = "Холл";
        d.rows[2].name->setText(QStringLiteral("Кухня"));
        d._collect();
        QCOMPARE(s, before);
    }

    void table_rows_show_the_entries() {
        Json s = settings_with(2);
        // Replacing the whole object drops the optional keys, so row 1 shows the fallbacks: login
        // "admin", empty password, switched on. Row 0 is switched off explicitly, which covers the
        // other state of the box.
        s["speakers"][1] = Json{{"name", "Сцена"}, {"ip", "127.0.7.40"}};  // no user/pw/enabled
        s["speakers"][0]["enabled"] = false;
        SettingsDialog d(s);
        QCOMPARE(d.count_lbl->text(), QStringLiteral("всего: 2"));
        QCOMPARE(d.count_lbl->property("tone").toString(), QStringLiteral("val"));
        QCOMPARE(d.rows.size(), std::size_t(2));
        QCOMPARE(d.rows[0].name->text(), QStringLiteral("Колонка 1"));
        QCOMPARE(d.rows[0].ip->text(), QStringLiteral("127.0.7.10"));
        QCOMPARE(d.rows[0].user->text(), QStringLiteral("admin"));
        QCOMPARE(d.rows[0].password->text(), QStringLiteral("pw0"));
        QCOMPARE(d.rows[0].password->echoMode(), QLineEdit::Password);
        QVERIFY(!d.rows[0].enabled->isChecked());
        QCOMPARE(d.rows[1].name->text(), QStringLiteral("Сцена"));
        QCOMPARE(d.rows[1].user->text(), QStringLiteral("admin"));
        QCOMPARE(d.rows[1].password->text(), QString());
        QVERIFY(d.rows[1].enabled->isChecked());
        QCOMPARE(d.rows[0].ip->width(), 120);
        QCOMPARE(d.rows[0].user->width(), 80);

        // Captions occupy grid row 0, so speaker i sits in grid row i + 1, while d.rows counts
        // from 0. The two empty captions stand over the button columns 6 and 8; column 7 holds the
        // result of the login test.
        const QString captions[] = {"№",   "Название", "IP-адрес", "Логин", "Пароль",
                                    "Вкл", "",         "Связь",    ""};
        for (int c = 0; c < 9; ++c) {
            auto* cap = cell<QLabel>(d, 0, c);
            QVERIFY(cap);
            QCOMPARE(cap->text(), captions[c]);
            QCOMPARE(cap->objectName(), QStringLiteral("cap"));
        }
        QCOMPARE(cell<QLabel>(d, 2, 0)->text(), QStringLiteral("2"));
        QCOMPARE(cell<QLabel>(d, 2, 0)->property("tone").toString(), QStringLiteral("num"));
        QCOMPARE(cell<QPushButton>(d, 1, 6)->text(), QStringLiteral("ПРОВЕРИТЬ"));
        QCOMPARE(cell<QLabel>(d, 1, 7)->text(), QString());
        QCOMPARE(cell<QLabel>(d, 1, 7)->property("tone").toString(), QStringLiteral("mono"));
        // A QLabel guesses the format by default and would render markup. This one shows text
        // taken from a speaker's answer, so it has to stay plain.
        QCOMPARE(cell<QLabel>(d, 1, 7)->textFormat(), Qt::PlainText);
        QCOMPARE(cell<QPushButton>(d, 1, 8)->text(), QStringLiteral("✕"));
        QVERIFY(cell<QPushButton>(d, 1, 8)->isEnabled());
    }

    // `shown` counts the caption row as well: 7 speakers give 8 rows, 8 give 9, and 12 still give
    // 9, with the rest reached by scrolling.
    void table_height_follows_the_count_up_to_eight_rows_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("shown");
        QTest::newRow("one") << 1 << 2;
        QTest::newRow("seven") << 7 << 8;
        QTest::newRow("eight") << 8 << 9;
        QTest::newRow("twelve") << 12 << 9;
    }
    void table_height_follows_the_count_up_to_eight_rows() {
        QFETCH(int, n);
        QFETCH(int, shown);
        Json s = settings_with(n);
        SettingsDialog d(s);
        // A row is as high as the name field's hint plus 4, and the area adds 6. With a hint of
        // 26, h is 30: one speaker gives 2 * 30 + 6 = 66, twelve give 9 * 30 + 6 = 276. The hint
        // is read from the live widget because it depends on font and style.
        const int h = d.rows.front().name->sizeHint().height() + 4;
        QCOMPARE(d.area->height(), shown * h + 6);
        QCOMPARE(d.area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(d.area->widgetResizable());
        // The last remaining speaker cannot be removed, so its button is enabled only from two
        // speakers up.
        QCOMPARE(cell<QPushButton>(d, 1, 8)->isEnabled(), n > 1);
    }

    void spin_boxes_show_stored_numbers_clamped_data() {
        QTest::addColumn<Json>("duck");
        QTest::addColumn<Json>("gain");
        QTest::addColumn<int>("duck_shown");
        QTest::addColumn<int>("gain_shown");
        const Json absent = Json();  // null here stands for "key removed"
        QTest::newRow("absent") << absent << absent << 15 << 150;
        QTest::newRow("plain") << Json(40) << Json(1.5) << 40 << 150;
        // The percent for ducking is cut, 15.9 to 15, but the gain factor is rounded after
        // scaling: 2.01 * 100 comes out just below 201 in binary floating point, and cutting would
        // show 200. The next row has the same trap with 0.29, which would show 28.
        QTest::newRow("fraction cut / rounded") << Json(15.9) << Json(2.01) << 15 << 201;
        QTest::newRow("small gain") << Json(0) << Json(0.29) << 0 << 29;
        QTest::newRow("below range") << Json(-5) << Json(0.05) << 0 << 10;
        QTest::newRow("above range") << Json(150) << Json(6.0) << 100 << 500;
        // Far beyond the range of int, where converting a double is undefined behaviour, so the
        // limits have to apply before the conversion.
        QTest::newRow("huge") << Json(1e300) << Json(1e300) << 100 << 500;
        // Neither the text "30" nor true is read as a number: the results are the defaults 15 and
        // 150, not 30 and 100.
        QTest::newRow("not numbers") << Json("30") << Json(true) << 15 << 150;
    }
    void spin_boxes_show_stored_numbers_clamped() {
        QFETCH(Json, duck);
        QFETCH(Json, gain);
        QFETCH(int, duck_shown);
        QFETCH(int, gain_shown);
        Json s = settings_with(1);
        // Both keys are erased first, so an "absent" row tests a missing key and not whatever
        // default_settings put there.
        s.erase("duck_percent");
        s.erase("mic_gain");
        if (!duck.is_null()) s["duck_percent"] = duck;
        if (!gain.is_null()) s["mic_gain"] = gain;
        SettingsDialog d(s);
        QCOMPARE(d.duck->value(), duck_shown);
        QCOMPARE(d.gain->value(), gain_shown);
        QCOMPARE(d.duck->minimum(), 0);
        QCOMPARE(d.duck->maximum(), 100);
        QCOMPARE(d.gain->minimum(), 10);
        QCOMPARE(d.gain->maximum(), 500);
        QCOMPARE(d.duck->suffix(), QStringLiteral(" %"));
        QCOMPARE(d.gain->suffix(), QStringLiteral(" %"));
    }

    void live_talk_choice_data() {
        QTest::addColumn<Json>("stored");
        QTest::addColumn<int>("index");
        QTest::newRow("absent") << Json() << 0;
        QTest::newRow("voice") << Json("voice") << 0;
        QTest::newRow("always") << Json("always") << 1;
        QTest::newRow("off") << Json("off") << 2;
        // A text outside the three known keys, or a value of another type, falls back to the first
        // entry instead of leaving the combo without a choice.
        QTest::newRow("unknown") << Json("loud") << 0;
        QTest::newRow("not a text") << Json(2) << 0;
    }
    void live_talk_choice() {
        QFETCH(Json, stored);
        QFETCH(int, index);
        Json s = settings_with(1);
        s.erase("live_duck");
        if (!stored.is_null()) s["live_duck"] = stored;
        SettingsDialog d(s);
        QCOMPARE(d.live_duck->count(), 3);
        const std::pair<QString, QString> entries[] = {{"приглушать, когда говорят", "voice"},
                                                       {"приглушать всё время", "always"},
                                                       {"не приглушать", "off"}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(d.live_duck->itemText(i), entries[i].first);
            QCOMPARE(d.live_duck->itemData(i).toString(), entries[i].second);
        }
        QCOMPARE(d.live_duck->currentIndex(), index);
    }

    void stored_devices_data() {
        QTest::addColumn<Json>("stored");
        QTest::addColumn<bool>("extra");
        QTest::newRow("none") << Json(nullptr) << false;
        QTest::newRow("absent device") << Json("USB микрофон Pro") << true;
        // Only a non-empty text counts as a device name. An empty text or a number selects the
        // default entry and adds nothing to the list.
        QTest::newRow("empty text") << Json("") << false;
        QTest::newRow("old number") << Json(3) << false;
    }
    void stored_devices() {
        QFETCH(Json, stored);
        QFETCH(bool, extra);
        Json s = settings_with(1);
        s["mic_device"] = stored;
        s["monitor_device"] = stored;
        SettingsDialog d(s);
        // Real devices of the machine may be listed too, so positions are taken from count() and
        // not written as fixed numbers.
        for (QComboBox* combo : {d.mic, d.mon}) {
            QCOMPARE(combo->itemText(0), QStringLiteral("По умолчанию"));
            // The default entry carries an invalid QVariant, which keeps it distinct from an entry
            // whose data is an empty text.
            QVERIFY(!combo->itemData(0).isValid());
            if (extra) {
                const QString name = QString::fromStdString(stored.get<std::string>());
                QCOMPARE(combo->currentIndex(), combo->count() - 1);
                QCOMPARE(combo->currentText(), name + QStringLiteral(" (не подключено)"));
                // The suffix belongs to the shown text only. The item data keeps the bare name,
                // the form in which the device is stored.
                QCOMPARE(combo->currentData().toString(), name);
                // findText gives the first match, so finding it at the last index also proves that
                // the entry was added just once.
                QCOMPARE(combo->findText(name + QStringLiteral(" (не подключено)")),
                         combo->count() - 1);
            } else {
                QCOMPARE(combo->currentIndex(), 0);
                QVERIFY(combo->findText(QStringLiteral(" (не подключено)"), Qt::MatchEndsWith) < 0);
            }
        }
    }

    void skin_choice_and_preview() {
        Json s = settings_with(1);
        SettingsDialog d(s);
        // Connected after construction, so the two counts below come from the index changes made
        // here.
        QSignalSpy spy(&d, &SettingsDialog::skin_preview);
        QCOMPARE(d.skin->count(), 3);
        const std::pair<QString, QString> entries[] = {
            {"Графит (тёмная)", "graphite"}, {"Светлая", "light"}, {"Классика (ретро)", "classic"}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(d.skin->itemText(i), entries[i].first);
            QCOMPARE(d.skin->itemData(i).toString(), entries[i].second);
        }
        QCOMPARE(d.skin->currentIndex(), 2);
        QCOMPARE(spy.count(), 0);

        d.skin->setCurrentIndex(1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("light"));
        d.skin->setCurrentIndex(2);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("classic"));
        QCOMPARE(QString::fromStdString(s["skin"].get<std::string>()), QStringLiteral("classic"));
    }

    void opening_emits_no_preview_in_any_skin() {
        for (const char* key : {"graphite", "light"}) {
            vemra::skins::use(key);
            Json s = settings_with(1);
            int emitted = 0;
            SettingsDialog d(s);
            QObject::connect(&d, &SettingsDialog::skin_preview, [&] { ++emitted; });
            // The record still says "classic", the default, while another skin is in use: the
            // combo follows the skin in use, not the record.
            QCOMPARE(d.skin->currentData().toString(), QString::fromLatin1(key));
            QApplication::processEvents();
            QCOMPARE(emitted, 0);
        }
    }

    // The list mixes types and repeats "all" at 1 and 3, so a lookup that converts between types,
    // or takes the last match, lands on a wrong index. Numbers match across int and double (2
    // finds 2.0 at index 5), but "1" does not find 1, 0 finds neither the empty text nor the entry
    // without data, and "ALL" does not find "all".
    void select_matches_item_data_by_value() {
        QComboBox c;
        c.addItem("выкл", -1);
        c.addItem("a", QStringLiteral("all"));
        c.addItem("none", QVariant());
        c.addItem("b", QStringLiteral("all"));
        c.addItem("one", 1);
        c.addItem("two", 2.0);
        c.addItem("empty", QString());

        const SelectCase cases[] = {
            {"first of equal texts", QStringLiteral("all"), 0, 1},
            {"none matches only none", QVariant(), 0, 2},
            {"number by value", 2, 0, 5},
            {"integer", 1, 0, 4},
            {"real equal to an integer", 1.0, 0, 4},
            {"negative", -1, 3, 0},
            {"text is not a number", QStringLiteral("1"), 3, 3},
            {"number is not a text", 0, 3, 3},
            {"empty text is not none", QString(), 0, 6},
            {"absent", QStringLiteral("ALL"), 3, 3},
        };
        for (const SelectCase& k : cases) {
            c.setCurrentIndex(k.from);
            // The cases share one combo, so the index is set anew before each lookup; otherwise a
            // case would start from the previous result.
            SettingsDialog::_select(&c, k.value);
            QVERIFY2(c.currentIndex() == k.want, k.name);
        }

        // An empty combo has index -1, and a lookup in it must leave that as it is.
        QComboBox empty;
        SettingsDialog::_select(&empty, QStringLiteral("x"));
        QCOMPARE(empty.currentIndex(), -1);
    }

    void select_signals_only_on_a_change() {
        QComboBox c;
        c.addItem("x", QStringLiteral("x"));
        c.addItem("y", QStringLiteral("y"));
        // The spy comes after the items because adding the first item to an empty combo makes it
        // current and emits the signal by itself. From index 0, looking up "x" selects what is
        // already current and "z" is not found, so both stay silent.
        QSignalSpy spy(&c, &QComboBox::currentIndexChanged);
        SettingsDialog::_select(&c, QStringLiteral("x"));
        SettingsDialog::_select(&c, QStringLiteral("z"));
        QCOMPARE(spy.count(), 0);
        SettingsDialog::_select(&c, QStringLiteral("y"));
        QCOMPARE(spy.count(), 1);
    }
};

// Supplies main with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(SettingsBuildTest)
#include "settings_build_qtest.moc"
