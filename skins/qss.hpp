#pragma once
#include <QString>

#include "skins/palette.hpp"

namespace vemra::skins {

// The classic sheet: fixed colours, no placeholders.
extern const QString CLASSIC_QSS;
// The modern sheet: "$role" placeholders filled from the palette (dark and light share it).
extern const QString MODERN_QSS;

// Replaces every "$name" (the longest run of letters, digits and "_" after "$") by the
// palette's text of that name. A role the palette lacks throws std::out_of_range.
QString substitute(const QString& tmpl, const Palette& p);

// The sheet of the current skin: MODERN_QSS filled from T, or CLASSIC_QSS. GUI thread.
QString qss();

}  // namespace vemra::skins
