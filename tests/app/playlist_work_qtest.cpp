// The work the playlist does for long lists, counted rather than timed: writes to rows for a
// scan's reports, removals for a selection, relabelling for the moves of one drop. Each case
// also checks that the rows end exactly as the labelling rules give them.
#include <QDrag>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>
#include <filesystem>
#include <thread>

#include "app/playlist_rules.hpp"
#include "skins/skins.hpp"
#include "tests/app/playlist_fixture.hpp"

using vemra::app::MainWindow;
using vemra::app::test::row_texts;
using vemra::app::test::saved_list;
using vemra::app::test::WindowEnv;

namespace {

constexpr int WAIT_MS = 60000;

// A playlist row that counts what is written to it besides its path: each write is work the
// list (and its view) does for that row.
class CountedRow : public QListWidgetItem {
  public:
    CountedRow(const QString& path, long long* writes) : writes_(writes) {
        QListWidgetItem::setData(Qt::UserRole, path);
    }
    void setData(int role, const QVariant& value) override {
        if (role != Qt::UserRole) ++*writes_;
        QListWidgetItem::setData(role, value);
    }

  private:
    long long* writes_;
};

// What the labelling rules give for every row and for the count line.
struct Expected {
    QStringList texts;
    QString summary;
};
Expected expected(const MainWindow& w) {
    Expected e;
    double total = 0.0;
    for (int r = 0; r < w.playlist->count(); ++r) {
        const QString path = w.playlist->item(r)->data(Qt::UserRole).toString();
        std::optional<double> d;
        if (auto it = w.durations.find(path); it != w.durations.end()) d = it->second;
        if (d && *d != 0.0) total += *d;
        e.texts << vemra::app::playlist_label(r, path, d);
    }
    e.summary = vemra::app::playlist_summary(w.playlist->count(), total);
    return e;
}

QStringList paths_of(const MainWindow& w) {
    return w._paths();
}

}  // namespace

class PlaylistWork : public QObject {
    Q_OBJECT

    static QColor fg_of(const MainWindow& w, int row) {
        return w.playlist->item(row)->foreground().color();
    }

