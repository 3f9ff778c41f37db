/*
 * Turns a state word into a colour and paints it as a small round lamp. set_state() keeps only the
 * colour, not the word, and paintEvent() draws from it. After a change of look the matching colour
 * therefore arrives with the next set_state().
 */
#include "widgets/led.hpp"

#include <QPainter>

#include "widgets/look.hpp"

namespace vemra::widgets {

Led::Led(QWidget* parent) : QWidget(parent) {
    setFixedSize(10, 10);
}

QColor Led::state_colour(const QString& state) {
    const bool on = state == QLatin1String("on");
    const bool off = state == QLatin1String("off");
    const bool air = state == QLatin1String("air");
    if (modern_look()) return role_colour(on ? "ok" : off ? "err" : air ? "warn" : "led_off");
    if (on) return QColor(0, 230, 0);
    if (off) return QColor(220, 30, 30);
    if (air) return QColor(255, 160, 0);
    return QColor(70, 70, 70);
}

void Led::set_state(const QString& state) {
    const QColor c = state_colour(state);
    if (c == color) return;
    color = c;
    update();
}

void Led::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (modern_look()) {
        QColor halo = color;
        halo.setAlpha(60);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        // The translucent halo goes first; the 6-pixel core then covers its middle and leaves a
        // ring 2 pixels wide.
        p.drawEllipse(QRect(0, 0, 10, 10));
        p.setBrush(color);
        p.drawEllipse(QRectF(2, 2, 6, 6));
        return;
    }
    p.setBrush(color);
    p.setPen(QPen(QColor(0, 0, 0), 1));
    // The one-pixel margin leaves room for the outline inside the 10 by 10 widget.
    p.drawEllipse(QRect(1, 1, 8, 8));
}

}  // namespace vemra::widgets
