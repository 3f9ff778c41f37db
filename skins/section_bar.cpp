/*
 * Paints a section caption in one of two looks, chosen from T at each paint; the constructor and
 * skin switches take the height from T through skin_changed().
 */
#include "skins/section_bar.hpp"

#include <QPainter>

#include "skins/paint_util.hpp"
#include "skins/palette.hpp"

namespace vemra::skins {

SectionBar::SectionBar(const QString& caption, QWidget* parent) : QWidget(parent), text(caption) {
    skin_changed();
}

void SectionBar::skin_changed() {
    setFixedHeight(T.integer("section_h"));
    update();
}

void SectionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    if (T.modern()) {
        QFont f(QStringLiteral("Segoe UI"), 8, QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        p.setFont(f);
        p.setPen(T.color("muted"));
        p.drawText(r.adjusted(4, 0, 0, -2), Qt::AlignLeft | Qt::AlignBottom, text);
        return;
    }
    const QColor bg(30, 30, 46);
    p.fillRect(r, bg);
    p.setPen(QPen(QColor(90, 90, 120), 1, Qt::SolidLine));
    // The lines are drawn first; the caption box is then filled over them, with 7 px spare on each
    // side of the text.
    for (int y : {4, 7, 10}) p.drawLine(4, y, r.width() - 4, y);
    p.setFont(QFont(QStringLiteral("Tahoma"), 7, QFont::Bold));
    const int tw = p.fontMetrics().horizontalAdvance(text) + 14;
    // A caption wider than the bar gives a negative tx, so both ends are cut about evenly: width
    // 100 and tw 131 give -16.
    const int tx = floor_div(r.width() - tw, 2);
    const QRect box(tx, 0, tw, r.height());
    p.fillRect(box, bg);
    p.setPen(QColor(200, 200, 225));
    p.drawText(box, Qt::AlignCenter, text);
}

}  // namespace vemra::skins
