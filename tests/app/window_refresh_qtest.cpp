// The 33 ms refresh against a running engine: time, position, play state, spectrum and the
// on-air text of the display, a radio stream's title and info lines, and the talk row.
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>
#include <algorithm>
#include <mutex>

#include "app/window_util.hpp"
#include "tests/app/window_fixture.hpp"
#include "widgets/lcd.hpp"
#include "widgets/meter.hpp"

using namespace vemra;

namespace {

// A radio stream whose texts the test sets; the mixing thread only reads silence from it.
class FakeStream : public engine::Source {
  public:
    // Hands over exactly n zeros and moves the position by n / SR seconds, so SR samples count as
    // one second. It never comes up short, which fits finished() staying false.
    engine::Samples read(int n) override {
        pos_ += n / double(engine::SR);
        return engine::Samples(static_cast<std::size_t>(n), 0.f);
    }
    bool finished() const override { return false; }
    double position() const override { return pos_; }
    void seek(double) override {}
    void close() override {}
    double duration() const override { return 0.0; }
    // Read without the lock because kbps is atomic. A rate of 0 is what the display is expected to
    // show as "--".
    int bitrate() const override { return kbps; }
    int src_rate() const override { return 44100; }
    bool live() const override { return true; }
    // Each text getter takes the lock on its own, so two getters called in a row could see the
    // texts of two different set() calls. The radio test avoids that by calling set() and
    // _refresh() in turn from one thread.
    std::string title() const override { return get(title_); }
    std::string name() const override { return get(name_); }
    std::string state() const override { return get(state_); }
    std::string error() const override { return get(error_); }
    std::string codec() const override { return get(codec_); }

    // The five texts change under one lock, so a getter on another thread cannot copy a
    // half-written string. Taking them by value lets the lock cover only moves.
    void set(std::string name, std::string title, std::string state, std::string error,
             std::string codec, int bitrate) {
        std::lock_guard g(mu_);
        name_ = std::move(name);
        title_ = std::move(title);
        state_ = std::move(state);
        error_ = std::move(error);
        codec_ = std::move(codec);
        kbps = bitrate;
    }

  private:
    // The argument is a reference to one of the guarded members, so passing it reads nothing. The
    // copy is made while the lock is held, and the lock is released only after the return value
    // exists.
    std::string get(const std::string& v) const {
        std::lock_guard g(mu_);
        return v;
    }
    // Mutable because the const getters have to lock it.
    mutable std::mutex mu_;
    std::string name_, title_, state_, error_, codec_;
    std::atomic<int> kbps{0};
    // Atomic because read() advances it on the mixing thread while the window asks for the
    // position from its own.
    std::atomic<double> pos_{0.0};
};

// The tallest bar stands for the whole spectrum: above a threshold means some band moved, below it
// means all of them have dropped.
double highest(const std::array<double, widgets::Lcd::BANDS>& bars) {
    return *std::max_element(bars.begin(), bars.end());
}

}  // namespace

// Each test that opens a window writes its settings first and then opens it. The QTRY checks keep
// the event loop turning so that the window's own timer does the refresh, while a direct
// _refresh() call gives one pass at a known moment.
class WindowRefresh : public QObject {
    Q_OBJECT
    test::WindowEnv env;

    // Three speakers give the indices 0 to 2; the display counts them from 1.
    static config::Json three() {
        return test::settings_with({{"127.0.61.1", ""}, {"127.0.61.2", ""}, {"127.0.61.3", ""}});
    }

