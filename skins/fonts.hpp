#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace vemra::skins {

// The looks ask for three Windows families by name: "Segoe UI" (modern skins, display),
// "Tahoma" (classic skin) and "Consolas" (lists and figures). Where a family is missing, a
// face of nearly the same advance widths stands in for it, so that the layouts keep the
// widths they were drawn for.
struct FontStandIn {
    QString family;           // as the looks and the style sheets name it
    QStringList substitutes;  // installed families, closest widths first
};

// Mean advance of A-Z and a-z, and ascent plus descent, in em, the Windows face against its
// stand-in: Segoe UI about 0.55 and 1.33, Clear Sans 0.554 and 1.35; Tahoma 0.548 and 1.21,
// DejaVu Sans Condensed 0.556 and 1.16; Consolas has a cell of 0.550, Anonymous Pro 0.546.
// scripts/deps.sh installs the packages; the last substitute of each is the fallback.
const std::vector<FontStandIn>& font_stand_ins();

// Registers the substitutes with Qt's font matching, which consults them only where the
// family itself is missing. Call once the QApplication exists and before the first widget is
// built; later calls do nothing. GUI thread.
void use_fonts();

}  // namespace vemra::skins
