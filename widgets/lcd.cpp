#include "widgets/lcd.hpp"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "widgets/look.hpp"

namespace vemra::widgets {

namespace {

// Presses left of this x toggle elapsed and remaining time.
constexpr double TIME_AREA_RIGHT = 130.0;

double clean_level(double v) {
    if (std::isnan(v)) return 0.0;
    if (std::isinf(v)) return v > 0 ? 1.0 : 0.0;
    return v;
}

}  // namespace

Lcd::Lcd(QWidget* parent) : QWidget(parent) {
    setFixedHeight(96);
    time_text = QStringLiteral("00:00");
    state = QStringLiteral("stop");
    title = QStringLiteral("Vemra Рамо — перетащите MP3 в окно");
    info = QString();
    air = QString();
    bars.fill(0.0);
    peaks.fill(0.0);
    scroll = 0;
    show_remaining = false;
    _tick = 0;
    skin_changed();
}

void Lcd::skin_changed() {
    setFixedHeight(lcd_height());
    update();
}

void Lcd::set_spectrum(std::span<const double> v) {
    for (int i = 0; i < BANDS; ++i) {
        const double x = i < static_cast<int>(v.size()) ? clean_level(v[i]) : 0.0;
        bars[i] = std::max(x, bars[i] * 0.78);
        peaks[i] = std::max(bars[i], peaks[i] - 0.02);
    }
}

bool Lcd::pause_blink() const {
    return state == QLatin1String("pause") && (_tick / 15) % 2 == 1;
}

bool Lcd::air_bright() const {
    return (_tick / 8) % 2 == 0;
}

void Lcd::mousePressEvent(QMouseEvent* e) {
    if (e->position().x() < TIME_AREA_RIGHT) show_remaining = !show_remaining;
    e->accept();
}

void Lcd::paintEvent(QPaintEvent*) {
    ++_tick;
    QPainter p(this);
    const QRect r = rect();
    if (modern_look()) {
        _paint_modern(p, r);
        return;
    }
    _paint_classic(p, r);
}

void Lcd::_draw_title(QPainter& p, const QRect& box, const QString& separator) {
    const QFontMetrics fm = p.fontMetrics();
    const int full = fm.horizontalAdvance(title);
    p.setClipRect(box);
    if (full <= box.width()) {
        p.drawText(box, Qt::AlignVCenter, title);
    } else {
        const QString loop = title + separator;
        const int lw = std::max(1, fm.horizontalAdvance(loop));
        const int off = static_cast<int>(((scroll / 2) % lw + lw) % lw);
        p.drawText(QRect(box.x() - off, box.y(), 2 * lw, box.height()), Qt::AlignVCenter,
                   loop + loop);
        ++scroll;
    }
    p.setClipping(false);
}

}  // namespace vemra::widgets
