// The operator's station list in the real window: rows, adding once by address, adding by
// hand through the two input dialogs, removing, and the colours after a skin switch.
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QTimer>
#include <QtTest>
#include <optional>

#include "dialogs/directory_dialog.hpp"
#include "radio/directory.hpp"
#include "skins/skins.hpp"
#include "tests/app/playlist_fixture.hpp"

using vemra::app::MainWindow;
using vemra::app::test::row_texts;
using vemra::app::test::WindowEnv;
using vemra::config::Json;

namespace {

// Works the operator's station list through the window's own methods and compares the rows, the
// status line and the saved settings with what was put in. The station helper builds a full record
// whose fields the tests compare as dumped text, so key order counts. Calls that open a modal
// dialog block until it closes, so the answers come from timers that fire inside the dialog's
// event loop: DialogAnswers for the input dialogs, a local poll timer for the catalog. Each test
// has a WindowEnv of its own, and some prepare it before they ask for the window.
Json station(const std::string& name, const std::string& url, const std::string& codec = "",
             int bitrate = 0, const std::string& uuid = "") {
    return Json{{"name", name},       {"url", url},      {"tags", "pop"}, {"codec", codec},
                {"bitrate", bitrate}, {"country", "KG"}, {"uuid", uuid}};
}

// Answers the input dialogs that open while it lives, one reply each: a text to accept, or
// nullopt to cancel. Records each dialog's title and label.
class DialogAnswers {
  public:
    // Must be created before the call that opens the dialog, because that call does not return
    // until the dialog is closed. The timer looks for a modal input dialog every 10 ms and gives
    // it the next reply.
    explicit DialogAnswers(QList<std::optional<QString>> replies) : left_(std::move(replies)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            // A dialog may still be the active modal widget on a later tick, so the "answered"
            // mark keeps it from using up the reply meant for the next one. With no replies left,
            // a dialog is not touched.
            if (!d || !d->isVisible() || d->property("answered").toBool() || left_.isEmpty())
                return;
            d->setProperty("answered", true);
            seen << d->windowTitle() + " | " + d->labelText();
            const std::optional<QString> r = left_.takeFirst();
            if (r) {
                // The text has to be in place before accept, which ends the dialog with whatever
                // value it holds.
                d->setTextValue(*r);
                d->accept();
            } else {
                d->reject();
            }
        });
        timer_.start(10);
    }
    // One entry per answered dialog, so its size also tells how many dialogs were opened.
    QStringList seen;

  private:
    QList<std::optional<QString>> left_;
    // A member, so the connection whose lambda uses this object ends together with it.
    QTimer timer_;
};

// The row must exist: item() returns null for a row outside the list.
QColor color_of(const MainWindow& w, int row) {
    return w.stations->item(row)->foreground().color();
}

}  // namespace

class StationsList : public QObject {
    Q_OBJECT

  private slots:
    void addOncePerAddressAndLabelRows() {
        WindowEnv env;
        auto w = env.window();
        w->status->clear();  // the sound devices may have left a message
        // The three addresses differ only by a closing slash or a capital letter, and all are
        // accepted: addresses are compared as exact text.
        w->add_station(station("Радио А", "http://127.0.0.1:1/a", "AAC", 64, "u-1"));
        w->add_station(station("Plain", "http://127.0.0.1:1/a/"));
        w->add_station(station("Plain", "http://127.0.0.1:1/A"));
        // The bracket appears only for the record that has a codec and a bitrate; the others show
        // just number and name.
        QCOMPARE(row_texts(w->stations),
                 (QStringList{"1. Радио А   [AAC 64k]", "2. Plain", "3. Plain"}));
        QCOMPARE(w->radio_info->text(), QString("3 станц."));
        QVERIFY(w->status->text().isEmpty());

        const std::string before = env.saved_bytes();
        // Another name does not help: the address alone decides. The refusal sets the status line
        // and leaves both the list and the bytes of the file as they were.
        w->add_station(station("Same address", "http://127.0.0.1:1/a"));
        QCOMPARE(w->status->text(), QString("Эта станция уже в списке"));
        QCOMPARE(w->stations->count(), 3);
        QCOMPARE(env.saved_bytes(), before);

        // The record is stored whole, keys in order.
        const Json saved = env.saved().at("stations");
        QCOMPARE(saved.size(), std::size_t(3));
        // Comparing the dumps checks the order of the keys as well as their values.
        QCOMPARE(saved.at(0).dump(),
                 station("Радио А", "http://127.0.0.1:1/a", "AAC", 64, "u-1").dump());
        QCOMPARE(w->_station_list(), saved);
    }

    void addressesFromOutsideMustBeHttp() {
        WindowEnv env;
        auto w = env.window();
        for (const char* url : {"file:///etc/passwd", "rtmp://127.0.0.1/x", "", "/tmp/a.mp3"}) {
            // Cleared on each pass, so the message found afterwards belongs to this address and
            // not to the one before.
            w->status->clear();
            w->add_station(station("Bad", url));
            QVERIFY(!w->status->text().isEmpty());
        }
        QCOMPARE(w->stations->count(), 0);
        w->add_station(station("Caps", "HTTPS://127.0.0.1:1/caps"));
        QCOMPARE(w->stations->count(), 1);
    }

