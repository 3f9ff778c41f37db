// Vemra Рамо — музыка и объявления на IP-колонки Hikvision.
#include <QApplication>

#include "app/main_window.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vemra::app::MainWindow window;
    window.show();
    return app.exec();
}
