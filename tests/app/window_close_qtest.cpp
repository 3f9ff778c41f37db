// Closing the window: the settings record gathered from the engine and the widgets and written
// whole, the watcher stopped, the engine shut down and every sink closed at the speaker.
#include <fcntl.h>
#include <unistd.h>
#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QtTest>

#include "speakers/hik_sink.hpp"
#include "tests/app/window_fixture.hpp"
#include "tests/peers/fake_speaker.hpp"

using namespace vemra;

namespace {

// Standard output of `fn`, caught through a file.
template <class Fn>
std::string stdout_of(const std::filesystem::path& file, Fn fn) {
    // Text already buffered belongs to the real output, so it is flushed before descriptor 1 is
    // redirected. Otherwise it would end up in the file.
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::close(fd);
    fn();
    // The second flush has to come before descriptor 1 is restored, or what fn printed could still
    // sit in the buffer and miss the file.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    return test::read_file(file);
}

}  // namespace

// Each slot opens a window on its own record, calls close() and then examines what is left: the
// settings file, the speaker's request log or the captured output. The window object outlives
// close(), so its engine and watcher can still be queried afterwards.
class WindowClose : public QObject {
    Q_OBJECT
    test::WindowEnv env;

  private slots:
    void close_saves_what_the_operator_changed() {
        config::Json s = test::settings_with({{"127.0.66.1", ""}, {"127.0.66.2", ""}});
        s["playlist"] = {"/nowhere/a.mp3"};
        env.write(s);
        auto w = test::open_window();
        w->master->setValue(55);
        // This volume and the monitor target are set in the engine and not through a widget, so
        // they reach the file only if saving reads the engine.
        w->engine->spk_volume.set(1, 0.3);
        w->engine->monitor_target = engine::Engine::MONITOR_ALL;
        w->shuffle->setChecked(true);
        w->repeat->setChecked(false);
        w->chime->setChecked(false);
        w->tab_group->button(1)->click();
        // air is state of the running window. It must neither be written to the file nor come back
        // in the next window.
        w->air.insert(1);
        w->close();

        const config::Json saved = env.saved();
        QCOMPARE(saved["master"].get<double>(), 0.55);
        QCOMPARE(saved["spk_volume"], config::Json({1.0, 0.3}));
        QCOMPARE(saved["monitor_target"], config::Json("all"));
        QCOMPARE(saved["shuffle"], config::Json(true));
        QCOMPARE(saved["repeat"], config::Json(false));
        QCOMPARE(saved["chime"], config::Json(false));
        QCOMPARE(saved["source_tab"], config::Json(1));
        QCOMPARE(saved["announcements"], config::Json::array());
        QCOMPARE(saved["stations"], config::Json::array());
        QVERIFY(saved["playlist"].is_array());  // the lists are written from the widgets
        QVERIFY(!saved.contains("air"));
        // The file keeps the record's key order.
        std::vector<std::string> keys, expected;
        for (const auto& [k, v] : saved.items()) keys.push_back(k);
        const config::Json defaults = config::default_settings();
        for (const auto& [k, v] : defaults.items()) expected.push_back(k);
        // Comparing the full lists proves more than the order: no key of the defaults is missing
        // and none has been added.
        QCOMPARE(keys, expected);

        // The engine has to be stopped by the time close() returns, while the watcher may take a
        // little longer and is polled.
        QVERIFY(!w->engine->_running.load());
        QTRY_VERIFY_WITH_TIMEOUT(!w->watcher->running(), 5000);
        QVERIFY(!w->isVisible());

        // Opened again, the page and the switches come back.
        w.reset();
        auto again = test::open_window();
        QCOMPARE(again->pages->currentIndex(), 1);
        QVERIFY(again->shuffle->isChecked());
        QVERIFY(!again->repeat->isChecked());
        // 55 was saved as 0.55, and it survives the truncation back to slider steps, unlike 0.29,
        // which would show as 28.
        QCOMPARE(again->master->value(), 55);
        QVERIFY(again->air.empty());
    }

    void close_ends_the_speaker_session() {
        test::FakeSpeaker fake("127.0.66.10");
        fake.start();
        env.write(test::settings_with({{"127.0.66.10", "secret"}}));
        auto w = test::open_window();
        // The test makes its own sink and hands it to the engine, so that it keeps a pointer
        // through which connected() can be read after the window has closed.
        auto sink = std::make_shared<speakers::HikSink>("127.0.66.10", "admin", "secret");
        w->engine->set_sinks({sink});
        // The session must be up first, otherwise there would be nothing for close() to end at the
        // speaker.
        QTRY_VERIFY_WITH_TIMEOUT(sink->connected(), 15000);
        w->close();
        const auto closed = [&] {
            for (const std::string& line : fake.request_lines())
                if (line.size() > 6 && line.ends_with("/close")) return true;
            return false;
        };
        QVERIFY(fake.wait(closed, std::chrono::seconds(10)));
        QVERIFY(!sink->connected());
    }

    void failed_write_is_reported_and_close_goes_on() {
        env.write(test::settings_with({{"127.0.66.20", ""}}));
        auto w = test::open_window();
        // These bytes are the reference for the end of the test: a failed save must leave the
        // earlier settings file untouched.
        const std::string before = env.settings_bytes();
        // The settings folder becomes a path below a plain file: nothing can be written there.
        const auto blocker = env.env().root() / "blocker";
        test::write_file(blocker, "x");
        env.set_appdata((blocker / "appdata").string());
        const std::string out = stdout_of(env.env().root() / "stdout.txt", [&] { w->close(); });
        // The real folder is put back before the checks, so that later reads and later slots use
        // it again.
        env.set_appdata(env.env().appdata().string());
        // rfind with position 0 is a prefix test: the output has to begin with "save: ". Exactly
        // one line is allowed.
        QVERIFY2(out.rfind("save: ", 0) == 0, out.c_str());
        QCOMPARE(std::count(out.begin(), out.end(), '\n'), 1);
        QCOMPARE(env.settings_bytes(), before);
        QVERIFY(!w->engine->_running.load());
        QTRY_VERIFY_WITH_TIMEOUT(!w->watcher->running(), 5000);
    }
};

QTEST_MAIN(WindowClose)
#include "window_close_qtest.moc"
