/*
 * Turns a stream of linear levels into two bar meters that repaint only when the picture would
 * differ. set_level moves v through meter_step, then compares _face(), a summary of what would be
 * drawn now, with _painted, the summary taken at the last full paint. Painting works from v again,
 * so _face() and paintEvent must keep the same thresholds and rounding; if they drift apart,
 * visible changes are missed or needless repaints are made.
 */
#include "widgets/meter.hpp"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>

#include "widgets/level_scale.hpp"
#include "widgets/look.hpp"

namespace vemra::widgets {

namespace {

constexpr double YELLOW_FROM = 0.6;
constexpr double RED_FROM = 0.85;

QLinearGradient modern_gradient(QPointF from, QPointF to) {
    QLinearGradient g(from, to);
    g.setColorAt(0, role_colour("ok"));
    g.setColorAt(0.6, role_colour("ok"));
    g.setColorAt(0.8, role_colour("warn"));
    g.setColorAt(1, role_colour("err"));
    return g;
}

}  // namespace

Meter::Meter(QWidget* parent) : QWidget(parent) {
    setFixedWidth(6);
}

void Meter::set_level(double level) {
    v = meter_step(v, level);
    // _painted starts empty and an empty optional differs from every face, so updates are
    // requested until the first full paint.
    if (_painted != _face()) update();
}

MeterFace Meter::_face() const {
    // v is public, so a holder may write a value above 1; the cap stops the bar outgrowing the
    // widget.
    const double l = std::min(1.0, v);
    if (modern_look()) {
        const double h = l * height();
        return {true, size(), h >= 1 ? h : 0.0};
    }
    // Lit rows: every even y with 2 <= y < h.
    const int h = scaled_rows(l, height());
    // Integer division counts the rows: h = 7 and h = 8 both give 3 (y = 2, 4, 6), so a move
    // between them repaints nothing.
    return {false, size(), h > 2 ? double((h - 1) / 2) : 0.0};
}

void Meter::paintEvent(QPaintEvent* e) {
    // An expose of part of the meter leaves the next level to repaint the rest.
    if ((QRegion(rect()) - e->region()).isEmpty()) _painted = _face();
    QPainter p(this);
    const int W = width();
    const int H = height();
    const double l = std::min(1.0, v);
    if (modern_look()) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(role_colour("meter_bg"));
        p.drawRoundedRect(QRectF(0, 0, W, H), 3, 3);
        const double h = l * H;
        if (h >= 1) {
            // The gradient spans the whole height, not the lit part, so a colour marks a fixed
            // level: a bar at 0.5 shows only "ok".
            p.setBrush(modern_gradient(QPointF(0, H), QPointF(0, 0)));
            p.drawRoundedRect(QRectF(0, H - h, W, h), 3, 3);
        }
        return;
    }
    p.fillRect(rect(), QColor(0, 0, 0));
    // With H = 70, the row y = 42 sits at 0.6 and is already yellow; y = 60 is the first red one.
    const int h = scaled_rows(l, H);
    for (int y = 2; y < h; y += 2)
        p.fillRect(0, H - y, W, 1, classic_band_colour(double(y) / H, YELLOW_FROM, RED_FROM));
}

HMeter::HMeter(QWidget* parent) : QWidget(parent) {
    setFixedHeight(8);
}

void HMeter::set_level(double level) {
    v = meter_step(v, level);
    if (_painted != _face()) update();
}

MeterFace HMeter::_face() const {
    const double l = std::min(1.0, v);
    if (modern_look()) {
        const double w = l * width();
        return {true, size(), w >= 2 ? w : 0.0};
    }
    // Lit segments: x = 0, 3, 6, ... while x < w.
    const int w = scaled_rows(l, width());
    // Rounds up because a started segment is drawn whole: w = 1 to 3 gives 1, w = 4 gives 2 (x = 0
    // and 3).
    return {false, size(), w > 0 ? double((w + 2) / 3) : 0.0};
}

void HMeter::paintEvent(QPaintEvent* e) {
    // An expose of part of the meter leaves the next level to repaint the rest.
    if ((QRegion(rect()) - e->region()).isEmpty()) _painted = _face();
    QPainter p(this);
    const int W = width();
    const int H = height();
    const double l = std::min(1.0, v);
    if (modern_look()) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(role_colour("meter_bg"));
        p.drawRoundedRect(QRectF(0, 0, W, H), 4, 4);
        const double w = l * W;
        if (w >= 2) {
            p.setBrush(modern_gradient(QPointF(0, 0), QPointF(W, 0)));
            p.drawRoundedRect(QRectF(0, 0, w, H), 4, 4);
        }
        return;
    }
    p.fillRect(rect(), QColor(0, 0, 0));
    const int w = scaled_rows(l, W);
    for (int x = 0; x < w; x += 3)
        p.fillRect(x, 1, 2, H - 2, classic_band_colour(double(x) / W, YELLOW_FROM, RED_FROM));
}

}  // namespace vemra::widgets