  private slots:
    void file_playback_on_the_display() {
        env.write(three());
        auto w = test::open_window();
        const std::string wav = env.tone("a.wav", 6.0);
        w->engine->load(wav);
        // A time that a 6 second file cannot reach, so "00:01" further down can only have come
        // from the refresh.
        w->lcd->time_text = QStringLiteral("12:34");
        w->engine->play();
        QTRY_COMPARE_WITH_TIMEOUT(w->lcd->state, QStringLiteral("play"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(w->lcd->time_text, QStringLiteral("00:01"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(w->pos->value() > 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(highest(w->lcd->bars) > 0.2, 5000);

        w->engine->pause();
        QTRY_COMPARE_WITH_TIMEOUT(w->lcd->state, QStringLiteral("pause"), 5000);
        // Playback is paused a little past the first second of six, so the remaining time starts
        // with "-00:0". The size of 6 is the minus sign plus five characters of mm:ss.
        w->lcd->show_remaining = true;
        QTRY_VERIFY_WITH_TIMEOUT(w->lcd->time_text.startsWith(QStringLiteral("-00:0")), 5000);
        QCOMPARE(w->lcd->time_text.size(), 6);

        // A held slider is never moved by the refresh.
        w->pos->setSliderDown(true);
        // The held slider gets a value far from the real position. The 300 ms wait leaves room for
        // about nine refreshes of 33 ms, and any of them would overwrite 999 if the hold were
        // ignored.
        w->pos->setValue(999);
        w->engine->play();
        QTest::qWait(300);
        QCOMPARE(w->pos->value(), 999);
        w->pos->setSliderDown(false);
        // Once released, the slider follows playback again, which is still near the start of the
        // file.
        QTRY_VERIFY_WITH_TIMEOUT(w->pos->value() < 999, 5000);

        w->engine->stop();
        QTRY_COMPARE_WITH_TIMEOUT(w->lcd->state, QStringLiteral("stop"), 5000);
        // Silence lets the bars fall back.
        QTRY_VERIFY_WITH_TIMEOUT(highest(w->lcd->bars) < 0.01, 5000);
    }

    void nothing_loaded_keeps_the_lines() {
        env.write(three());
        auto w = test::open_window();
        // Marker values in every field that must survive. No event loop runs between here and the
        // checks, so the direct _refresh() is the one pass being judged.
        w->lcd->time_text = QStringLiteral("07:07");
        w->lcd->title = QStringLiteral("t");
        w->lcd->info = QStringLiteral("i");
        w->pos->setValue(321);
        w->_refresh();
        QCOMPARE(w->lcd->time_text, QStringLiteral("07:07"));
        QCOMPARE(w->lcd->title, QStringLiteral("t"));
        QCOMPARE(w->lcd->info, QStringLiteral("i"));
        QCOMPARE(w->pos->value(), 321);
        // The play state and the on-air text are checked with nothing loaded too, unlike the
        // markers above, which must stay as set.
        QCOMPARE(w->lcd->state, QStringLiteral("stop"));
        QCOMPARE(w->lcd->air, QString());
    }

    void radio_stream_lines() {
        env.write(three());
        auto w = test::open_window();
        // The test keeps its own shared pointer, so it can go on changing the texts after the
        // engine has taken the stream.
        auto stream = std::make_shared<FakeStream>();
        stream->set("Радио Азаттык", "", "подключение", "", "", 0);
        w->engine->load_source(stream);
        // A live stream has no place on the slider, so the refresh must bring this value back to
        // 0.
        w->pos->setValue(500);
        w->_refresh();
        QCOMPARE(w->lcd->title, QStringLiteral("Радио Азаттык"));
        // The state is put in capitals, fields are parted by two spaces, and an empty codec leaves
        // the trailing spaces in place.
        QCOMPARE(w->lcd->info, QStringLiteral("ПОДКЛЮЧЕНИЕ  -- кбит/с  "));
        QCOMPARE(w->pos->value(), 0);
        // Only the minutes are compared, since the seconds depend on how much has already been
        // read from the stream.
        QCOMPARE(w->lcd->time_text.left(3), QStringLiteral("00:"));

        stream->set("Радио Азаттык", "Песня", "эфир", "", "MP3", 128);
        w->_refresh();
        QCOMPARE(w->lcd->title, QStringLiteral("Радио Азаттык — Песня"));
        QCOMPARE(w->lcd->scroll, 0);
        // The state "эфир" is shown as LIVE; other states appear as they are, in capitals.
        QCOMPARE(w->lcd->info, QStringLiteral("LIVE  128 кбит/с  MP3"));
        // The same title again does not restart the scrolling; a new one does.
        w->lcd->scroll = 57;
        w->_refresh();
        QCOMPARE(w->lcd->scroll, 57);
        stream->set("Радио Азаттык", "Другая", "эфир", "", "MP3", 128);
        w->_refresh();
        QCOMPARE(w->lcd->title, QStringLiteral("Радио Азаттык — Другая"));
        QCOMPARE(w->lcd->scroll, 0);

        // A failure reaches the status line only while the stream is off the air.
        const std::string error = "ошибка " + std::string(93, 'x');  // 100 characters
        stream->set("Радио Азаттык", "Другая", "эфир", error, "MP3", 128);
        w->status->setText(QStringLiteral("прежнее"));
        w->_refresh();
        QCOMPARE(w->status->text(), QStringLiteral("прежнее"));
        stream->set("Радио Азаттык", "Другая", "нет связи, повтор...", error, "MP3", 128);
        w->_refresh();
        // The cut counts characters, not bytes: "ошибка " takes 7, so 63 of the 93 x remain.
        // Cutting the UTF-8 bytes instead would leave only 57, as the same word takes 13 bytes.
        QCOMPARE(w->status->text(),
                 QStringLiteral("Радио: ") + QString::fromStdString(error).left(70));
        QCOMPARE(w->lcd->info, QStringLiteral("НЕТ СВЯЗИ, ПОВТОР...  128 кбит/с  MP3"));
    }

    // The rows fix the rule for naming speakers: all of them first, then a list of up to eight,
    // then a bare count. The phase adds the words after the colon, and in the main phase the kind
    // chooses them.
    void on_air_text_data() {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<int>>("targets");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("all of 3") << "main"
                                  << "file" << QList<int>{0, 1, 2} << 3
                                  << "все колонки: объявление";
        // Given as 7 and 1, shown as "2, 8": sorted, and one higher than the index.
        QTest::newRow("two of 12")
            << "duck"
            << "file" << QList<int>{7, 1} << 12 << "колонки 2, 8: приглушаю музыку";
        QTest::newRow("eight listed") << "chime"
                                      << "mic" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << 12
                                      << "колонки 1, 2, 3, 4, 5, 6, 7, 8: динь-дон";
        // Nine is the first size that is counted instead of listed; the row before holds the limit
        // of eight.
        QTest::newRow("nine counted")
            << "main"
            << "mic" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8} << 12 << "9 колонок: говорите";
        // Twelve is over the list limit, but a full set is still called all speakers and not
        // counted.
        QTest::newRow("all of 12") << "main"
                                   << "live" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}
                                   << 12 << "все колонки: ЖИВОЙ ЭФИР";
        // The tail and release phases have no words of their own, so the colon goes too.
        QTest::newRow("tail") << "tail"
                              << "file" << QList<int>{2} << 5 << "колонки 3";
        QTest::newRow("release") << "release"
                                 << "mic" << QList<int>{0, 1, 2, 3, 4} << 5 << "все колонки";
    }
    void on_air_text() {
        QFETCH(QString, phase);
        QFETCH(QString, kind);
        QFETCH(QList<int>, targets);
        QFETCH(int, n);
        QFETCH(QString, text);
        // The set sorts the targets and drops repeats, which is where the rising order in the text
        // comes from.
        const std::set<int> set(targets.begin(), targets.end());
        QCOMPARE(app::on_air_text(phase, kind, set, n), text);
    }

    void announcement_on_the_air() {
        env.write(three());
        auto w = test::open_window();
        const std::string wav = env.tone("ann.wav", 3.0, 600);
        w->engine->play_announcement(wav, {1}, false);
        // Index 1 is shown as speaker 2. Polling lets any earlier phase text pass before the main
        // one appears.
        QTRY_COMPARE_WITH_TIMEOUT(w->lcd->air, QStringLiteral("колонки 2: объявление"), 5000);
        w->engine->cancel_announcement();
        QTRY_COMPARE_WITH_TIMEOUT(w->lcd->air, QString(), 5000);
    }

    void microphone_row() {
        env.write(three());
        auto w = test::open_window();
        w->engine->mic.close();
        // The meter is set to full so that reaching 0 shows the refresh brought it down with the
        // microphone closed.
        w->mic_meter->v = 1.0;
        QTRY_COMPARE_WITH_TIMEOUT(w->mic_state->text(), QStringLiteral("не подключён"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(w->mic_meter->v, 0.0, 5000);
        // Live talk without an open microphone still says so.
        w->engine->start_live({0});
        QTRY_VERIFY_WITH_TIMEOUT(w->engine->live(), 5000);
        // One direct pass after live() has turned true, so the text below is surely written during
        // live talk.
        w->_refresh();
        QCOMPARE(w->mic_state->text(), QStringLiteral("не подключён"));
        w->engine->stop_live();
    }

    void live_button_blinks_while_live() {
        env.write(three());
        auto w = test::open_window();
        w->live_btn->click();  // live talk on, through the window
        QTRY_VERIFY_WITH_TIMEOUT(w->engine->live(), 5000);
        // On, off and on again: three polls in a row prove that the property alternates and is not
        // merely set once.
        QTRY_VERIFY_WITH_TIMEOUT(w->live_btn->property("blink").toBool(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!w->live_btn->property("blink").toBool(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(w->live_btn->property("blink").toBool(), 5000);
        // Ended from the announcement panel: the button lets go by itself, blink off.
        w->engine->cancel_announcement();
        QTRY_VERIFY_WITH_TIMEOUT(!w->live_btn->isChecked(), 5000);
        QCOMPARE(w->live_btn->text(), QStringLiteral("🎤 ЖИВОЙ ЭФИР  F9"));
        QVERIFY(!w->live_btn->property("blink").toBool());
        QVERIFY(w->ptt->isEnabled());
    }

    void live_button_follows_the_end_of_live_talk() {
        env.write(three());
        auto w = test::open_window();
        // setChecked() emits toggled() but not clicked(), so a handler of clicks does not run.
        w->live_btn->setChecked(true);  // as after a click, but the engine has no live talk
        QTRY_VERIFY_WITH_TIMEOUT(!w->live_btn->isChecked(), 5000);
        QCOMPARE(w->live_btn->text(), QStringLiteral("🎤 ЖИВОЙ ЭФИР  F9"));
        QVERIFY(w->ptt->isEnabled());
        QVERIFY(!w->engine->live());
    }
};

// The generated main runs the private slots in order and feeds each *_data slot to the test of the
// same name. The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(WindowRefresh)
#include "window_refresh_qtest.moc"
