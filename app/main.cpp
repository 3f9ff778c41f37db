// Vemra Рамо — музыка и объявления на IP-колонки Hikvision.
#include "app/entry.hpp"

int main(int argc, char** argv) {
    return vemra::app::run_program(argc, argv);
}
