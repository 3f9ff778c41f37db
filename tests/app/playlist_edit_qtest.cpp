// Building the playlist in the real window: adding files and folders, labels and totals,
// removing, moving, clearing and drops, each change saved.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QtTest>

#include "app/playlist_rules.hpp"
#include "skins/skins.hpp"
#include "tests/app/playlist_fixture.hpp"

using vemra::app::MainWindow;
using vemra::app::test::row_texts;
using vemra::app::test::saved_list;
using vemra::app::test::WindowEnv;

// Drives a real main window through playlist changes and checks what each one leaves behind. Every
// slot builds its own WindowEnv, changes the list through the window's methods, the list's model
// or Qt events, then compares rows, marks and total, and where saving matters the settings file
// read back from disk. Nothing is played: the playing row is set by hand, and durations are mostly
// reported by direct calls.
class PlaylistEdit : public QObject {
    Q_OBJECT

    static QColor fg_of(const MainWindow& w, int row) {
        return w.playlist->item(row)->foreground().color();
    }
    static QColor hl() { return vemra::skins::T.color("list_hl"); }
    static QColor fg() { return vemra::skins::T.color("list_fg"); }

    // Makes row `r` the playing one the way play_index leaves it, without the engine.
    static void mark_playing(MainWindow& w, int r) {
        w.current = r;
        w._current_item = w.playlist->item(r);
        // The colours follow only when the rows are renumbered, so setting the two fields alone
        // would leave the old highlight.
        w._renumber();
    }

  private slots:
    // The expected order is by plain character code: 10 comes before 2, and B before a. A numeric
    // sort would swap the first pair, a case-blind one the second. The upper-case WAV extension
    // counts as audio, and a file given twice gets two rows.
    void filesAndFoldersInOrderOnlyAudio() {
        WindowEnv env;
        const QString dir = QString::fromStdString((env.media() / "album").string());
        for (const char* f : {"album/B.mp3", "album/a.mp3", "album/10.mp3", "album/2.mp3",
                              "album/notes.txt", "album/cd2/x.ogg", "single.WAV"})
            vemra::test::write_file(env.media() / f, "x");
        auto w = env.window();
        // Taken after the window is built, so that anything written while it starts is not
        // mistaken for a save by add_paths.
        const std::string before = env.saved_bytes();

        w->add_paths({env.path("album/notes.txt"), env.path("nothing-here")});
        QCOMPARE(w->playlist->count(), 0);
        QCOMPARE(env.saved_bytes(), before);  // nothing added: nothing saved

        w->add_paths({env.path("single.WAV"), dir, env.path("single.WAV")});
        const QStringList want = {env.path("single.WAV"), dir + "/10.mp3", dir + "/2.mp3",
                                  dir + "/B.mp3",         dir + "/a.mp3",  dir + "/cd2/x.ogg",
                                  env.path("single.WAV")};
        QCOMPARE(w->_paths(), want);
        QCOMPARE(row_texts(w->playlist),
                 (QStringList{"1. single", "2. 10", "3. 2", "4. B", "5. a", "6. x", "7. single"}));
        QCOMPARE(saved_list(env.saved(), "playlist"), want);
    }

    // One report labels every row with that path, and a length of 0 shows no time. Seconds are
    // cut, not rounded: 247.6 becomes 04:07. The total adds the full values first, 2 x 247.6 =
    // 495.2, giving 08:15, where adding cut values would give 08:14. With 7200 more it is 7695.2,
    // past an hour, so it is shown in hours and minutes.
    void labelsAndTotalFollowDurations() {
        WindowEnv env;
        auto w = env.window();
        QCOMPARE(w->pl_info->text(), QString("0 шт. / 00:00"));
        for (const char* f : {"a.mp3", "b.mp3", "Song.mp3"}) w->_add_item(env.path(f));
        w->_add_item(env.path("Song.mp3"));
        w->_on_duration(env.path("Song.mp3"), 247.6);
        w->_on_duration(env.path("a.mp3"), 0.0);
        // Reports are labelled together, a moment later.
        QTRY_COMPARE(row_texts(w->playlist),
                     (QStringList{"1. a", "2. b", "3. Song   04:07", "4. Song   04:07"}));
        QCOMPARE(w->pl_info->text(), QString("4 шт. / 08:15"));
        w->_on_duration(env.path("b.mp3"), 7200.0);
        QTRY_COMPARE(w->pl_info->text(), QString("4 шт. / 2 ч 8 мин"));
    }

