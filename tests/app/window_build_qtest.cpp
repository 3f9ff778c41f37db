// The main window as construction leaves it: frame, engine settings from the record, the
// panels in their order with their texts, and what construction does not write.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <thread>

#include "skins/section_bar.hpp"
#include "skins/title_bar.hpp"
#include "tests/app/window_fixture.hpp"
#include "widgets/lcd.hpp"

using namespace vemra;
using vemra::test::Spk;

// Slots that open a window write their own record through env first, because the window takes its
// starting state from that file and env is one member shared by the whole run. The two
// monitor_target conversions need no window, as they call functions of MainWindow directly. Most
// checks read the widgets and the engine straight after open_window. The two bridge tests instead
// let the event loop run until the queued signals have arrived.
class WindowBuild : public QObject {
    Q_OBJECT
    test::WindowEnv env;

    // Three speakers that nobody answers for: a window on them starts no sink.
    static config::Json quiet() {
        // The third entry has no address and is disabled. It still counts as a speaker, so the
        // engine reports n = 3, but it is left out of the enabled addresses, which are the first
        // two.
        return test::settings_with({{"127.0.60.1", ""}, {"127.0.60.2", ""}, {"", "", false}});
    }

  private slots:
    void frame_and_size() {
        env.write(quiet());
        auto w = test::open_window();
        QCOMPARE(w->windowTitle(), QStringLiteral("Vemra Рамо"));
        // The mask keeps just the two flags under test, so other window hints that Qt or the
        // platform adds do not affect the result.
        QCOMPARE(w->windowFlags() & (Qt::FramelessWindowHint | Qt::Window),
                 Qt::FramelessWindowHint | Qt::Window);
        QVERIFY(w->acceptDrops());
        QCOMPARE(w->size(), QSize(560, 820));
        // The window is still hidden here, yet the timer, the watcher and the engine checked below
        // already run. None of them waits for the window to be shown.
        QVERIFY(!w->isVisible());
        auto* bar = w->findChild<skins::TitleBar*>();
        QVERIFY(bar);
        QCOMPARE(bar->title, QStringLiteral("VEMRA РАМО"));
        QVERIFY(w->timer && w->timer->isActive());
        // 33 ms gives about 30 ticks a second (1000 / 33 = 30.3).
        QCOMPARE(w->timer->interval(), 33);
        QVERIFY(w->watcher && w->watcher->running());
        QVERIFY(w->engine->_running.load());
    }

    // The record is completed and written before the window opens, since the engine is compared
    // with it as construction leaves it. Later edits of s would not reach this window.
    void engine_takes_the_record() {
        config::Json s = quiet();
        s["master"] = 0.29;
        s["spk_volume"] = {0.5, 0.25, 1.0};
        s["duck_percent"] = 0;
        s["mic_gain"] = 2.5;
        s["live_duck"] = "always";
        // With three speakers the valid rows are 0 to 2, so a stored 3 lies just past the last one
        // and has to come out as MONITOR_ALL below.
        s["monitor_target"] = 3;
        env.write(s);
        auto w = test::open_window();
        QCOMPARE(w->engine->n.load(), 3);
        QCOMPARE(w->engine->master.load(), 0.29);
        // In binary floating point 0.29 * 100 is slightly under 29, so truncation gives 28 where
        // rounding would give 29. Placing the slider during the build must therefore not write its
        // own 0.28 back to the engine.
        QCOMPARE(w->master->value(), 28);  // truncated, and the engine keeps 0.29
        QCOMPARE(w->engine->spk_volume.values(), (std::vector<double>{0.5, 0.25, 1.0}));
        QCOMPARE(w->engine->duck_level.load(), 0.0);
        QCOMPARE(w->engine->mic_gain.load(), 2.5);
        QCOMPARE(*w->engine->live_duck.get(), std::string("always"));
        // The cast gives QCOMPARE an int on both sides, to match what load() returns.
        QCOMPARE(w->engine->monitor_target.load(), int(engine::Engine::MONITOR_ALL));

        // The engine's volumes are its own list; the record changes only when saved.
        w->engine->spk_volume.set(0, 0.75);
        // The engine now holds 0.75 for speaker 0 while the record still has the 0.5 it was opened
        // with. Code that needs the current volume has to ask the engine and not the record.
        QCOMPARE(w->s["spk_volume"][0].get<double>(), 0.5);
        w->master->setValue(55);
        // No event loop runs between moving the slider and this check, so the slider has to reach
        // the engine within setValue itself: 55 becomes 0.55.
        QCOMPARE(w->engine->master.load(), 0.55);
    }

