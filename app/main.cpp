// Vemra Рамо — музыка и объявления на IP-колонки Hikvision.
#include <QApplication>
#include <cstdio>
#include <exception>
#include <memory>

#include "app/main_window.hpp"
#include "skins/fonts.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vemra::skins::use_fonts();
    std::unique_ptr<vemra::app::MainWindow> window;
    try {
        window = std::make_unique<vemra::app::MainWindow>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vemra-ramo: the window could not start: %s\n", e.what());
        return 1;
    }
    window->show();
    return app.exec();
}
