#pragma once
// Fixed colours and font of the classic display face, shared with the main window.
#include <QColor>
#include <QString>

namespace vemra::widgets {

// Lit display green: glyph, digits, title and info line of the classic face.
inline constexpr QColor GREEN{0, 232, 0};
// Unlit green: the "88:88" ghost digits and the idle on-air label.
inline constexpr QColor DIM{0, 70, 0};
// Font family of every text of the classic face.
inline constexpr char MONO[] = "Consolas";

}  // namespace vemra::widgets
