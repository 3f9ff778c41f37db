/*
 * Holds the table of replacement font families and hands it to Qt once per process.
 */
#include "skins/fonts.hpp"

#include <QFont>
#include <QGuiApplication>

namespace vemra::skins {

const std::vector<FontStandIn>& font_stand_ins() {
    static const std::vector<FontStandIn> table = {
        {QStringLiteral("Segoe UI"),
         {QStringLiteral("Clear Sans"), QStringLiteral("DejaVu Sans Condensed")}},
        {QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans Condensed")}},
        {QStringLiteral("Consolas"),
         {QStringLiteral("Anonymous Pro"), QStringLiteral("DejaVu Sans Mono")}},
    };
    return table;
}

void use_fonts() {
    static bool done = false;
    // Without an application object the call returns before done is set, so a call that comes too
    // early does not use up the one registration.
    if (done || !qGuiApp) return;
    done = true;
    for (const FontStandIn& f : font_stand_ins())
        QFont::insertSubstitutions(f.family, f.substitutes);
}

}  // namespace vemra::skins
