/*
 * Brings the process up, shows one window, runs the event loop and turns the outcome into an exit
 * status. FFmpeg's log is silenced first; the application object comes next, because the
 * translator and the widgets need it. An exception caught on the way ends as one line on standard
 * error and status 1.
 */
#include "app/entry.hpp"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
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

bool use_qt_russian(const QString& where) {
    if (!qApp) return false;
    const QString name = QStringLiteral("qtbase_ru");
    // The translator is a child of the application under this name, so a second call finds it and
    // installs nothing more.
    if (qApp->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly)) return true;
    const QString dir =
        where.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : where;
    auto* tr = new QTranslator(qApp);
    tr->setObjectName(name);
    if (!tr->load(name, dir)) {
        delete tr;
        std::fprintf(stderr,
                     "vemra-ramo: Qt's Russian texts (qtbase_ru.qm) are not in %s; the file "
                     "dialogs and the text menus stay in English\n",
                     qPrintable(dir));
        return false;
    }
    qApp->installTranslator(tr);
    return true;
}

int run_program(int argc, char** argv, const WindowMaker& make_window) {
    try {
        init_process();
        QApplication app(argc, argv);
        use_qt_russian();
        skins::use_fonts();
        // Locals die in reverse order: the window first, then this object, the application object
        // last, since no widget may outlive it.
        StopSignals stops;
        std::unique_ptr<QWidget> window =
            make_window ? make_window() : std::make_unique<MainWindow>();
        QWidget* w = window.get();
        // With the window as context the connection ends when the window is destroyed, so the
        // captured pointer is not used after that.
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
