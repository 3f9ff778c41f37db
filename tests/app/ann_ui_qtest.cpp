// Ready announcements: adding through the file dialog, removing, saving, and putting a file
// made by ffmpeg on the air for the marked speakers.
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include "tests/app/speakers_window.hpp"
#include "widgets/speaker_tile.hpp"

namespace fs = std::filesystem;
using vemra::test::quiet_settings;
using vemra::test::WindowEnv;

namespace {

// Answers the next modal file dialog: with `files` chosen, or cancelled when empty.
void answer_file_dialog(const QStringList& files) {
    // Call this before the code that opens the dialog: that code blocks until the dialog closes,
    // and the timer fires inside the dialog's own event loop. It queues itself again until a file
    // dialog is up, so a dialog has to follow.
    QTimer::singleShot(0, [files] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg) {
            answer_file_dialog(files);  // not up yet: try at the next pass
            return;
        }
        if (files.isEmpty()) {
            dlg->reject();
            return;
        }
        QStringList quoted;
        // Quotes keep a name with spaces, such as "Сбор у входа.v2.wav", in one piece and separate
        // several names in the one edit field.
        for (const QString& f : files) quoted << '"' + QFileInfo(f).fileName() + '"';
        // The field gets bare names, so all files must lie in the directory of the first.
        dlg->setDirectory(QFileInfo(files.front()).absolutePath());
        dlg->findChild<QLineEdit*>("fileNameEdit")->setText(quoted.join(' '));
        // QFileDialog declares accept() protected; through the base class it can be called, and
        // the virtual call still runs the file dialog's version.
        static_cast<QDialog*>(dlg)->accept();
    });
}

// Collects what the program writes to standard output while alive.
class StdoutCapture {
  public:
    explicit StdoutCapture(const std::string& path) : path_(path) {
        // Text buffered earlier must leave for the real output before descriptor 1 is redirected,
        // or it would land in the capture file.
        std::fflush(stdout);
        saved_ = dup(1);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        ::close(fd);
    }
    // Redirecting the descriptor catches both std::cout and stdio, but each has a buffer, so both
    // are flushed before the file is read.
    std::string text() {
        std::cout.flush();
        std::fflush(stdout);
        return vemra::test::read_file(path_);
    }
    ~StdoutCapture() {
        // Flushed while descriptor 1 still points to the file, so that captured text does not
        // spill into the real output.
        std::cout.flush();
        std::fflush(stdout);
        dup2(saved_, 1);
        ::close(saved_);
    }

  private:
    std::string path_;
    int saved_;
};

// The address serves just to tell one announcement from another; it must not be dereferenced,
// since the lock is released on return.
const void* ann_id(vemra::engine::Engine& e) {
    std::lock_guard g(e.lock);
    return e.ann.get();
}

}  // namespace

