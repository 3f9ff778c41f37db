// The program's entry in this process: its exit status after a close, after a failure of any
// kind and after a stop signal, and FFmpeg kept quiet from the start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/entry.hpp"
#include "engine/file_source.hpp"
#include "tests/support/temp_env.hpp"

using vemra::app::run_program;

namespace {

// A window that tells whether its close handler ran.
class Window : public QWidget {
  public:
    explicit Window(bool* closed) : closed_(closed) {}

  protected:
    void closeEvent(QCloseEvent* e) override {
        *closed_ = true;
        QWidget::closeEvent(e);
    }

  private:
    bool* closed_;
};

int run(const vemra::app::WindowMaker& make) {
    static char name[] = "vemra-ramo";
    char* argv[] = {name, nullptr};
    return run_program(1, argv, make);
}

struct NotAStdException {};

class Entry : public testing::Test {
  protected:
    void SetUp() override { setenv("QT_QPA_PLATFORM", "offscreen", 1); }
};

}  // namespace

TEST_F(Entry, AFailureOfAnyKindEndsWithStatusOne) {
    const std::function<void()> failures[] = {
        [] { throw std::runtime_error("no settings"); },
        [] { throw 42; },
        [] { throw NotAStdException{}; },
    };
    for (const auto& fail : failures) {
        testing::internal::CaptureStderr();
        const int rc = run([&]() -> std::unique_ptr<QWidget> {
            fail();
            return nullptr;
        });
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 1);
        EXPECT_NE(err.find("vemra-ramo"), std::string::npos) << err;
    }
}

TEST_F(Entry, ClosingTheWindowEndsWithStatusZero) {
    bool closed = false;
    const int rc = run([&] {
        auto w = std::make_unique<Window>(&closed);
        QTimer::singleShot(50, w.get(), [p = w.get()] { p->close(); });
        return w;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(closed);
}

// SIGTERM and SIGINT close the window as its close button does, also while a modal dialog
// runs its own loop over it; the loop then ends with status 0.
TEST_F(Entry, StopSignalsCloseTheWindow) {
    for (int sig : {SIGTERM, SIGINT}) {
        for (bool with_dialog : {false, true}) {
            SCOPED_TRACE(std::to_string(sig) + (with_dialog ? " over a dialog" : ""));
            bool closed = false;
            int dialog_result = -1;
            const int rc = run([&] {
                auto w = std::make_unique<Window>(&closed);
                QWidget* p = w.get();
                QTimer::singleShot(50, p, [&, p, sig] {
                    if (!with_dialog) {
                        std::raise(sig);
                        return;
                    }
                    QDialog dlg(p);
                    QTimer::singleShot(50, &dlg, [sig] { std::raise(sig); });
                    dialog_result = dlg.exec();
                });
                // Had the signal gone unheard, this ends the test with another status.
                QTimer::singleShot(30000, p, [] { QCoreApplication::exit(7); });
                return w;
            });
            EXPECT_EQ(rc, 0);
            EXPECT_TRUE(closed);
            if (with_dialog) {
                EXPECT_EQ(dialog_result, QDialog::Rejected);
            }
        }
    }
    // The entry gives the signals their default action back when it ends.
    struct sigaction now = {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// Qt's own texts are Russian in the program's window, whatever the locale of the test run.
TEST_F(Entry, QtSpeaksRussianInTheWindow) {
    QString cancel;
    const int rc = run([&] {
        cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
        auto w = std::make_unique<QWidget>();
        QTimer::singleShot(0, w.get(), [p = w.get()] { p->close(); });
        return w;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(cancel.toStdString(), "Отмена");
}

// Without the translation the program goes on in Qt's English, after one line that says so.
TEST_F(Entry, AMissingTranslationIsToldAndTheProgramGoesOn) {
    vemra::test::TempEnv env;
    static char name[] = "vemra-ramo";
    int argc = 1;
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vemra::app::use_qt_russian(QString::fromStdString(env.root().string())));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("qtbase_ru"), std::string::npos) << err;
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Cancel");
    // The installed one is found where Qt keeps it.
    EXPECT_TRUE(vemra::app::use_qt_russian());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Отмена");
}

// FFmpeg writes "Estimating duration from bitrate" when it opens a raw AAC file; the entry's
// process set-up keeps such lines off the terminal from the start.
TEST_F(Entry, ProcessSetUpSilencesTheMediaLibrary) {
    vemra::test::TempEnv env;
    const std::string aac = (env.root() / "tone.aac").string();
    const std::string cmd =
        "ffmpeg -nostdin -hide_banner -v error -y -f lavfi -i "
        "sine=frequency=440:duration=2 -c:a aac '" +
        aac + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    vemra::app::init_process();
    testing::internal::CaptureStderr();
    {
        vemra::engine::FileSource src(aac);
        EXPECT_GT(src.duration(), 1.0);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
}
