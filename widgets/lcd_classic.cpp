// Retro face of the display: fixed colours, one monospaced family, no antialiasing.
#include <QFont>
#include <QPainter>
#include <algorithm>

#include "widgets/lcd.hpp"
#include "widgets/lcd_colors.hpp"
#include "widgets/level_scale.hpp"

namespace vemra::widgets {

namespace {

QFont mono(int points, bool bold) {
    QFont f(QString::fromLatin1(MONO), points);
    f.setBold(bold);
    return f;
}

}  // namespace

// Draws the whole face every time, even when only one side was requested; Qt clips the output to
// the requested region. What changes with LeftFace has to stay left of LEFT_W, and what changes
// with RightFace right of it, or a one-sided update would leave old pixels.
void Lcd::_paint_classic(QPainter& p, const QRect& r) {
    const int W = r.width();
    const int H = r.height();

    p.fillRect(r, QColor(0, 0, 0));

    // Dark top and left, light bottom and right: a sunken panel.
    p.setPen(QColor(16, 16, 24));
    p.drawLine(0, 0, W, 0);
    p.drawLine(0, 0, 0, H);
    p.setPen(QColor(90, 90, 110));
    p.drawLine(0, H - 1, W, H - 1);
    p.drawLine(W - 1, 0, W - 1, H);

    p.setPen(Qt::NoPen);
    p.setBrush(GREEN);
    if (state == QLatin1String("play")) {
        const QPoint tri[3] = {{10, 10}, {18, 15}, {10, 20}};
        p.drawPolygon(tri, 3);
    } else if (state == QLatin1String("pause")) {
        p.drawRect(10, 10, 3, 10);
        p.drawRect(15, 10, 3, 10);
    } else {
        p.drawRect(10, 10, 9, 9);
    }

    const QRect time_box(26, 2, 110, 40);
    p.setFont(mono(26, true));
    p.setPen(DIM);
    // The ghost digits go under the lit ones in the same font and box, so they line up. In the dim
    // phase of a pause only the ghost remains.
    p.drawText(time_box, Qt::AlignVCenter, QStringLiteral("88:88"));
    if (!pause_blink()) {
        p.setPen(GREEN);
        p.drawText(time_box, Qt::AlignVCenter, time_text);
    }

    // The last band ends at 12 + 23 * 5 + 4 = 131, inside the left column of 141.
    const int x0 = 12, y0 = 48, h = BAND_H, bw = 4;
    const QColor peak_colour(180, 180, 200);
    for (int i = 0; i < BANDS; ++i) {
        const int x = x0 + i * (bw + 1);
        const int bh = static_cast<int>(_bar_px(i, false));
        // Rows grow upwards and are coloured by their own height, not by the level: of 40 rows, 0
        // to 21 are green, 22 to 31 yellow and the rest red.
        for (int yy = 0; yy < bh; ++yy)
            p.fillRect(x, y0 + h - yy, bw, 1, classic_band_colour(double(yy) / h, 0.55, 0.8));
        const int pk = static_cast<int>(_peak_px(i, false));
        // For a bar and peak of 20, the bar's top row is y 69 and the peak is at 67, which leaves
        // one dark row between them.
        if (pk > 0) p.fillRect(x, y0 + h - pk - 1, bw, 1, peak_colour);
    }

    const int tw = W - 145 - 8;
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(40, 40, 60));
    p.drawRect(142, 8, tw + 4, 20);
    p.setPen(GREEN);
    _draw_title(p, QRect(145, 9, tw, 18));

    // _draw_title() leaves the title font set, so the info line needs its own.
    p.setFont(mono(9, false));
    p.setPen(GREEN);
    p.drawText(QRect(145, 32, tw, 16), Qt::AlignVCenter, info);

    const QRect air_box(145, 56, 56, 18);
    p.setFont(mono(9, true));
    if (!air.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(air_bright() ? QColor(255, 30, 30) : QColor(90, 0, 0));
        p.drawRoundedRect(air_box, 3, 3);
        p.setPen(QColor(255, 255, 255));
        p.drawText(air_box, Qt::AlignCenter, QStringLiteral("ЭФИР"));
        p.setPen(QColor(255, 120, 120));
        // Starts 8 pixels after the label (145 + 56 + 8) and ends at the right edge of the title
        // box.
        p.drawText(QRect(209, 56, tw - 64, 18), Qt::AlignVCenter, air);
    } else {
        p.setPen(DIM);
        p.drawText(air_box, Qt::AlignCenter, QStringLiteral("ЭФИР"));
    }
}

}  // namespace vemra::widgets