// Drives the announcement list of a real main window by calling its handlers directly. The sound
// files are made once for all tests, while every test gets a new window with five speakers, so
// rows, marks and running announcements do not carry over.
class AnnUi : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowEnv> env;
    QString dir;
    QString wav1, wav2;
    vemra::app::MainWindow& w() { return env->w(); }
    vemra::engine::Engine& e() { return *env->w().engine; }

    // Reads the stored settings and not the list widget, so a comparison with it proves that the
    // change was saved.
    QStringList stored_paths() {
        QStringList out;
        const auto s = WindowEnv::stored();
        for (const auto& p : s["announcements"])
            out << QString::fromStdString(p.get<std::string>());
        return out;
    }
    // Puts a row in without the dialog and without saving. The path goes into UserRole, where the
    // tests also find it for rows added by the dialog, and the row becomes current because playing
    // goes by the current row.
    void add_row(const QString& path) {
        auto* row = new QListWidgetItem(path);
        row->setData(Qt::UserRole, path);
        w().annlist->addItem(row);
        w().annlist->setCurrentItem(row);
    }

  private slots:
    void initTestCase() {
        vemra::test::sound_home();
        dir = QString::fromStdString((vemra::test::sound_home().env.root() / "ann").string());
        fs::create_directories(dir.toStdString());
        // The inner dot checks that the row's title loses just the last suffix: "Сбор у входа.v2".
        wav1 = dir + "/Сбор у входа.v2.wav";
        wav2 = dir + "/Обед.wav";
        for (const QString& f : {wav1, wav2})
            QCOMPARE(vemra::test::run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                               "sine=frequency=660:duration=2", "-ar", "44100",
                                               "-ac", "1", f.toStdString()}),
                     0);
    }
    void init() { env = std::make_unique<WindowEnv>(quiet_settings(5)); }
    void cleanup() { env.reset(); }

    void addingAppendsRowsAndSaves() {
        answer_file_dialog({wav1, wav2});
        w()._ann_add();
        QCOMPARE(w().annlist->count(), 2);
        QCOMPARE(w().annlist->item(0)->text(), QString("Сбор у входа.v2"));
        QCOMPARE(w().annlist->item(0)->data(Qt::UserRole).toString(), wav1);
        QCOMPARE(w().annlist->item(1)->text(), QString("Обед"));
        QCOMPARE(stored_paths(), (QStringList{wav1, wav2}));
        answer_file_dialog({wav1});  // the same file again: a second row
        w()._ann_add();
        QCOMPARE(w().annlist->count(), 3);
        QCOMPARE(w().annlist->item(2)->text(), QString("Сбор у входа.v2"));
        QCOMPARE(stored_paths(), (QStringList{wav1, wav2, wav1}));
    }

    void cancelledDialogStillSaves() {
        const fs::path file = vemra::config::SETTINGS();
        // Removed first, so that finding the file afterwards proves the cancelled dialog led to a
        // save.
        fs::remove(file);
        answer_file_dialog({});
        w()._ann_add();
        QCOMPARE(w().annlist->count(), 0);
        QVERIFY(fs::exists(file));
        QVERIFY(stored_paths().isEmpty());
    }

    void removingTakesTheSelectedRow() {
        add_row(wav1);
        add_row(wav2);
        w().annlist->setCurrentRow(0);
        w()._ann_del();
        QCOMPARE(w().annlist->count(), 1);
        QCOMPARE(w().annlist->item(0)->data(Qt::UserRole).toString(), wav2);
        QCOMPARE(stored_paths(), QStringList{wav2});
        // Clearing the selection does not clear the current row, so this shows that removal goes
        // by the selection.
        w().annlist->clearSelection();
        w()._ann_del();  // nothing selected: nothing removed, saved all the same
        QCOMPARE(w().annlist->count(), 1);
        QCOMPARE(stored_paths(), QStringList{wav2});
    }

    void playingGoesToTheMarkedSpeakers() {
        add_row(wav1);
        // Marks the tiles with index 1 and 4, the same numbers expected in the announcement's
        // targets.
        w().tiles[1]->air->click();
        w().tiles[4]->air->click();
        w().chime->setChecked(false);
        w()._ann_play();
        {
            // The lock is confined to this block, because the wait further down needs the engine
            // to move on through its phases.
            std::lock_guard g(e().lock);
            QVERIFY(e().ann);
            QCOMPARE(e().ann->kind, std::string("file"));
            QCOMPARE(e().ann->targets, (std::set<int>{1, 4}));
            QVERIFY(!e().ann->chime);
        }
        QCOMPARE(w().status->text(), QString());
        // the engine runs it through its phases to the file
        QTRY_VERIFY_WITH_TIMEOUT(e().ann_state() && e().ann_state()->phase == "main", 10000);
    }

    void unmarkedGoesEverywhereWithChime() {
        add_row(wav2);
        w().chime->setChecked(true);
        w()._ann_play();
        std::lock_guard g(e().lock);
        QVERIFY(e().ann);
        // No tile was clicked, and an empty choice means all five speakers.
        QCOMPARE(e().ann->targets, (std::set<int>{0, 1, 2, 3, 4}));
        QVERIFY(e().ann->chime);
    }

    void aNewAnnouncementReplacesTheRunningOne() {
        add_row(wav1);
        w()._ann_play();
        // Compared by identity, as both announcements may look alike in kind and targets.
        const auto first = ann_id(e());
        QVERIFY(first);
        add_row(wav2);
        w()._ann_play();
        QVERIFY(ann_id(e()) != first);
    }

    void nothingWithoutACurrentRow() {
        // A text set beforehand shows that playing without a current row leaves the status line
        // untouched.
        w().status->setText("прежнее");
        w()._ann_play();
        QVERIFY(!ann_id(e()));
        add_row(wav1);
        // Now the list has a row but no current one, which must be treated like an empty list.
        w().annlist->setCurrentItem(nullptr);
        w()._ann_play();
        QVERIFY(!ann_id(e()));
        QCOMPARE(w().status->text(), QString("прежнее"));
    }

    void aFileThatDoesNotOpenLeavesTheRunningOne() {
        add_row(wav1);
        w()._ann_play();
        const auto running = ann_id(e());
        // No such file is ever created, so opening it has to fail.
        const QString gone = dir + "/удалён.wav";
        add_row(gone);
        std::string out;
        {
            // The capture ends with this block, before the checks, so that a failed check is
            // reported on the real output.
            StdoutCapture cap((vemra::test::sound_home().env.root() / "stdout.txt").string());
            w()._ann_play();
            out = cap.text();
        }
        QCOMPARE(w().status->text(), QString("Не открылся файл объявления"));
        // Expects exactly one line that begins with "ann: ". The prefix test comes first and also
        // keeps back() from being called on an empty string.
        QVERIFY2(out.rfind("ann: ", 0) == 0 && out.back() == '\n' &&
                     std::count(out.begin(), out.end(), '\n') == 1,
                 out.c_str());
        QCOMPARE(ann_id(e()), running);
    }

    void listIsAsTallAsItsButtons() {
        w()._fit_ann();
        // The taller of 70 pixels and the button column wins: a column hint of 60 gives 70, one of
        // 120 gives 120.
        QCOMPARE(w().annlist->height(), std::max(70, w()._ann_col->sizeHint().height()));
    }
};

QTEST_MAIN(AnnUi)
#include "ann_ui_qtest.moc"
