// The directory dialog given a search answer far over its request (a directory that ignores
// the limit), read as the directory client reads it: how long the GUI thread stops while the
// result lands in the list. A 1 ms timer
// on the GUI thread ticks throughout; the longest gap between two ticks is the stall.
// Run with QT_QPA_PLATFORM=offscreen (or under Xvfb); prints figures, no pass or fail.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "dialogs/directory_dialog.hpp"
#include "radio/answer.hpp"
#include "radio/directory.hpp"
#include "radio/station.hpp"

namespace {

// What a directory sends for `n` stations, read by the client with its default limit.
vemra::radio::StationList answer(int n) {
    nlohmann::json sent = nlohmann::json::array();
    for (int i = 0; i < n; ++i)
        sent.push_back({{"name", "Station " + std::to_string(i) + " — Радио"},
                        {"url", "https://s" + std::to_string(i) + ".test/live"},
                        {"tags", "pop, rock, jazz, news"},
                        {"codec", "MP3"},
                        {"bitrate", 128},
                        {"countrycode", "RU"},
                        {"stationuuid", "u-" + std::to_string(i)}});
    vemra::radio::StationList out;
    std::set<std::string> seen;
    vemra::radio::read_search_answer(sent, seen, out, vemra::radio::Directory::LIMIT);
    return out;
}

struct Run {
    double stall_ms;
    int rows;
};

Run one(const vemra::radio::StationList& result) {
    vemra::dialogs::RadioCatalog dlg(
        nullptr, [](const vemra::radio::Station&) {}, [](const vemra::radio::Station&) {},
        [&result](const std::string&, const std::string&, const std::string&) { return result; });
    dlg.show();
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    last = clock.nsecsElapsed();
    tick.start();
    dlg.country->setCurrentIndex(1);  // "Россия": no built-in rows
    QElapsedTimer wait;
    wait.start();
    while (!dlg.info->text().startsWith(QStringLiteral("Найдено")) && wait.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 until = clock.elapsed() + 200;  // the paint of the filled list included
    while (clock.elapsed() < until) QApplication::processEvents(QEventLoop::AllEvents, 5);
    tick.stop();
    return {double(worst) / 1e6, dlg.list->count()};
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    for (int n : {150, 1000, 10000}) {
        const auto result = answer(n);
        std::vector<double> stalls;
        int rows = 0;
        for (int k = 0; k < 7; ++k) {
            const Run r = one(result);
            stalls.push_back(r.stall_ms);
            rows = r.rows;
        }
        std::sort(stalls.begin(), stalls.end());
        std::printf(
            "answer %5d stations: %4d rows listed, GUI stall median %6.1f ms, max %6.1f ms\n", n,
            rows, stalls[stalls.size() / 2], stalls.back());
    }
    return 0;
}
