// The directory dialog: its searches on background threads, the result list, listening and
// adding through the main window's operations.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "dialogs/directory_dialog.hpp"
#include "radio/builtin.hpp"
#include "radio/directory.hpp"
#include "skins/palette.hpp"
#include "skins/title_bar.hpp"
#include "tests/dialogs/directory_search_script.hpp"
#include "tests/peers/https_fixture.hpp"
#include "tests/support/temp_env.hpp"

using vemra::dialogs::RadioCatalog;
using vemra::dialogs::station_row_text;
using vemra::radio::_station;
using vemra::radio::Station;
using vemra::radio::StationList;
using vemra::test::SearchScript;
using Call = SearchScript::Call;

namespace {

// Closing part of the status line after a successful search: two found stations read "Найдено: 2"
// followed by this text. A failed search shows its own message without it.
const QString FOUND_TAIL = QStringLiteral(". Двойной щелчок — послушать.");

// Builds the two records anew on each call, so the tests use it both as the scripted answer and as
// the expected value. The first record has every part a row can show; the second lacks tags, codec
// and bit rate, so its row is the bare name "Rock".
StationList two() {
    return {_station("Jazz FM", "http://a.test/jazz", "jazz, smooth", "MP3", 128, "RU", "u-1"),
            _station("Rock", "https://b.test/rock", "", "", 0, "RU", "u-2")};
}

// Finds a button anywhere below `w` by its exact text, signs such as "▶" and "+" included. The
// result is nullptr when no text matches; most callers click it without a check, so a renamed
// button has to be renamed in these tests as well.
QPushButton* button(QWidget* w, const QString& text) {
    for (auto* b : w->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// The program's directory from now on: the given loopback mirrors, under the test CA.
void use_mirrors(const vemra::test::TestCa& ca, std::vector<std::string> hosts) {
    // The setting is program-wide, and a dialog built without a search function starts its first
    // search in the constructor. Call this before creating such a dialog, or its opening request
    // goes to whatever directory was set before.
    vemra::radio::DirectoryConfig cfg;
    cfg.hosts = std::move(hosts);
    cfg.ca_file = ca.ca_file().string();
    vemra::radio::set_default_directory(std::make_shared<const vemra::radio::Directory>(cfg));
}

// Records the main window's calls.
struct Window {
    // Filled in call order by both operations; the first half of a pair tells "play" from "add",
    // the second is a copy of the station handed over.
    std::vector<std::pair<std::string, Station>> calls;
    // The returned function holds a pointer to this Window, so the Window must outlive the dialog
    // that keeps the function. The tests declare `win` before `dlg`, which destroys the dialog
    // first.
    RadioCatalog::StationFn play() {
        return [this](const Station& st) { calls.emplace_back("play", st); };
    }
    RadioCatalog::StationFn add() {
        return [this](const Station& st) { calls.emplace_back("add", st); };
    }
};

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in `_data` supplies the rows for the
// slot it is named after. Most tests give the dialog a SearchScript, which answers at once or,
// after hold(), when the test says so; the last three leave the search function out and run the
// real client against loopback HTTPS mirrors. Results come from background threads and need the
// event loop, hence the QTRY waits before list or status checks.
class DirectoryDialogTest : public QObject {
    Q_OBJECT

  private slots:
    // Covers each way the bracket can be filled. A bit rate of 0 and an empty codec count as
    // absent: "AAC" with 0 gives "[AAC]", 64 without a codec gives "[64k]", and with both absent
    // the brackets go too. Tags bring their own dash, which disappears along with them.
    void row_text_data() {
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("tags");
        QTest::addColumn<QString>("row");
        QTest::addRow("codec and bit rate") << 128 << "MP3"
                                            << "jazz"
                                            << "N   [MP3 128k]   — jazz";
        QTest::addRow("codec alone") << 0 << "AAC"
                                     << "jazz"
                                     << "N   [AAC]   — jazz";
        QTest::addRow("bit rate alone") << 64 << ""
                                        << ""
                                        << "N   [64k]";
        QTest::addRow("neither") << 0 << ""
                                 << ""
                                 << "N";
        QTest::addRow("tags only") << 0 << ""
                                   << "поп, хиты"
                                   << "N   — поп, хиты";
    }
    void row_text() {
        QFETCH(int, bitrate);
        QFETCH(QString, codec);
        QFETCH(QString, tags);
        QFETCH(QString, row);
        // The station's arguments are name, address, tags, codec and bit rate, an order that
        // differs from the columns of the table above.
        const Station st =
            _station("N", "http://n.test/", tags.toStdString(), codec.toStdString(), bitrate);
        QCOMPARE(station_row_text(st), row);
    }

    // Checks the window without showing it: the frame, the fixed texts and the country table that
    // the other tests address by index.
    void is_framed_like_every_dialog() {
        SearchScript script(two());
        Window win;
        RadioCatalog dlg(nullptr, win.play(), win.add(), script.fn());
        QVERIFY(dlg.windowFlags() & Qt::FramelessWindowHint);
        // The mask removes hints such as the frameless one and leaves the bare window type, so the
        // comparison is not upset by other flags.
        QCOMPARE(dlg.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
        QCOMPARE(dlg.title_bar->title, QStringLiteral("КАТАЛОГ РАДИО"));
        QCOMPARE(dlg.title_bar->btns.size(), std::size_t(2));
        auto* body = dlg.findChild<QFrame*>(QStringLiteral("dlgbody"));
        QVERIFY(body);
        // Title bar first, body second, and no margins around them, so the dialog's own bar
        // reaches the window's edges.
        QCOMPARE(dlg.layout()->itemAt(0)->widget(), static_cast<QWidget*>(dlg.title_bar));
        QCOMPARE(dlg.layout()->itemAt(1)->widget(), static_cast<QWidget*>(body));
        QCOMPARE(dlg.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(dlg.size(), QSize(720, 520));
        QCOMPARE(dlg.country->count(), 5);
        const QStringList labels = {"Кыргызстан", "Россия", "Казахстан", "Узбекистан", "Весь мир"};
        // The codes are what a search receives. "Весь мир" has an empty code, meaning no country
        // filter, and so needs a name or a genre to search for.
        const QStringList codes = {"KG", "RU", "KZ", "UZ", ""};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(dlg.country->itemText(i), labels[i]);
            QCOMPARE(dlg.country->itemData(i).toString(), codes[i]);
        }
        QCOMPARE(dlg.text->placeholderText(),
                 QStringLiteral("название станции, например: европа, ретро, jazz"));
        QCOMPARE(dlg.tag->placeholderText(), QStringLiteral("жанр: jazz, lounge, pop..."));
        QCOMPARE(dlg.tag->maximumWidth(), 170);
        QCOMPARE(dlg.list->minimumHeight(), 360);
        QCOMPARE(dlg.info->property("tone").toString(), QStringLiteral("muted"));
        // Station names and failure texts end up in this label; as plain text, any markup in them
        // is shown literally instead of being interpreted.
        QCOMPARE(dlg.info->textFormat(), Qt::PlainText);
        for (const char* b : {"НАЙТИ", "▶ ПОСЛУШАТЬ", "+ В МОИ СТАНЦИИ", "ЗАКРЫТЬ"})
            QVERIFY2(button(&dlg, QString::fromUtf8(b)), b);
    }

    void opening_searches_kyrgyzstan_and_fills_the_list_through_found() {
        SearchScript script(two());
        // Has to come before the dialog is created, because the constructor starts search number
        // 1. Held, that search stays unanswered while the "Ищу..." state is checked.
        script.hold();
        Window win;
        RadioCatalog dlg(nullptr, win.play(), win.add(), script.fn());
        int found = 0;  // counted in this thread: the signal comes from the search thread
        QObject::connect(
            &dlg, &RadioCatalog::found, &dlg, [&] { ++found; }, Qt::QueuedConnection);
        QCOMPARE(dlg.info->text(), QStringLiteral("Ищу..."));
        QCOMPARE(dlg.request_number(), 1L);
        QVERIFY(script.wait_calls(1));
        // Nothing typed, and the first country of the list preselected, gives empty text, "KG" and
        // an empty tag.
        QCOMPARE(script.calls()[0], (Call{"", "KG", ""}));
        script.answer(0, two());
        QTRY_COMPARE_WITH_TIMEOUT(dlg.list->count(), 2, 20000);
        QCOMPARE(found, 1);
        QCOMPARE(dlg.list->item(0)->text(),
                 QStringLiteral("Jazz FM   [MP3 128k]   — jazz, smooth"));
        QCOMPARE(dlg.list->item(1)->text(), QStringLiteral("Rock"));
        // The item carries the whole station in its user data, not just the row text; listening
        // and adding can therefore hand over the complete record.
        QCOMPARE(dlg.list->item(0)->data(Qt::UserRole).value<Station>(), two()[0]);
        QCOMPARE(dlg.info->text(), QStringLiteral("Найдено: 2") + FOUND_TAIL);
    }

    void only_the_newest_search_is_shown_whichever_ends_first() {
        // Call 0 is the opening search and call 1 the one for "jazz"; the loop answers them in
        // both orders. Either way the two rows of call 1 must remain, and the single "Old" row
        // must never appear.
        for (bool newest_first : {true, false}) {
            SearchScript script;
            script.hold();
            Window win;
            RadioCatalog dlg(nullptr, win.play(), win.add(), script.fn());
            QVERIFY(script.wait_calls(1));
            dlg.text->setText(QStringLiteral("  jazz "));
            dlg.search();
            QVERIFY(script.wait_calls(2));
            // The typed "  jazz " arrives trimmed, while the country stays the preselected one.
            QCOMPARE(script.calls()[1], (Call{"jazz", "KG", ""}));
            const StationList old_rows = {_station("Old", "http://old.test/")};
            if (newest_first) {
                script.answer(1, two());
                QTRY_COMPARE_WITH_TIMEOUT(dlg.list->count(), 2, 20000);
                // This answer arrives when the list is already filled. If it were accepted, the
                // count would drop from 2 to 1.
                script.answer(0, old_rows);
            } else {
                script.answer(0, old_rows);
                // An ignored answer gives no signal to wait for, so the test allows a fixed time
                // in which a wrong row would have shown up.
                QTest::qWait(300);
                QCOMPARE(dlg.list->count(), 0);
                script.answer(1, two());
                QTRY_COMPARE_WITH_TIMEOUT(dlg.list->count(), 2, 20000);
            }
            QTest::qWait(300);
            QCOMPARE(dlg.list->count(), 2);
            QCOMPARE(dlg.list->item(0)->text().left(7), QStringLiteral("Jazz FM"));
        }
    }

    // A search that cannot run still has to outdate the one before it; otherwise the Russian
    // result would arrive later and overwrite the hint.
    void whole_world_without_text_gives_the_hint_and_drops_the_running_search() {
        SearchScript script(two());
        Window win;
        RadioCatalog dlg(nullptr, win.play(), win.add(), script.fn());
        QTRY_COMPARE_WITH_TIMEOUT(dlg.list->count(), 2, 20000);
        // Set after the opening search has delivered its rows, so that the Russian search is the
        // first to be kept waiting.
        script.hold();
        dlg.country->setCurrentIndex(1);  // Россия: searches at once
        QVERIFY(script.wait_calls(2));
        QCOMPARE(script.calls()[1], (Call{"", "RU", ""}));
        dlg.text->setText(QStringLiteral("   "));
        dlg.tag->setText(QStringLiteral(" \t"));
        dlg.country->setCurrentIndex(4);  // Весь мир, blank fields: nothing to search for
        QCOMPARE(dlg.info->text(), QStringLiteral("Для всего мира введите название или жанр"));
        // The number counts attempts, not calls: 1 for the opening, 2 for "Россия", 3 for the
        // refused world search. The script has seen two calls, and the waiting answer belongs to
        // number 2, which is no longer current.
        QCOMPARE(dlg.request_number(), 3L);
        // An empty result shows the difference clearly: accepted, it would clear the two rows.
        script.answer(1, {});
        QTest::qWait(300);
        QCOMPARE(script.calls().size(), std::size_t(2));
        QCOMPARE(dlg.list->count(), 2);  // rows kept, the RU result dropped
        QCOMPARE(dlg.info->text(), QStringLiteral("Для всего мира введите название или жанр"));
    }

    void return_and_the_find_button_search_with_the_current_fields() {
        SearchScript script;
        Window win;
        RadioCatalog dlg(nullptr, win.play(), win.add(), script.fn());
        QVERIFY(script.wait_calls(1));
        // Choosing a country normally searches at once. With the signals blocked the index changes
        // silently, so the next search comes from the Return key alone.
        dlg.country->blockSignals(true);
        dlg.country->setCurrentIndex(4);
        dlg.country->blockSignals(false);
        dlg.tag->setText(QStringLiteral(" lounge "));
        QTest::keyClick(dlg.tag, Qt::Key_Return);
        QVERIFY(script.wait_calls(2));
        // With the world chosen a genre is enough to search, even though the name field is empty.
        QCOMPARE(script.calls()[1], (Call{"", "", "lounge"}));
        dlg.text->setText(QStringLiteral("Радио"));
        QTest::keyClick(dlg.text, Qt::Key_Return);
        QVERIFY(script.wait_calls(3));
        QCOMPARE(script.calls()[2], (Call{"Радио", "", "lounge"}));
        button(&dlg, QStringLiteral("НАЙТИ"))->click();
        QVERIFY(script.wait_calls(4));
        QCOMPARE(script.calls()[3], (Call{"Радио", "", "lounge"}));
    }

    // The script turns a non-empty error into an exception on the search thread; the dialog has to
    // catch it, show its text unchanged and remove the rows of the earlier success.
    void a_failed_search_empties_the_list_and_shows_the_failure() {
        SearchScript script(two());
        Window win;
        RadioCatalog dlg(nullptr, win.play(), win.add(), script.fn());
        QTRY_COMPARE_WITH_TIMEOUT(dlg.list->count(), 2, 20000);
        script.hold();
        dlg.search();
        QVERIFY(script.wait_calls(2));
        // Index 1, because the opening search was call 0 and was answered at once.
        script.answer(1, {}, "каталог радио недоступен (HTTP 503)");
        QTRY_COMPARE_WITH_TIMEOUT(dlg.info->text(),
                                  QStringLiteral("каталог радио недоступен (HTTP 503)"), 20000);
        QCOMPARE(dlg.list->count(), 0);
    }

    void listen_and_add_hand_the_current_record_to_the_window() {
        SearchScript script(two());
        Window win;
        RadioCatalog dlg(nullptr, win.play(), win.add(), script.fn());
        QTRY_COMPARE_WITH_TIMEOUT(dlg.list->count(), 2, 20000);
        const QString shown = dlg.info->text();
        button(&dlg, QStringLiteral("▶ ПОСЛУШАТЬ"))->click();
        button(&dlg, QStringLiteral("+ В МОИ СТАНЦИИ"))->click();
        // Filling the list selects no row, so both buttons must leave the window uncalled and the
        // status line as it was.
        QVERIFY(win.calls.empty());  // no current row
        QCOMPARE(dlg.info->text(), shown);

        dlg.list->setCurrentRow(1);
        button(&dlg, QStringLiteral("▶ ПОСЛУШАТЬ"))->click();
        QCOMPARE(win.calls.size(), std::size_t(1));
        QCOMPARE(win.calls[0].first, std::string("play"));
        // Comparing with a fresh two() shows that the record passed through the list item and the
        // callback unchanged.
        QCOMPARE(win.calls[0].second, two()[1]);
        QCOMPARE(dlg.info->text(), QStringLiteral("Играет: Rock (через 2–3 секунды)"));

        dlg.list->setCurrentRow(0);
        button(&dlg, QStringLiteral("+ В МОИ СТАНЦИИ"))->click();
        QCOMPARE(win.calls.size(), std::size_t(2));
        QCOMPARE(win.calls[1].first, std::string("add"));
        QCOMPARE(win.calls[1].second.dump(), two()[0].dump());  // key order kept as well
        QCOMPARE(dlg.info->text(), QStringLiteral("Добавлено: Jazz FM"));

        // a double-click listens to the row it made current
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // The dialog is shown first so that the list is laid out and the row has a real position
        // for the mouse.
        const QRect r = dlg.list->visualItemRect(dlg.list->item(1));
        // Row 0 is current from the step before; this click moves to row 1 and must not play by
        // itself. The double-click then brings the total from 2 to exactly 3.
        QTest::mouseClick(dlg.list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(dlg.list->viewport(), Qt::LeftButton, {}, r.center());
        QTRY_COMPARE(win.calls.size(), std::size_t(3));
        QCOMPARE(win.calls[2].first, std::string("play"));
        QCOMPARE(win.calls[2].second, two()[1]);
        QVERIFY(dlg.isVisible());
    }

    void a_search_ending_after_the_dialog_is_gone_reaches_nothing() {
        SearchScript script;
        script.hold();
        Window win;
        auto dlg = std::make_unique<RadioCatalog>(nullptr, win.play(), win.add(), script.fn());
        QVERIFY(script.wait_calls(1));
        // The search is still waiting in the script, and its answer comes after this line.
        // Destroying the dialog therefore must not wait for the search thread, or the test would
        // hang here. The script's state is shared with the search function, so the thread can
        // still use it.
        dlg.reset();
        script.answer(0, two());
        QTest::qWait(300);  // the thread ends quietly; a crash or sanitizer report fails here
        QVERIFY(win.calls.empty());
    }

    // The shown dialog with its focus in a field: one Return is one request to the directory,
    // the default-button press that a dialog makes of a Return included.
    void one_return_is_one_search_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("name") << "text";
        QTest::newRow("genre") << "tag";
    }
    void one_return_is_one_search() {
        QFETCH(QString, field);
        vemra::test::TempEnv env;
        vemra::test::TestCa ca;
        // Each certificate is issued for the very address its server listens on, as the client
        // connects by that host name.
        vemra::test::HttpsServer a("127.0.8.12", ca.issue({"127.0.8.12"}));
        vemra::test::HttpsServer b("127.0.8.13", ca.issue({"127.0.8.13"}));
        use_mirrors(ca, {a.host(), b.host()});
        // Adds up both mirrors, since either may serve a request; a repeat sent to the other one
        // is counted too.
        const auto searches = [&] {
            return a.count("/json/stations/search") + b.count("/json/stations/search");
        };
        Window win;
        RadioCatalog dlg(nullptr, win.play(), win.add());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QTRY_VERIFY_WITH_TIMEOUT(dlg.info->text().startsWith(QStringLiteral("Найдено")), 20000);
        QCOMPARE(searches(), std::size_t(1));

        QLineEdit* edit = field == "text" ? dlg.text : dlg.tag;
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit));
        edit->setText(QStringLiteral("jazz"));
        QTest::keyClick(edit, Qt::Key_Return);
        // The status before the Return began with the same word, so this wait proves little alone;
        // the request count and the request number below show that exactly one new search ran.
        QTRY_VERIFY_WITH_TIMEOUT(dlg.info->text().startsWith(QStringLiteral("Найдено")), 20000);
        QTest::qWait(300);  // a second request would have reached a mirror by now
        QCOMPARE(searches(), std::size_t(2));
        QCOMPARE(dlg.request_number(), 2L);
        QVERIFY(dlg.isVisible());

        button(&dlg, QStringLiteral("НАЙТИ"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(searches(), std::size_t(3), 20000);
        // Opening, Return and button make 3, in step with the requests the mirrors received.
        QCOMPARE(dlg.request_number(), 3L);
        // The directory set above names servers and a CA file that end with this function, so it
        // is taken out of use before they are destroyed.
        vemra::radio::set_default_directory(nullptr);
    }

    // A directory that ignores the limit and answers 10 000 stations: the list holds the
    // stations the request asked for, the first 150 in the directory's order, after the
    // built-in ones for "KG".
    void an_answer_over_the_limit_keeps_what_was_asked_for() {
        vemra::test::TempEnv env;
        vemra::test::TestCa ca;
        vemra::test::HttpsServer mirror("127.0.8.14", ca.issue({"127.0.8.14"}));
        // The stations are numbered from 0, so the name of a row tells its place in the answer and
        // a changed order would be noticed.
        nlohmann::json many = nlohmann::json::array();
        for (int i = 0; i < 10000; ++i)
            many.push_back({{"stationuuid", "u-" + std::to_string(i)},
                            {"name", "Станция " + std::to_string(i)},
                            {"url_resolved", "https://s" + std::to_string(i) + ".test/live"}});
        mirror.set_search_answer(many.dump());
        use_mirrors(ca, {mirror.host()});
        Window win;
        RadioCatalog dlg(nullptr, win.play(), win.add());
        QTRY_VERIFY_WITH_TIMEOUT(dlg.info->text().startsWith(QStringLiteral("Найдено")), 20000);
        const auto builtin = int(vemra::radio::KG_BUILTIN.size());
        // The limit applies to the directory's part, not to the whole list. With 11 built-in
        // stations, "KG" gives 161 rows: "Станция 0" stands at index 11 and "Станция 149" at index
        // 160.
        QCOMPARE(dlg.list->count(), builtin + 150);
        QCOMPARE(dlg.info->text(), QStringLiteral("Найдено: %1").arg(builtin + 150) + FOUND_TAIL);
        QCOMPARE(dlg.list->item(builtin)->text(), QStringLiteral("Станция 0"));
        QCOMPARE(dlg.list->item(builtin + 149)->text(), QStringLiteral("Станция 149"));

        dlg.country->setCurrentIndex(1);  // "Россия": no built-in rows
        QTRY_COMPARE_WITH_TIMEOUT(mirror.count("/json/stations/search"), std::size_t(2), 20000);
        // The total differs from the one for "KG", so this wait cannot be satisfied by the status
        // line of the earlier search.
        QTRY_COMPARE_WITH_TIMEOUT(dlg.info->text(), QStringLiteral("Найдено: 150") + FOUND_TAIL,
                                  20000);
        QCOMPARE(dlg.list->count(), 150);
        QCOMPARE(dlg.list->item(149)->text(), QStringLiteral("Станция 149"));
        // Both recorded requests must have asked for 150; the cut is thus made to the number
        // requested, not to one of the list's own.
        for (const auto& r : mirror.requests()) {
            const auto pairs = r.params();
            QVERIFY(std::find(pairs.begin(), pairs.end(),
                              std::pair<std::string, std::string>("limit", "150")) != pairs.end());
        }
        vemra::radio::set_default_directory(nullptr);
    }

    // The real client on loopback HTTPS mirrors.
    void the_directory_results_follow_the_built_in_stations() {
        vemra::test::TempEnv env;
        vemra::test::TestCa ca;
        vemra::test::HttpsServer mirror("127.0.8.11", ca.issue({"127.0.8.11"}));
        mirror.set_search_answer(
            nlohmann::json::array({{{"stationuuid", "u-9"},
                                    {"name", "Дир FM"},
                                    {"url_resolved", "https://dir.test/fm"},
                                    {"codec", "MP3"},
                                    {"bitrate", 128},
                                    {"countrycode", "KG"},
                                    {"tags", "поп"}},
                                   {{"name", "bad"}, {"url_resolved", "file:///etc/passwd"}}})
                .dump());
        use_mirrors(ca, {mirror.host()});
        Window win;
        RadioCatalog dlg(nullptr, win.play(), win.add());
        // 11 built-in stations and one from the mirror. The second entry of the answer is left out
        // because its address is a file one and not a web address.
        QTRY_COMPARE_WITH_TIMEOUT(dlg.list->count(), 12, 20000);
        QCOMPARE(dlg.list->item(0)->text(),
                 QStringLiteral("Европа Плюс Кыргызстан   [AAC 64k]   — поп, хиты"));
        QCOMPARE(dlg.list->item(5)->text(),
                 QStringLiteral("Кыргызстан Обондору Gold   — кыргызская музыка, золотые"));
        // Index 11 is the first place after the built-in rows 0 to 10.
        QCOMPARE(dlg.list->item(11)->text(), QStringLiteral("Дир FM   [MP3 128k]   — поп"));
        QCOMPARE(dlg.info->text(), QStringLiteral("Найдено: 12") + FOUND_TAIL);
        QCOMPARE(mirror.count("/json/stations/search"), std::size_t(1));
        QCOMPARE(mirror.requests()[0].header("User-Agent"),
                 QByteArray("VemraTesk/0.2").toStdString());

        // the directory gone: "Кыргызстан" still lists the built-in stations
        mirror.set_mode(vemra::test::HttpsServer::Mode::status, 503);
        dlg.text->setText(QStringLiteral("обондору"));
        dlg.search();
        // The text filters the built-in stations as well, leaving 4 of the 11. The failure is not
        // shown here, since there are still rows to offer.
        QTRY_COMPARE_WITH_TIMEOUT(dlg.list->count(), 4, 20000);
        QCOMPARE(dlg.info->text(), QStringLiteral("Найдено: 4") + FOUND_TAIL);
        dlg.country->setCurrentIndex(1);
        // "Россия" has no built-in stations to fall back on, so the same failure now empties the
        // list and its message takes the status line.
        QTRY_COMPARE_WITH_TIMEOUT(dlg.info->text(),
                                  QStringLiteral("каталог радио недоступен (HTTP 503)"), 20000);
        QCOMPARE(dlg.list->count(), 0);
        vemra::radio::set_default_directory(nullptr);
    }
};

// Supplies main() with the QApplication that widgets need. The include after it brings in the code
// moc generates for a Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(DirectoryDialogTest)
#include "directory_dialog_qtest.moc"
