#pragma once
// The few facts these widgets take from the current skin, read afresh at each call.
#include <QColor>

class QWidget;

namespace vemra::widgets {

// True while the current skin paints the modern look.
bool modern_look();

// Colour of a palette role; only meaningful while modern_look() is true.
QColor role_colour(const char* role);

// Same colour with the given alpha (0..255).
QColor role_colour(const char* role, int alpha);

// Skin sizes: the display's height and the speaker tile's width.
int lcd_height();
int tile_width();

// Gives a label its text role through the skins' style sheet.
QWidget* text_role(QWidget* w, const char* role);

}  // namespace vemra::widgets
