// Where the idle-CPU bench clicks: builds the real window from the settings in APPDATA, shows
// it and prints the centre of the play button in window coordinates ("x y"). Run it with the
// same settings, fonts and skin as the program it helps to drive.
#include <QApplication>
#include <QToolButton>
#include <cstdio>

#include "app/main_window.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vemra::app::MainWindow w;
    w.show();
    QApplication::processEvents();
    for (const auto& [button, kind] : w.transport) {
        if (kind != QLatin1String("play")) continue;
        const QPoint c = button->mapTo(&w, button->rect().center());
        std::printf("%d %d %d %d\n", c.x(), c.y(), w.width(), w.height());
        std::fflush(stdout);
        w.close();
        return 0;
    }
    std::fprintf(stderr, "no play button\n");
    w.close();
    return 1;
}