    void removingKeepsTheMarkOnItsRow() {
        WindowEnv env;
        auto w = env.window();
        for (const char* f : {"0.mp3", "1.mp3", "2.mp3", "3.mp3", "4.mp3"})
            w->_add_item(env.path(f));
        mark_playing(*w, 3);

        w->playlist->item(0)->setSelected(true);
        w->playlist->item(2)->setSelected(true);
        w->remove_selected();
        // Rows 0 and 2 stood above playing row 3, so its index drops by two while the item stays
        // the same.
        QCOMPARE(w->current, 1);
        QCOMPARE(w->_current_item, w->playlist->item(1));
        QCOMPARE(fg_of(*w, 1), hl());
        QCOMPARE(row_texts(w->playlist), (QStringList{"1. 1", "2. 3", "3. 4"}));
        QCOMPARE(saved_list(env.saved(), "playlist"),
                 (QStringList{env.path("1.mp3"), env.path("3.mp3"), env.path("4.mp3")}));

        // Nothing selected: no row changes, the list is saved all the same.
        std::filesystem::remove(vemra::config::SETTINGS());
        // The settings file was deleted just above, so the list read back below can only come from
        // this call's save.
        w->playlist->clearSelection();
        w->remove_selected();
        QCOMPARE(w->playlist->count(), 3);
        QCOMPARE(saved_list(env.saved(), "playlist").size(), 3);

        // Row 1 is now the playing one. Removing it must clear both the index and the item
        // pointer, and no neighbour may take over the highlight.
        w->playlist->item(1)->setSelected(true);
        w->remove_selected();
        QCOMPARE(w->current, -1);
        QVERIFY(w->_current_item == nullptr);
        for (int r = 0; r < w->playlist->count(); ++r) QCOMPARE(fg_of(*w, r), fg());
    }

    void draggedPlayingRowStaysMarkedAndOrderIsSaved() {
        WindowEnv env;
        auto w = env.window();
        for (const char* f : {"0.mp3", "1.mp3", "2.mp3", "3.mp3"}) w->_add_item(env.path(f));
        mark_playing(*w, 0);
        // The same model call an internal drag makes.
        QVERIFY(w->playlist->model()->moveRows(QModelIndex(), 0, 1, QModelIndex(), 3));
        // The destination 3 means "before the row now at 3", counted while the moved row is still
        // in place. Once row 0 is taken out it therefore lands at 2, and the mark must go with it.
        QCOMPARE(w->current, 2);
        QCOMPARE(fg_of(*w, 2), hl());
        QCOMPARE(row_texts(w->playlist), (QStringList{"1. 1", "2. 2", "3. 0", "4. 3"}));
        QCOMPARE(saved_list(env.saved(), "playlist"),
                 (QStringList{env.path("1.mp3"), env.path("2.mp3"), env.path("0.mp3"),
                              env.path("3.mp3")}));
    }

    void clearingKeepsDurationsForLaterAdds() {
        WindowEnv env;
        // The content is not audio, so measuring it could not give a time; the 01:01 at the end
        // can only come from the duration reported by hand before the clear.
        vemra::test::write_file(env.media() / "a.mp3", "x");
        auto w = env.window();
        w->_add_item(env.path("a.mp3"));
        mark_playing(*w, 0);
        w->_on_duration(env.path("a.mp3"), 61.0);
        w->clear_playlist();
        QCOMPARE(w->playlist->count(), 0);
        QCOMPARE(w->current, -1);
        QVERIFY(w->_current_item == nullptr);
        QCOMPARE(w->pl_info->text(), QString("0 шт. / 00:00"));
        QVERIFY(env.saved().at("playlist").empty());
        // Known already: the label shows the time at once.
        w->add_paths({env.path("a.mp3")});
        QCOMPARE(row_texts(w->playlist), QStringList{"1. a   01:01"});
    }

    // Switching to radio keeps the current index and takes away only the highlight, once the rows
    // are renumbered.
    void radioModeMarksNoRow() {
        WindowEnv env;
        auto w = env.window();
        w->_add_item(env.path("a.mp3"));
        w->_add_item(env.path("b.mp3"));
        mark_playing(*w, 1);
        QCOMPARE(fg_of(*w, 1), hl());
        w->mode = "radio";
        w->_renumber();
        QCOMPARE(w->current, 1);
        QCOMPARE(fg_of(*w, 1), fg());
    }

    void dropsAddLocalFilesAndFolders() {
        WindowEnv env;
        for (const char* f : {"drop/b.flac", "drop/a.opus", "drop/c.txt", "one.m4a"})
            vemra::test::write_file(env.media() / f, "x");
        auto w = env.window();

        QMimeData text;
        text.setText("just text");
        QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton,
                                Qt::NoModifier);
        // Both drag events start as not accepted, so that acceptance can come only from the
        // window's handler.
        refused.setAccepted(false);
        QApplication::sendEvent(w.get(), &refused);
        QVERIFY(!refused.isAccepted());

        QMimeData links;
        links.setUrls({QUrl("https://example.invalid/song.mp3"),
                       QUrl::fromLocalFile(env.path("drop")),
                       QUrl::fromLocalFile(env.path("one.m4a"))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &links, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QApplication::sendEvent(w.get(), &enter);
        QVERIFY(enter.isAccepted());

        // One remote link does not spoil the drop: it is passed over, though its name ends in
        // .mp3, while the folder is expanded in sorted order without c.txt and the single file
        // follows.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &links, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &drop);
        const QStringList want = {env.path("drop") + "/a.opus", env.path("drop") + "/b.flac",
                                  env.path("one.m4a")};
        QCOMPARE(w->_paths(), want);
        QCOMPARE(saved_list(env.saved(), "playlist"), want);

        QMimeData web;
        web.setUrls({QUrl("http://example.invalid/x.mp3")});
        QDropEvent web_drop(QPointF(5, 5), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &web_drop);
        // A drop holding nothing but a web link adds no row, so the three from before remain.
        QCOMPARE(w->playlist->count(), 3);
    }
};

// Creates the QApplication that the widgets need, then runs the private slots one after another.
QTEST_MAIN(PlaylistEdit)
#include "playlist_edit_qtest.moc"
