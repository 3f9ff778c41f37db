#pragma once
#include <QFont>
#include <QSize>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "skins/skin_aware.hpp"

class QPainter;
class QRegion;

namespace vemra::widgets {

// The painted player display. The main window writes its fields at every refresh and then
// calls advance(); the display keeps only the spectrum decay, its refresh counter, the title
// scroll position and the elapsed/remaining switch. It repaints only when its face changes, so
// a display at rest costs no painting. GUI thread only.
class Lcd : public QWidget, public skins::SkinAware {
    Q_OBJECT

  public:
    static constexpr int BANDS = 24;

    explicit Lcd(QWidget* parent = nullptr);

    // Height follows the current skin; the skin switch reaches it through SkinAware.
    void skin_changed() override;

    // One call per refresh: bars jump up at once and shrink to 0.78 otherwise; peaks are
    // pushed up by their bar and fall by 0.02. Missing bands read as 0; NaN reads as 0 and
    // an infinite level as 0 or 1, so a broken value never sticks.
    void set_spectrum(std::span<const double> v);

    // One refresh, after the fields are written: counts the tick that times the blinks, moves
    // a title too wide for its box on by one step and schedules a repaint only when the face
    // differs from the one last painted. Painting itself advances nothing.
    void advance();

    QString time_text;
    QString state;
    QString title;
    QString info;
    QString air;
    std::array<double, BANDS> bars{};
    std::array<double, BANDS> peaks{};
    std::int64_t scroll = 0;
    bool show_remaining = false;
    std::int64_t _tick = 0;  // refreshes counted by advance()

    // Blink phases of the current face, derived from _tick and the fields.
    bool pause_blink() const;
    bool air_bright() const;

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    // Everything a paint draws, reduced to what changes pixels; equal faces paint alike.
    // Left of LEFT_W: glyph, time and spectrum; right of it: title, info and on-air.
    struct LeftFace {
        QString time_text, state;
        bool time_dim = false;
        std::array<double, BANDS> bars{}, peaks{};
        bool operator==(const LeftFace&) const = default;
    };
    struct RightFace {
        QString title, info, air;
        int title_offset = -1;  // -1 while the title fits and stands still
        bool air_bright = false;
        bool operator==(const RightFace&) const = default;
    };
    struct Face {
        bool modern = false;
        QSize size;
        LeftFace left;
        RightFace right;
        bool operator==(const Face&) const = default;
    };
    // Widths of the title and of its scroll loop in the look's title font.
    struct TitleFit {
        QString title;
        bool modern = false;
        int full = 0;
        int loop = 1;
    };

    Face _face() const;
    const TitleFit& _title_fit() const;
    int _title_box_width() const;
    // Offset in pixels of a scrolling title, -1 while it fits and stands still.
    int _title_offset() const;
    // Takes what a paint of `region` drew as shown.
    void _note_painted(const QRegion& region);
    static constexpr int BAND_H = 40;  // height of the band area in both looks
    // Glyph, time and spectrum lie left of this x in both looks; title, info and on-air right.
    static constexpr int LEFT_W = 141;
    // Drawn bar and peak heights of band i in pixels, 0 where nothing is drawn.
    double _bar_px(int i, bool modern) const;
    double _peak_px(int i, bool modern) const;

    void _paint_classic(QPainter& p, const QRect& r);
    void _paint_modern(QPainter& p, const QRect& r);
    // Draws the title into its box in the look's title font, scrolled by `scroll` when it is
    // too wide; the caller sets the pen.
    void _draw_title(QPainter& p, const QRect& box);
    static QFont _title_font(bool modern);

    std::optional<Face> _painted;  // face of the last paint
    mutable TitleFit _fit;
    mutable bool _fit_known = false;
    // The step a scrolling title owes from the last refresh, unless a new title came since.
    bool _scroll_owed = false;
    std::int64_t _scroll_seen = 0;
    QString _scroll_title;
};

}  // namespace vemra::widgets
