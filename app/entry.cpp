/*
 * Takes the process from set-up to its exit status. The objects live inside the try block, so a
 * failure unwinds the window, the signal hook and the application before its line is printed.
 */
#include "app/entry.hpp"

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <exception>

#include "app/main_window.hpp"
#include "app/stop_signals.hpp"
#include "skins/fonts.hpp"

extern "C" {
#include <libavutil/log.h>
}

namespace vemra::app {

void init_process() {
    av_log_set_level(AV_LOG_QUIET);
}

int run_program(int argc, char** argv, const WindowMaker& make_window) {
    try {
        init_process();
        QApplication app(argc, argv);
        skins::use_fonts();
        StopSignals stops;
        // Declared after the application and the signal hook, so it is destroyed before both; a
        // widget must not outlive its QApplication.
        std::unique_ptr<QWidget> window =
            make_window ? make_window() : std::make_unique<MainWindow>();
        QWidget* w = window.get();
        // With the window as context object, the connection ends when the window is destroyed, so
        // the raw pointer isn't used after that.
        QObject::connect(&stops, &StopSignals::requested, w, [w] { close_for_stop(*w); });
        window->show();
        return app.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vemra-ramo: stopped by a failure: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "vemra-ramo: stopped by a failure of unknown kind\n");
    }
    return 1;
}

}  // namespace vemra::app