    // The rule under test: 0 to n - 1 names one speaker and is kept, n or more means all, a
    // negative number means off, and the string "all" means all. The same number can change
    // meaning with the speaker count: 4 of 5 is a single speaker, while 3 of 3 is all.
    void monitor_target_normalised_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("expected");
        const int all = engine::Engine::MONITOR_ALL;
        const int off = engine::Engine::MONITOR_OFF;
        QTest::newRow("5 of 5") << "5" << 5 << all;
        QTest::newRow("7 of 5") << "7" << 5 << all;
        QTest::newRow("4 of 5") << "4" << 5 << 4;
        QTest::newRow("0 of 5") << "0" << 5 << 0;
        QTest::newRow("-1") << "-1" << 5 << off;
        QTest::newRow("all") << "\"all\"" << 5 << all;
        QTest::newRow("3 of 3") << "3" << 3 << all;
        // The engine's own code for "all" is no stored value.
        QTest::newRow("-2") << "-2" << 5 << off;
    }
    // The column holds JSON text and not a number, so that one table can supply both numbers and
    // the quoted string "all". Parsing gives each value the type it would have in the settings
    // file.
    void monitor_target_normalised() {
        QFETCH(QString, stored);
        QFETCH(int, n);
        QFETCH(int, expected);
        const auto v = config::Json::parse(stored.toStdString());
        QCOMPARE(app::MainWindow::monitor_from_setting(v, n), expected);
    }

    // The reverse direction takes no speaker count, because "all" is saved as a word. It therefore
    // stays "all" when speakers are added later, where a stored count would turn into a single
    // speaker: 3 is all of 3 but one row of 5.
    void monitor_target_saved_form() {
        QCOMPARE(app::MainWindow::monitor_to_setting(engine::Engine::MONITOR_ALL),
                 config::Json("all"));
        QCOMPARE(app::MainWindow::monitor_to_setting(engine::Engine::MONITOR_OFF),
                 config::Json(-1));
        QCOMPARE(app::MainWindow::monitor_to_setting(2), config::Json(2));
    }

    void body_panels_in_order() {
        env.write(quiet());
        auto w = test::open_window();
        QVBoxLayout* lay = w->body_lay;
        QCOMPARE(lay->count(), 8);
        // A nullptr marks a child whose object name is not checked. Those are identified below in
        // other ways: 1 and 3 by their type and text, 6 by being the pages widget itself.
        const char* names[] = {"panel", nullptr,  "panel", nullptr,
                               "panel", "tabbar", nullptr, "panel"};
        for (int i = 0; i < 8; ++i) {
            // widget() is null for a spacer or a nested layout, so the next check also proves that
            // each of the eight items is a real widget. Its message gives the index that failed.
            QWidget* child = lay->itemAt(i)->widget();
            QVERIFY2(child, qPrintable(QString::number(i)));
            // The source pages at index 6 alone have a stretch factor, so they take the spare
            // height when the window grows and the panels keep theirs.
            QCOMPARE(lay->stretch(i), i == 6 ? 1 : 0);
            if (names[i]) QCOMPARE(child->objectName(), QString::fromLatin1(names[i]));
        }
        auto* first_bar = qobject_cast<skins::SectionBar*>(lay->itemAt(1)->widget());
        auto* second_bar = qobject_cast<skins::SectionBar*>(lay->itemAt(3)->widget());
        QVERIFY(first_bar && second_bar);
        QCOMPARE(first_bar->text, QStringLiteral("КОЛОНКИ"));
        QCOMPARE(second_bar->text, QStringLiteral("ГОТОВЫЕ ОБЪЯВЛЕНИЯ"));
        QCOMPARE(lay->itemAt(6)->widget(), static_cast<QWidget*>(w->pages));
        // Four children share the name "panel", so the name cannot tell them apart. A known widget
        // inside each one shows which panel stands in which place.
        QVERIFY(lay->itemAt(0)->widget()->isAncestorOf(w->lcd));
        QVERIFY(lay->itemAt(2)->widget()->isAncestorOf(w->tiles_area));
        QVERIFY(lay->itemAt(4)->widget()->isAncestorOf(w->annlist));
        QVERIFY(lay->itemAt(7)->widget()->isAncestorOf(w->status));
    }

    void transport_row() {
        env.write(quiet());
        auto w = test::open_window();
        const QStringList kinds = {"prev", "play", "pause", "stop", "next", "open"};
        const QStringList tips = {"Предыдущий", "Играть",    "Пауза",
                                  "Стоп",       "Следующий", "Добавить файлы"};
        QCOMPARE(int(w->transport.size()), 6);
        for (int i = 0; i < 6; ++i) {
            auto [button, kind] = w->transport[i];
            QCOMPARE(kind, kinds[i]);
            QCOMPARE(button->toolTip(), tips[i]);
            QCOMPARE(button->size(), QSize(30, 24));  // classic
            QVERIFY(!button->isCheckable());
            QVERIFY(!button->icon().isNull());
        }
        QCOMPARE(w->pos->minimum(), 0);
        // The position slider counts thousandths of the track and not seconds, so its range stays
        // the same for any length: 500 is the middle of a 10 s file, at 5 s.
        QCOMPARE(w->pos->maximum(), 1000);
        QCOMPARE(w->shuffle->text(), QStringLiteral("ПЕРЕМЕШ."));
        QCOMPARE(w->repeat->text(), QStringLiteral("ПОВТОР"));
        QCOMPARE(w->master->toolTip(), QStringLiteral("Общая громкость"));
        QCOMPARE(w->master->width(), 110);
    }

    // The "defaults" row stores no keys of its own, so it shows what the window makes of the
    // settings that quiet() already supplies: shuffle off, repeat and chime on.
    void switches_from_the_record_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("shuffle");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("chime");
        QTest::newRow("defaults") << "{}" << false << true << true;
        QTest::newRow("all on") << R"({"shuffle":true,"repeat":true,"chime":true})" << true << true
                                << true;
        QTest::newRow("all off") << R"({"shuffle":false,"repeat":false,"chime":false})" << false
                                 << false << false;
    }
    void switches_from_the_record() {
        QFETCH(QString, stored);
        QFETCH(bool, shuffle);
        QFETCH(bool, repeat);
        QFETCH(bool, chime);
        config::Json s = quiet();
        const config::Json extra = config::Json::parse(stored.toStdString());
        // The stored keys are laid over the quiet record one by one, so its speakers stay as they
        // are. extra is a named variable because items() only refers to the object, which has to
        // outlive the loop.
        for (const auto& [k, v] : extra.items()) s[k] = v;
        env.write(s);
        auto w = test::open_window();
        QCOMPARE(w->shuffle->isChecked(), shuffle);
        QCOMPARE(w->repeat->isChecked(), repeat);
        QCOMPARE(w->chime->isChecked(), chime);
    }

    void talk_controls() {
        env.write(quiet());
        auto w = test::open_window();
        QCOMPARE(w->all_btn->text(), QStringLiteral("ВСЕ"));
        QCOMPARE(w->all_btn->objectName(), QStringLiteral("tgt"));
        QVERIFY(w->all_btn->isCheckable() && w->all_btn->isChecked());
        QCOMPARE(w->all_btn->toolTip(), QStringLiteral("Объявления во все колонки"));
        QCOMPARE(w->air_lbl->property("tone").toString(), QStringLiteral("air"));
        QCOMPARE(w->chime->text(), QStringLiteral("Динь-дон"));
        QCOMPARE(w->ptt->text(), QStringLiteral("●  ДЕРЖИТЕ — ГОВОРИТЕ"));
        QCOMPARE(w->ptt->objectName(), QStringLiteral("ptt"));
        // The two microphone buttons differ in kind. This one is live while held, so it must not
        // latch, whereas live_btn below is checkable and stays on until it is pressed again.
        QVERIFY(!w->ptt->isCheckable());
        QCOMPARE(w->ptt->toolTip(),
                 QStringLiteral("Пока кнопка нажата — микрофон в эфире (или держите ПРОБЕЛ)"));
        QCOMPARE(w->live_btn->text(), QStringLiteral("🎤 ЖИВОЙ ЭФИР  F9"));
        QCOMPARE(w->live_btn->objectName(), QStringLiteral("live"));
        QVERIFY(w->live_btn->isCheckable() && !w->live_btn->isChecked());
        // Splitting the tooltip also fixes the number of lines and their breaks.
        QCOMPARE(w->live_btn->toolTip().split('\n'),
                 QStringList({"Нажали один раз — микрофон в эфире, пока не нажмёте снова.",
                              "Для ведущего с радиомикрофоном. Без динь-дона.",
                              "Музыка тише, пока говорят (меняется в настройках)."}));
        QCOMPARE(w->mic_state->width(), 130);
        QCOMPARE(w->mic_state->property("tone").toString(), QStringLiteral("num"));
        QCOMPARE(w->tiles_area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(w->tiles_area->widgetResizable());
        QCOMPARE(w->tiles_area->widget(), w->tiles_host);
        QCOMPARE(w->tiles_lay->spacing(), 4);

        QStringList caps;
        // Captions are found by object name, and the check is only that the four listed ones are
        // present. A further caption would not fail the test.
        for (QLabel* l : test::named<QLabel>(w.get(), "cap")) caps << l->text();
        for (const char* c : {"ГРОМК.", "КУДА ГОВОРИТЬ:", "МИКРОФОН:", "СЛУШАТЬ НА ПК:"})
            QVERIFY2(caps.contains(QString::fromUtf8(c)), c);

        QStringList ann_buttons;
        // The loop relies on every item of this column being a QPushButton, because the cast gives
        // null for a spacer or another kind of widget.
        for (int i = 0; i < w->_ann_col->count(); ++i)
            ann_buttons << qobject_cast<QPushButton*>(w->_ann_col->itemAt(i)->widget())->text();
        QCOMPARE(ann_buttons, QStringList({"▶ В ЭФИР", "■ СТОП", "+ ДОБАВИТЬ", "\u2212 УБРАТЬ"}));
        QCOMPARE(w->_ann_col->spacing(), 2);
        QVERIFY(w->annlist->height() >= 70);
    }

    void source_pages_and_bottom_bar() {
        env.write(quiet());
        auto w = test::open_window();
        QCOMPARE(w->tab_group->button(0)->text(), QStringLiteral("ПЛЕЙЛИСТ"));
        QCOMPARE(w->tab_group->button(1)->text(), QStringLiteral("РАДИО"));
        QVERIFY(w->tab_group->exclusive());
        QCOMPARE(w->playlist->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(w->playlist->dragDropMode(), QAbstractItemView::InternalMove);
        QCOMPARE(w->stations->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(w->stations->dragDropMode(), QAbstractItemView::InternalMove);
        QCOMPARE(w->pl_info->property("tone").toString(), QStringLiteral("val"));
        QCOMPARE(w->radio_info->property("tone").toString(), QStringLiteral("val"));
        QCOMPARE(w->status->property("tone").toString(), QStringLiteral("warn"));
        // Plain text matters because the status line shows file names: one that contains something
        // like <b> appears as written and is not taken for markup.
        QCOMPARE(w->status->textFormat(), Qt::PlainText);

        QStringList texts;
        // findChildren searches the whole tree, so this collects buttons from every panel and from
        // both source pages, including the page that is not showing.
        for (QPushButton* b : w->findChildren<QPushButton*>()) texts << b->text();
        for (const char* t :
             {"+ ФАЙЛЫ", "+ ПАПКА", "ОЧИСТИТЬ", "+ ИЗ КАТАЛОГА", "+ ССЫЛКА", "⚙ НАСТРОЙКИ"})
            QVERIFY2(texts.contains(QString::fromUtf8(t)), t);
        // One of the three is in the announcement column, checked by position in talk_controls.
        // The other two are elsewhere in the window.
        QCOMPARE(texts.count(QStringLiteral("\u2212 УБРАТЬ")), 3);
    }

    void stored_page_is_shown_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("playlist") << 0 << 0;
        QTest::newRow("radio") << 1 << 1;
        QTest::newRow("no such page") << 7 << 0;
    }
    void stored_page_is_shown() {
        QFETCH(int, stored);
        QFETCH(int, shown);
        config::Json s = quiet();
        s["source_tab"] = stored;
        env.write(s);
        auto w = test::open_window();
        QCOMPARE(w->pages->currentIndex(), shown);
        QVERIFY(w->tab_group->button(shown)->isChecked());
        // For the stored 7 the window shows page 0, yet the record keeps 7. Falling back to a
        // valid page must not count as a change by the user.
        QCOMPARE(w->s["source_tab"].get<int>(), stored);  // the build writes nothing
    }

    void tab_click_sets_the_record_but_writes_nothing() {
        env.write(quiet());
        auto w = test::open_window();
        // The bytes are read after the window has opened, so the later comparison covers the click
        // alone. The record in memory changes at once, but the file does not.
        const std::string before = env.settings_bytes();
        w->tab_group->button(1)->click();
        QCOMPARE(w->pages->currentIndex(), 1);
        QCOMPARE(w->s["source_tab"].get<int>(), 1);
        QCOMPARE(env.settings_bytes(), before);
        w->tab_group->button(1)->click();  // already checked: stays
        QVERIFY(w->tab_group->button(1)->isChecked());
        QCOMPARE(w->pages->currentIndex(), 1);
    }

    void f9_is_an_application_shortcut() {
        env.write(quiet());
        auto w = test::open_window();
        QShortcut* f9 = nullptr;
        for (QShortcut* sc : w->findChildren<QShortcut*>())
            if (sc->key() == QKeySequence(Qt::Key_F9)) f9 = sc;
        QVERIFY(f9);
        // An application-wide context lets F9 work while another window of the program, such as a
        // dialog, is active. The default context would limit it to this window.
        QCOMPARE(f9->context(), Qt::ApplicationShortcut);
    }

    void end_of_track_arrives_in_the_gui_thread() {
        env.write(quiet());
        auto w = test::open_window();
        QThread* seen = nullptr;
        int ends = 0;
        // Passing the window as context makes Qt run the lambda in the window's thread, whichever
        // thread emits the signal. Without it the lambda would run in the emitting thread and the
        // check on seen would prove nothing about the window.
        connect(w->bridge.get(), &app::Bridge::track_end, w.get(), [&] {
            seen = QThread::currentThread();
            ++ends;
        });
        w->engine->load(env.tone("short.wav", 0.3));
        w->engine->play();
        // The waiting macro runs the event loop, which a signal queued from another thread needs
        // for its delivery. The tone lasts 0.3 s, so 10 s is only the limit for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(ends, 1, 10000);
        QCOMPARE(seen, qApp->thread());
    }

    void durations_arrive_queued_and_in_order() {
        env.write(quiet());
        auto w = test::open_window();
        QStringList paths;
        bool gui_only = true;
        connect(w->bridge.get(), &app::Bridge::duration, w.get(), [&](const QString& p, double) {
            gui_only = gui_only && QThread::currentThread() == qApp->thread();
            paths << p;
        });
        // The worker has its own copy of the bridge pointer and never touches the window, which
        // belongs to the GUI thread.
        std::thread worker([b = w->bridge] {
            for (int i = 0; i < 20; ++i) emit b->duration(QString::number(i), i);
        });
        worker.join();  // the worker never waits for the window
        // All 20 signals were emitted before join returned, but the GUI thread has not run its
        // event loop since. An empty list therefore proves that they were queued and not delivered
        // directly in the worker.
        QVERIFY(paths.isEmpty());
        QStringList expected;
        for (int i = 0; i < 20; ++i) expected << QString::number(i);
        QTRY_COMPARE_WITH_TIMEOUT(paths, expected, 5000);
        QVERIFY(gui_only);
    }

    void address_provider_lists_enabled_speakers() {
        env.write(quiet());
        auto w = test::open_window();
        // Replaced whole, as the settings dialog does.
        w->s["speakers"] = config::Json::parse(R"([
            {"name": "A", "ip": "127.0.60.11", "enabled": true},
            {"name": "B", "ip": "127.0.60.12", "enabled": false},
            {"name": "C", "ip": "127.0.60.13"},
            {"name": "D", "ip": "", "enabled": true}])");
        // B is dropped because it is disabled. C has no "enabled" key and counts as enabled. D
        // stays although its address is empty, so this list filters on the flag alone.
        const std::vector<std::string> expected = {"127.0.60.11", "127.0.60.13", ""};
        QCOMPARE(w->_enabled_ips(), expected);
        // The watcher's list is a separate published copy. Replacing the speakers in the record
        // leaves it at the two old addresses until _publish_ips is called.
        QCOMPARE(*w->_watch_ips->get(), (std::vector<std::string>{"127.0.60.1", "127.0.60.2"}));
        w->_publish_ips();
        QCOMPARE(*w->_watch_ips->get(), expected);
    }
};

QTEST_MAIN(WindowBuild)
#include "window_build_qtest.moc"
