/*
 * Keeps the state of the player display, decides which part needs a repaint and draws the title
 * for both looks. advance() builds a Face from the fields, compares it with _painted and schedules
 * an update of the whole widget or of the changed side. paintEvent() first records in _painted
 * what its region covers, then hands over to the painter of the current look. Writing a field
 * schedules nothing by itself, so advance() has to follow.
 */
#include "widgets/lcd.hpp"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>

#include "widgets/lcd_colors.hpp"
#include "widgets/level_scale.hpp"
#include "widgets/look.hpp"

namespace vemra::widgets {

namespace {

// Presses left of this x toggle elapsed and remaining time.
constexpr double TIME_AREA_RIGHT = 130.0;

// Infinity has to go because the decay by 0.78 would never shrink it. Finite values pass
// unchanged, also those outside 0 to 1.
double clean_level(double v) {
    if (std::isnan(v)) return 0.0;
    if (std::isinf(v)) return v > 0 ? 1.0 : 0.0;
    return v;
}

// Between the end of a scrolling title and its next start.
QString title_separator(bool modern) {
    return modern ? QStringLiteral("      \u2022      ") : QStringLiteral("   ***   ");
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
    // Replaces the height of 96 set above with lcd_height().
    skin_changed();
}

void Lcd::skin_changed() {
    setFixedHeight(lcd_height());
    update();
}

void Lcd::set_spectrum(std::span<const double> v) {
    for (int i = 0; i < BANDS; ++i) {
        const double x = i < static_cast<int>(v.size()) ? clean_level(v[i]) : 0.0;
        // The bar comes first because its peak rests on the new value. After a full level, silence
        // gives bars of 0.78 and 0.6084 and peaks of 0.98 and 0.96.
        bars[i] = std::max(x, bars[i] * 0.78);
        peaks[i] = std::max(bars[i], peaks[i] - 0.02);
    }
}

bool Lcd::pause_blink() const {
    // Ticks 0 to 14 show the time, 15 to 29 dim it, and so on.
    return state == QLatin1String("pause") && (_tick / 15) % 2 == 1;
}

bool Lcd::air_bright() const {
    return (_tick / 8) % 2 == 0;
}

void Lcd::mousePressEvent(QMouseEvent* e) {
    // The switch is not part of the Face, so a press repaints nothing; the display changes once a
    // new time_text is written.
    if (e->position().x() < TIME_AREA_RIGHT) show_remaining = !show_remaining;
    e->accept();
}

void Lcd::advance() {
    ++_tick;
    // Takes the step decided at the previous refresh, unless the title or scroll was changed in
    // between. A new title thus stays at its start position for a full refresh.
    if (_scroll_owed && scroll == _scroll_seen && title == _scroll_title) ++scroll;
    _scroll_owed = _title_fit().full > _title_box_width();
    _scroll_seen = scroll;
    _scroll_title = title;
    const Face now = _face();
    // Only a paint updates _painted, so a change keeps being requested here until it has been
    // drawn.
    if (_painted == now) return;
    // While a track plays only the left column (time and spectrum) moves at every refresh:
    // repaint just that part, and the right one (title, info, on-air) only when it changes.
    if (!_painted || _painted->modern != now.modern || _painted->size != now.size) {
        update();
        return;
    }
    if (_painted->left != now.left) update(QRect(0, 0, LEFT_W, height()));
    if (_painted->right != now.right) update(QRect(LEFT_W, 0, width() - LEFT_W, height()));
}

QFont Lcd::_title_font(bool modern) {
    if (modern) {
        QFont f(QStringLiteral("Segoe UI"), 11);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    return QFont(QString::fromLatin1(MONO), 11);
}

const Lcd::TitleFit& Lcd::_title_fit() const {
    const bool modern = modern_look();
    if (_fit_known && _fit.modern == modern && _fit.title == title) return _fit;
    const QFontMetrics fm(_title_font(modern), this);
    // Measured again only for another title or look. The loop is at least 1 because
    // _title_offset() divides by it.
    _fit = {title, modern, fm.horizontalAdvance(title),
            std::max(1, fm.horizontalAdvance(title + title_separator(modern)))};
    _fit_known = true;
    return _fit;
}

int Lcd::_title_offset() const {
    const TitleFit& fit = _title_fit();
    if (fit.full <= _title_box_width()) return -1;
    // One pixel for two refreshes. The second modulo keeps a negative scroll in range: with a loop
    // of 300, scroll -10 gives -5 and then 295.
    return static_cast<int>(((scroll / 2) % fit.loop + fit.loop) % fit.loop);
}

int Lcd::_title_box_width() const {
    // Has to equal tw in the two painters, or a title could scroll although it fits its box, or
    // stand still while cut.
    return width() - (modern_look() ? 145 + 14 : 145 + 8);
}

double Lcd::_bar_px(int i, bool modern) const {
    if (!modern) return std::max(0, scaled_rows(bars[i], BAND_H));
    const double bh = (std::isnan(bars[i]) ? 0.0 : std::clamp(bars[i], 0.0, 1.0)) * BAND_H;
    // A level of 0.04 makes 1.6 pixels and is left out; 0.5 makes 20.
    return bh >= 2 ? bh : 0.0;
}

double Lcd::_peak_px(int i, bool modern) const {
    if (!modern) return std::max(0, scaled_rows(peaks[i], BAND_H));
    const double pk = peaks[i] * BAND_H;
    return pk > 2 && std::isfinite(pk) ? pk : 0.0;
}

Lcd::Face Lcd::_face() const {
    Face f;
    f.modern = modern_look();
    f.size = size();
    f.left.time_text = time_text;
    // The glyph knows three states; any other text shows as "stop".
    f.left.state = state == QLatin1String("play") || state == QLatin1String("pause")
                       ? state
                       : QStringLiteral("stop");
    f.left.time_dim = pause_blink();
    for (int i = 0; i < BANDS; ++i) {
        // Pixel heights are compared, not levels: in the classic look 0.51 and 0.52 both give 20
        // rows and cause no repaint.
        f.left.bars[i] = _bar_px(i, f.modern);
        f.left.peaks[i] = _peak_px(i, f.modern);
    }
    f.right.title = title;
    f.right.info = info;
    f.right.air = air;
    // Held at false while air is empty, so the idle label does not cause a repaint every 8 ticks.
    f.right.air_bright = !air.isEmpty() && air_bright();
    f.right.title_offset = _title_offset();
    return f;
}

void Lcd::paintEvent(QPaintEvent* e) {
    _note_painted(e->region());
    QPainter p(this);
    const QRect r = rect();
    if (modern_look()) {
        _paint_modern(p, r);
        return;
    }
    _paint_classic(p, r);
}

void Lcd::_note_painted(const QRegion& region) {
    const Face now = _face();
    const auto covers = [&](const QRect& part) { return (QRegion(part) - region).isEmpty(); };
    const QRect left(0, 0, LEFT_W, height());
    const QRect right(LEFT_W, 0, width() - LEFT_W, height());
    const bool all = covers(rect());
    // A paint of part of the face (an expose) is taken for what it covers only, so a change
    // made since the last refresh still gets the rest repainted.
    if (all || !_painted || _painted->modern != now.modern || _painted->size != now.size) {
        // After a change of size or look a partial paint records nothing, so the next advance()
        // still asks for the whole widget.
        if (all) _painted = now;
        return;
    }
    if (covers(left)) _painted->left = now.left;
    if (covers(right)) _painted->right = now.right;
}

void Lcd::_draw_title(QPainter& p, const QRect& box) {
    p.setFont(_title_font(modern_look()));
    p.setClipRect(box);
    const int offset = _title_offset();
    if (offset < 0) {
        p.drawText(box, Qt::AlignVCenter, title);
    } else {
        const QString loop = title + title_separator(modern_look());
        const int lw = _title_fit().loop;
        // Two copies keep the box filled across the seam. With a loop of 300, offset 250 and a box
        // of 200, pixels 250 to 450 are needed, which one copy lacks.
        p.drawText(QRect(box.x() - offset, box.y(), 2 * lw, box.height()), Qt::AlignVCenter,
                   loop + loop);
    }
    // The same painter goes on to draw the info line and the on-air row outside this box.
    p.setClipping(false);
}

}  // namespace vemra::widgets
