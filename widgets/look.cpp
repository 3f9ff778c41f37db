/*
 * Each call goes straight to the shared skins::T and keeps nothing, so a caller that stores a
 * returned colour or size must ask again after the skin changes.
 */
#include "widgets/look.hpp"

#include <QWidget>

#include "skins/palette.hpp"
#include "skins/tone.hpp"

namespace vemra::widgets {

bool modern_look() {
    return skins::T.modern();
}

QColor role_colour(const char* role) {
    return skins::T.color(role);
}

QColor role_colour(const char* role, int alpha) {
    QColor c = skins::T.color(role);
    c.setAlpha(alpha);
    return c;
}

int lcd_height() {
    return skins::T.integer("lcd_h");
}

int tile_width() {
    return skins::T.integer("tile_w");
}

QWidget* text_role(QWidget* w, const char* role) {
    skins::set_tone(w, QString::fromLatin1(role));
    return w;
}

}  // namespace vemra::widgets
