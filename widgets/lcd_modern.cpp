// Modern face of the display: colours from the skin palette, antialiased shapes.
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "widgets/lcd.hpp"
#include "widgets/look.hpp"

namespace vemra::widgets {

namespace {

QFont face(const char* family, int points, QFont::Weight weight) {
    QFont f(QString::fromLatin1(family), points);
    f.setWeight(weight);
    return f;
}

}  // namespace

// The spectrum and the on-air row are placed from the bottom edge, the glyph, time, title and info
// from the top, so another height changes only the gap between them. Colours are fetched at each
// paint and none is kept.
void Lcd::_paint_modern(QPainter& p, const QRect& r) {
    const int W = r.width();
    const int H = r.height();
    const int x0 = 14, h = BAND_H, bw = 4, tx = 145;
    const int y0 = H - h - 10;
    const int tw = W - tx - 14;
    const int py = H - 30;

    const QColor time_colour = role_colour("lcd_time");
    const QColor dim_colour = role_colour("lcd_dim");

    p.setRenderHint(QPainter::Antialiasing, true);

    p.setPen(QPen(role_colour("lcd_border"), 1));
    p.setBrush(role_colour("lcd_bg"));
    // A one-pixel pen is centred on its path; the half-pixel inset puts it on whole pixels, where
    // antialiasing does not smear it over two.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    p.setPen(Qt::NoPen);
    p.setBrush(role_colour("accent", 45));
    p.drawEllipse(QRectF(12, 12, 24, 24));
    p.setBrush(role_colour("accent"));
    if (state == QLatin1String("play")) {
        const QPointF tri[3] = {{21, 18}, {30, 24}, {21, 30}};
        p.drawPolygon(tri, 3);
    } else if (state == QLatin1String("pause")) {
        p.drawRoundedRect(QRectF(19, 18, 3.5, 12), 1, 1);
        p.drawRoundedRect(QRectF(25.5, 18, 3.5, 12), 1, 1);
    } else {
        p.drawRoundedRect(QRectF(19, 19, 10, 10), 2, 2);
    }

    // The spectrum outlines keep this pen, so they follow the time's blink too.
    p.setFont(face("Bahnschrift", 24, QFont::Light));
    p.setPen(pause_blink() ? dim_colour : time_colour);
    // The box ends at 44 + 96 = 140, just inside the left column. Unlike the classic face, the
    // pause blink recolours the digits and does not hide them.
    p.drawText(QRect(44, 6, 96, 36), Qt::AlignVCenter, time_text);

    // The gradient spans the whole band area, not the single bar, so a colour stands for a height:
    // a half-high bar ends in the middle blend and only a full one reaches accent2.
    QLinearGradient grad(QPointF(0, y0 + h), QPointF(0, y0));
    grad.setColorAt(0, role_colour("accent"));
    grad.setColorAt(1, role_colour("accent2"));
    const QColor stub = role_colour("lcd_dim", 70);
    const QColor peak = role_colour("peak");
    for (int i = 0; i < BANDS; ++i) {
        const int x = x0 + i * (bw + 1);
        p.setBrush(stub);
        // A stub marks the foot of each band even in silence. _bar_px() gives 0 below 2 pixels, so
        // a drawn bar is at least as high as the stub.
        p.drawRoundedRect(QRectF(x, y0 + h - 2, bw, 2), 1, 1);
        const double bh = _bar_px(i, true);
        if (bh > 0) {
            p.setBrush(grad);
            p.drawRoundedRect(QRectF(x, y0 + h - bh, bw, bh), 1.5, 1.5);
        }
        const double pk = _peak_px(i, true);
        if (pk > 0) {
            p.setBrush(peak);
            // The mark is 1.2 high and starts 2 above the peak height, which leaves 0.8 to a bar
            // of equal height, outlines aside.
            p.drawRect(QRectF(x, y0 + h - pk - 2, bw, 1.2));
        }
    }

    // Drops the blinking pen. The title belongs to the right side, which is not repainted when
    // only the time blinks.
    p.setPen(time_colour);
    _draw_title(p, QRect(tx, 10, tw, 22));

    p.setFont(face("Segoe UI", 9, QFont::Normal));
    p.setPen(role_colour("lcd_txt", 150));
    p.drawText(QRect(tx, 34, tw, 16), Qt::AlignVCenter, info);

    p.setFont(face("Segoe UI", 8, QFont::Bold));
    const QRectF pill(tx, py, 58, 20);
    if (!air.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(air_bright() ? role_colour("err") : role_colour("err", 90));
        p.drawRoundedRect(pill, 10, 10);
        p.setPen(QColor(255, 255, 255));
        p.drawText(pill, Qt::AlignCenter, QStringLiteral("\u25CF ЭФИР"));
        p.setFont(face("Segoe UI", 9, QFont::DemiBold));
        p.setPen(time_colour);
        p.drawText(QRect(tx + 66, py, tw - 66, 20), Qt::AlignVCenter, air);
    } else {
        p.setPen(QPen(dim_colour, 1));
        p.setBrush(Qt::NoBrush);
        // Inset by half a pixel like the border, so the outline fills the same 58 by 20 as the lit
        // pill.
        p.drawRoundedRect(QRectF(tx + 0.5, py + 0.5, 57, 19), 9.5, 9.5);
        p.drawText(pill, Qt::AlignCenter, QStringLiteral("ЭФИР"));
    }
}

}  // namespace vemra::widgets