  private slots:
    // A real scan of n files in n rows writes each row a bounded number of times, not once per
    // report; the rows, their times and the total end as the rules give them.
    void scanWritesEachRowAFewTimesNotOncePerReport() {
        WindowEnv env;
        const QString tone = env.tone("tone.mp3", 1.5, "-b:a 64k");
        const QString empty = env.path("empty.mp3");
        vemra::test::write_file(env.media() / "empty.mp3", "not audio");
        auto w = env.window();
        constexpr int FILES = 400;
        QStringList paths;
        for (int i = 0; i < FILES; ++i) {
            const QString p = env.path("long/Песня номер " + std::to_string(i) + ".mp3");
            std::filesystem::create_directories((env.media() / "long"));
            std::filesystem::create_hard_link(tone.toStdString(), p.toStdString());
            paths << p;
        }
        // A file in two rows and one that gives no length: the total counts the first twice
        // and the second not at all.
        paths << paths.at(7) << empty;
        long long writes = 0;
        for (const QString& p : paths) w->playlist->addItem(new CountedRow(p, &writes));
        w->_renumber();
        const int rows = w->playlist->count();
        QCOMPARE(writes, 2LL * rows);  // a text and a colour each

        writes = 0;
        vemra::app::test::DurationReports reports(w->bridge.get());
        w->_scan_durations();
        QTRY_COMPARE_WITH_TIMEOUT(int(reports.paths.size()), rows, WAIT_MS);
        const Expected want = expected(*w);
        QTRY_COMPARE_WITH_TIMEOUT(row_texts(w->playlist), want.texts, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(w->pl_info->text(), want.summary, WAIT_MS);
        QVERIFY(w->playlist->item(0)->text().endsWith("   00:01"));
        QCOMPARE(w->playlist->item(rows - 1)->text(), QString::number(rows) + ". empty");
        // One text and one colour per row that a report touched; relabelling all rows per
        // report would be rows x rows.
        QVERIFY2(writes <= 3LL * rows, qPrintable(QString::number(writes)));

        // A full pass now finds every row already right.
        w->_renumber();
        QCOMPARE(row_texts(w->playlist), want.texts);
        QCOMPARE(w->pl_info->text(), want.summary);
        for (int r = 0; r < rows; ++r) QCOMPARE(fg_of(*w, r), vemra::skins::T.color("list_fg"));
    }

    // Added rows enter the list already labelled: the view hears of each new row once, by its
    // insertion, and never again for its text and colour; the rows above are not written.
    void addedRowsEnterLabelled() {
        WindowEnv env;
        auto w = env.window();
        QStringList first;
        QStringList more;
        for (int i = 0; i < 50; ++i) first << env.path("a" + std::to_string(i) + ".mp3");
        for (int i = 0; i < 300; ++i) more << env.path("b" + std::to_string(i) + ".mp3");
        // Known durations: no scan starts, so nothing relabels the rows afterwards.
        for (int i = 0; i < 350; ++i) w->durations[(first + more).at(i)] = 1.0 + i;
        w->add_paths(first);
        w->current = 3;
        w->_current_item = w->playlist->item(3);
        w->_renumber();

        QSignalSpy changed(w->playlist->model(), &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(w->playlist->model(), &QAbstractItemModel::rowsInserted);
        w->add_paths(more);
        QCOMPARE(inserted.count(), 300);
        QCOMPARE(changed.count(), 0);
        const Expected want = expected(*w);
        QCOMPARE(row_texts(w->playlist), want.texts);
        QCOMPARE(w->pl_info->text(), want.summary);
        QCOMPARE(fg_of(*w, 3), vemra::skins::T.color("list_hl"));
        QCOMPARE(fg_of(*w, 349), vemra::skins::T.color("list_fg"));
        QCOMPARE(saved_list(env.saved(), "playlist"), first + more);
    }

    // Reports that arrive in any order, replace earlier ones or name paths no row holds leave
    // the rows and the total as one full pass over the final durations gives them.
    void reportsInAnyOrderEndAsAFullPass() {
        WindowEnv env;
        auto w = env.window();
        vemra::app::test::DurationReports reports(w->bridge.get());
        QStringList paths;
        for (int i = 0; i < 300; ++i) paths << env.path("r" + std::to_string(i % 250) + ".mp3");
        w->add_paths(paths);  // the files do not exist: the scan gives them 0
        QTRY_COMPARE_WITH_TIMEOUT(int(reports.paths.size()), 300, WAIT_MS);
        // More reports from another thread, as from a scan: in reverse row order, one for a
        // path no row holds, then new values for paths measured before.
        std::thread([b = w->bridge, paths] {
            for (int i = int(paths.size()) - 1; i >= 0; --i)
                emit b->duration(paths.at(i), 0.1 * (i % 13) + 61.37 * (i % 5));
            emit b->duration(QStringLiteral("/nowhere/else.mp3"), 99.0);
            for (int i = 0; i < 40; ++i) emit b->duration(paths.at(i * 3), 3599.95 / (i + 1));
        }).join();
        QTRY_COMPARE_WITH_TIMEOUT(int(reports.paths.size()), 300 + 341, WAIT_MS);
        QCOMPARE(w->durations.size(), std::size_t(251));
        const Expected want = expected(*w);
        QTRY_COMPARE_WITH_TIMEOUT(row_texts(w->playlist), want.texts, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(w->pl_info->text(), want.summary, WAIT_MS);
        w->_renumber();
        QCOMPARE(w->pl_info->text(), want.summary);
    }

    // Removing selected rows takes each run of neighbouring rows in one removal, not one per
    // row; the mark, the numbers and the stored list follow as the rules say.
    void removalTakesWholeRunsAtOnce() {
        WindowEnv env;
        auto w = env.window();
        QStringList paths;
        for (int i = 0; i < 1000; ++i) paths << env.path(std::to_string(i) + ".mp3");
        w->add_paths(paths);
        w->current = 920;
        w->_current_item = w->playlist->item(920);
        w->_renumber();
        QItemSelection sel(w->playlist->model()->index(100, 0),
                           w->playlist->model()->index(899, 0));
        sel.select(w->playlist->model()->index(950, 0), w->playlist->model()->index(950, 0));
        sel.select(w->playlist->model()->index(0, 0), w->playlist->model()->index(0, 0));
        w->playlist->selectionModel()->select(sel, QItemSelectionModel::Select);
        QListWidgetItem* playing = w->_current_item;

        QSignalSpy removals(w->playlist->model(), &QAbstractItemModel::rowsRemoved);
        w->remove_selected();
        QCOMPARE(removals.count(), 3);

        QStringList kept;
        for (int i = 0; i < 1000; ++i)
            if (i != 0 && (i < 100 || i > 899) && i != 950) kept << paths.at(i);
        QCOMPARE(paths_of(*w), kept);
        QCOMPARE(saved_list(env.saved(), "playlist"), kept);
        QCOMPARE(w->current, 920 - 801);
        QCOMPARE(w->_current_item, playing);
        QCOMPARE(w->playlist->item(w->current), playing);
        QCOMPARE(fg_of(*w, w->current), vemra::skins::T.color("list_hl"));
        QCOMPARE(row_texts(w->playlist), expected(*w).texts);
        QCOMPARE(w->pl_info->text(), QString("198 шт. / 00:00"));
        QVERIFY(w->playlist->selectedItems().isEmpty());

        // Removing the playing row within a run clears the mark.
        w->playlist->selectionModel()->select(QItemSelection(w->playlist->model()->index(110, 0),
                                                             w->playlist->model()->index(130, 0)),
                                              QItemSelectionModel::Select);
        w->remove_selected();
        QCOMPARE(removals.count(), 4);
        QCOMPARE(w->current, -1);
        QVERIFY(w->_current_item == nullptr);
        QCOMPARE(w->playlist->count(), 198 - 21);
        QCOMPARE(row_texts(w->playlist), expected(*w).texts);
    }

    // The moves of one drop (one model move per dragged row, made while the view's drag runs)
    // relabel and save the list once, after the drop; the mark follows its row.
    void movesOfOneDropRelabelOnce() {
        WindowEnv env;
        auto w = env.window();
        long long writes = 0;
        QStringList paths;
        for (int i = 0; i < 300; ++i) {
            paths << env.path(std::to_string(i) + ".mp3");
            w->playlist->addItem(new CountedRow(paths.back(), &writes));
        }
        w->current = 5;
        w->_current_item = w->playlist->item(5);
        w->_renumber();
        std::filesystem::remove(vemra::config::SETTINGS());
        writes = 0;

        // The drag object the view makes when a drag starts, alive until the drop is done.
        auto* drag = new QDrag(w->playlist);
        for (int k = 0; k < 60; ++k)
            QVERIFY(w->playlist->model()->moveRow(QModelIndex(), 0, QModelIndex(),
                                                  w->playlist->count()));
        QVERIFY(w->playlist->item(w->current)->data(Qt::UserRole).toString() == paths.at(5));
        delete drag;
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(vemra::config::SETTINGS()), WAIT_MS);

        QStringList order = paths.mid(60) + paths.mid(0, 60);
        QCOMPARE(paths_of(*w), order);
        QCOMPARE(saved_list(env.saved(), "playlist"), order);
        QCOMPARE(w->current, 245);
        QCOMPARE(fg_of(*w, 245), vemra::skins::T.color("list_hl"));
        QCOMPARE(fg_of(*w, 5), vemra::skins::T.color("list_fg"));
        QCOMPARE(row_texts(w->playlist), expected(*w).texts);
        // One pass: a text and a colour per row at most, not one pass per moved row.
        QVERIFY2(writes <= 2LL * 300, qPrintable(QString::number(writes)));
    }
};

QTEST_MAIN(PlaylistWork)
#include "playlist_work_qtest.moc"
