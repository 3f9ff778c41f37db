/*
 * Paints the transport glyphs with QPainter. The text overload only turns its colour into a QColor
 * and hands over to the other, which picks the default colour, selects the shape by name and wraps
 * the pixmap in an icon.
 */
#include "skins/icons.hpp"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include "skins/paint_util.hpp"
#include "skins/palette.hpp"

namespace vemra::skins {

QIcon make_icon(const QString& kind, int size, const QString& color) {
    // An empty text becomes an invalid QColor, which the other overload reads as no colour given.
    return make_icon(kind, size, color.isEmpty() ? QColor() : QColor(color));
}

QIcon make_icon(const QString& kind, int size, const QColor& color) {
    const int s = size;
    const int mid = floor_div(s, 2);
    const QColor c = color.isValid() ? color : T.color("icon");
    // Right-pointing triangle, 3 px clear of top and bottom; "play" at size 16 gives (4,3),
    // (13,8), (4,13).
    auto tri = [s, mid](double x0, double x1) {
        return QPolygonF({QPointF(x0, 3), QPointF(x1, mid), QPointF(x0, s - 3)});
    };
    auto polygon = [](std::initializer_list<QPointF> pts) { return QPolygonF(pts); };

    QPixmap pm(s, s);
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to QIcon.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(c);
        p.setPen(Qt::NoPen);
        if (kind == QLatin1String("play")) {
            p.drawPolygon(tri(4, s - 3));
        } else if (kind == QLatin1String("pause")) {
            p.drawRect(4, 3, 3, s - 6);
            p.drawRect(s - 7, 3, 3, s - 6);
        } else if (kind == QLatin1String("stop")) {
            p.drawRect(4, 4, s - 8, s - 8);
        } else if (kind == QLatin1String("prev")) {
            p.drawRect(3, 3, 2, s - 6);
            p.drawPolygon(
                polygon({{double(s - 3), 3}, {5, double(mid)}, {double(s - 3), double(s - 3)}}));
        } else if (kind == QLatin1String("next")) {
            p.drawPolygon(tri(3, s - 5));
            p.drawRect(s - 5, 3, 2, s - 6);
        } else if (kind == QLatin1String("open")) {
            p.drawPolygon(polygon({{3, 9}, {double(mid), 3}, {double(s - 3), 9}}));
            p.drawRect(3, 11, s - 6, 2);
        }
    }
    return QIcon(pm);
}

}  // namespace vemra::skins