    void addByHand() {
        WindowEnv env;
        auto w = env.window();
        {
            // Spaces around the address are trimmed, and a name of spaces only counts as empty, so
            // the address becomes the name.
            DialogAnswers answers({QString("  http://127.0.0.1:1/live  "), QString("  ")});
            w->_radio_add_url();
            QCOMPARE(answers.seen,
                     (QStringList{"Своя станция | Ссылка на поток (http://... или https://...):",
                                  "Своя станция | Название:"}));
        }
        {
            // Cancelling the name dialog does not cancel the station; it is added with its address
            // as the name.
            DialogAnswers answers({QString("https://127.0.0.1:1/two"), std::nullopt});
            w->_radio_add_url();
        }
        {
            DialogAnswers answers({QString("http://127.0.0.1:1/three"), QString(" Моё ")});
            w->_radio_add_url();
        }
        QCOMPARE(row_texts(w->stations), (QStringList{"1. http://127.0.0.1:1/live",
                                                      "2. https://127.0.0.1:1/two", "3. Моё"}));
        // A station added by hand still gets all seven keys, with empty strings and a zero bitrate
        // for what is not known.
        QCOMPARE(env.saved().at("stations").at(0).dump(),
                 R"({"name":"http://127.0.0.1:1/live","url":"http://127.0.0.1:1/live",)"
                 R"("tags":"","codec":"","bitrate":0,"country":"","uuid":""})");

        // Refused silently: cancelled, capitals, no scheme; nothing asks for a name then.
        w->status->clear();
        for (const std::optional<QString>& url :
             {std::optional<QString>(), std::optional<QString>("HTTP://127.0.0.1:1/x"),
              std::optional<QString>("127.0.0.1:1/x")}) {
            // The second reply is there to catch a name dialog that should not open: if it did,
            // seen would have two entries.
            DialogAnswers answers({url, QString("never asked")});
            w->_radio_add_url();
            QCOMPARE(answers.seen.size(), 1);
        }
        QCOMPARE(w->stations->count(), 3);
        QVERIFY(w->status->text().isEmpty());
    }

    void removeSelectedAndRenumber() {
        WindowEnv env;
        auto w = env.window();
        for (const char* n : {"a", "b", "c", "d"})
            w->add_station(station(n, std::string("http://127.0.0.1:1/") + n));
        w->stations->setSelectionMode(QAbstractItemView::MultiSelection);
        // Rows 0 and 2 together test the order of removal. Taking out row 0 first and then row 2
        // of the shortened list would remove "d" and leave "b" and "c"; the right result is "b"
        // and "d".
        w->stations->item(0)->setSelected(true);
        w->stations->item(2)->setSelected(true);
        w->_radio_remove();
        QCOMPARE(row_texts(w->stations), (QStringList{"1. b", "2. d"}));
        QCOMPARE(w->radio_info->text(), QString("2 станц."));
        QCOMPARE(env.saved().at("stations").size(), std::size_t(2));

        // With the file gone, a later read can find the two stations only if _radio_remove saves
        // even when nothing is selected.
        std::filesystem::remove(vemra::config::SETTINGS());
        w->stations->clearSelection();
        w->_radio_remove();
        QCOMPARE(w->stations->count(), 2);
        QCOMPARE(env.saved().at("stations").size(), std::size_t(2));  // saved again
    }

    void catalogAddsItsStationsOnce() {
        WindowEnv env;
        // A directory that cannot be reached: the built-in stations are still offered.
        vemra::radio::DirectoryConfig cfg;
        cfg.hosts = {"127.0.0.1:1"};
        // Has to be set before the catalog opens, and is set back to null afterwards so that this
        // unreachable directory does not stay in use.
        vemra::radio::set_default_directory(std::make_shared<const vemra::radio::Directory>(cfg));
        auto w = env.window();
        w->status->clear();
        vemra::config::Json offered;
        bool answered = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d =
                qobject_cast<vemra::dialogs::RadioCatalog*>(QApplication::activeModalWidget());
            // The dialog may open with an empty list, so the timer keeps polling until there is a
            // row to choose. The answered flag makes the steps below run once.
            if (!d || answered || d->list->count() == 0) return;
            answered = true;
            d->list->setCurrentRow(0);
            offered = d->_current().value();
            // The first call adds the station and the second meets the rule of one row per
            // address, which leaves the status message checked below.
            d->_add();
            d->_add();
            // Closes the dialog so that _radio_catalog can return to the test.
            d->reject();
        });
        poll.start(20);
        w->_radio_catalog();
        vemra::radio::set_default_directory(nullptr);
        QVERIFY(answered);
        QCOMPARE(w->stations->count(), 1);
        QCOMPARE(w->_station_list().at(0), offered);
        QCOMPARE(w->status->text(), QString("Эта станция уже в списке"));
        QCOMPARE(env.saved().at("stations").at(0), offered);
    }

    void highlightFollowsModeAndSkin() {
        WindowEnv env;
        auto w = env.window();
        w->add_station(station("a", "http://127.0.0.1:1/a"));
        w->add_station(station("b", "http://127.0.0.1:1/b"));
        // Mode and address are set by hand, with nothing playing: the highlight depends on these
        // two values and is brought up to date by _renumber_stations.
        w->mode = "radio";
        w->_station_url = "http://127.0.0.1:1/b";
        w->_renumber_stations();
        QCOMPARE(color_of(*w, 0), QColor("#00e800"));
        QCOMPARE(color_of(*w, 1), QColor("#ffffff"));
        // Switching the skin must recolour existing rows by itself; _renumber_stations is not
        // called here.
        w->apply_skin("graphite");
        QCOMPARE(color_of(*w, 0), QColor("#e2e8f0"));
        QCOMPARE(color_of(*w, 1), QColor("#60a5fa"));
        // The address still matches row 1, but outside radio mode no station is highlighted.
        w->mode = "file";
        w->_renumber_stations();
        QCOMPARE(color_of(*w, 1), QColor("#e2e8f0"));
        w->apply_skin("classic");
    }
};

QTEST_MAIN(StationsList)
#include "stations_list_qtest.moc"
