// The 33 ms refresh, display part: time, position, stream title and info, play state,
// spectrum and the on-air text.
#include <QLabel>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/main_window.hpp"
#include "app/window_util.hpp"
#include "common/text.hpp"
#include "widgets/lcd.hpp"
#include "widgets/time_format.hpp"

namespace vemra::app {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Thousandths of the duration, held within the slider's range before the cast.
int slider_value(double position, double duration) {
    // 90 s of 240 s gives 375. A duration of 0 gives infinity or NaN, which the next line turns
    // into 0.
    const double v = position / duration * 1000.0;
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(v, -1.0, 1001.0));
}

// Speaker indices count from 0 and are shown from 1, in the set's ascending order: {0, 2} of 10
// reads "колонки 1, 3". The test for all speakers comes first, so {0, 1} of 2 isn't listed by
// number; from nine targets on, only their count is shown.
QString who_text(const std::set<int>& targets, int n) {
    const int k = static_cast<int>(targets.size());
    if (k >= n) return QStringLiteral("все колонки");
    if (k <= 8) {
        QStringList nums;
        for (int i : targets) nums << QString::number(i + 1);
        return QStringLiteral("колонки ") + nums.join(QStringLiteral(", "));
    }
    return QString::number(k) + QStringLiteral(" колонок");
}

}  // namespace

QString on_air_text(const QString& phase, const QString& kind, const std::set<int>& targets,
                    int n) {
    // The kind picks the word, but only the "main" phase shows it. For "main", "mic" and target
    // {0} of 4 the result is "колонки 1: говорите"; a phase that matches none of the three leaves
    // just the recipients.
    QString word = QStringLiteral("объявление");
    if (kind == QLatin1String("mic")) word = QStringLiteral("говорите");
    if (kind == QLatin1String("live")) word = QStringLiteral("ЖИВОЙ ЭФИР");
    QString what;
    if (phase == QLatin1String("duck")) what = QStringLiteral("приглушаю музыку");
    if (phase == QLatin1String("chime")) what = QStringLiteral("динь-дон");
    if (phase == QLatin1String("main")) what = word;
    const QString who = who_text(targets, n);
    return what.isEmpty() ? who : who + QStringLiteral(": ") + what;
}

void MainWindow::_refresh() {
    // _refresh_display() fills this set from the announcement state and _refresh_indicators()
    // reads it, so both work from one snapshot and the display part has to run first.
    std::set<int> on_air;
    _refresh_display(on_air);
    _refresh_indicators(on_air);
}

void MainWindow::_refresh_display(std::set<int>& on_air) {
    // The local shared_ptr keeps the source alive through this pass, even if the engine moves to
    // another track meanwhile.
    const std::shared_ptr<engine::Source> track = engine->track.get();
    if (track && track->live()) {
        lcd->time_text = widgets::fmt_time(track->position());
        // The position slider rests at 0 for a live stream, except while the user is holding it.
        if (!pos->isSliderDown()) pos->setValue(0);
        const std::string song = track->title();
        QString line = qs(track->name());
        if (!song.empty()) line += QStringLiteral(" — ") + qs(song);
        // The title is written only when it differs from the last one shown; resetting the scroll
        // offset on each refresh would keep a long title from ever moving on. The optional is
        // empty before the first title, so that one always counts as new.
        if (!_shown_title || *_shown_title != line) {
            _shown_title = line;
            lcd->title = line;
            lcd->scroll = 0;
        }
        const std::string state = track->state();
        const QString word = state == "эфир" ? QStringLiteral("LIVE") : qs(state).toUpper();
        const int kbps = track->bitrate();
        // A bitrate of 0 is shown as "--"; states other than "эфир" appear as their own text in
        // capitals.
        lcd->info = word + QStringLiteral("  ") +
                    (kbps ? QString::number(kbps) : QStringLiteral("--")) +
                    QStringLiteral(" кбит/с  ") + qs(track->codec());
        const std::string error = track->error();
        // The status line is touched only for an error while the stream isn't in the "эфир" state,
        // so other reports there aren't wiped by each refresh.
        if (!error.empty() && state != "эфир")
            status->setText(QStringLiteral("Радио: ") + qs(cut_chars(error, 70)));
    } else if (track) {
        const double position = track->position();
        const double duration = track->duration();
        // A duration of 0 stands for an unknown length: there is nothing to count down from, so
        // the elapsed time is shown and the slider below stays where it is.
        if (lcd->show_remaining && duration != 0.0)
            lcd->time_text = QStringLiteral("-") + widgets::fmt_time(duration - position).right(5);
        else
            lcd->time_text = widgets::fmt_time(position);
        if (duration != 0.0 && !pos->isSliderDown())
            pos->setValue(slider_value(position, duration));
    }

    // Paused is tested first, so it wins when both flags are set.
    if (engine->paused)
        lcd->state = QStringLiteral("pause");
    else if (engine->playing)
        lcd->state = QStringLiteral("play");
    else
        lcd->state = QStringLiteral("stop");

    lcd->set_spectrum(engine->spectrum(widgets::Lcd::BANDS));

    const std::optional<engine::AnnState> ann = engine->ann_state();
    if (!ann) {
        // With nothing on the air the caller's set stays empty, as _refresh() created it.
        lcd->air.clear();
    } else {
        on_air = ann->targets;
        lcd->air = on_air_text(qs(ann->phase), qs(ann->kind), on_air, engine->n.load());
    }
    lcd->advance();
}

}  // namespace vemra::app
