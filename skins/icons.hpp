#pragma once
#include <QColor>
#include <QIcon>
#include <QString>

namespace vemra::skins {

// A transport glyph ("prev", "play", "pause", "stop", "next", "open"; exact case) as filled
// shapes on a transparent size x size pixmap. The colour defaults to T["icon"]; an empty name
// or an invalid colour counts as none. Any other kind gives a blank icon. GUI thread.
QIcon make_icon(const QString& kind, int size = 16, const QString& color = {});
QIcon make_icon(const QString& kind, int size, const QColor& color);

}  // namespace vemra::skins
