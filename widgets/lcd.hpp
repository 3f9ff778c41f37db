#pragma once
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <span>

#include "skins/skin_aware.hpp"

class QPainter;

namespace vemra::widgets {

// The painted player display. The main window writes its fields at every refresh and then
// repaints it; the display keeps only the spectrum decay, its paint counter, the title scroll
// position and the elapsed/remaining switch. GUI thread only.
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

    QString time_text;
    QString state;
    QString title;
    QString info;
    QString air;
    std::array<double, BANDS> bars{};
    std::array<double, BANDS> peaks{};
    std::int64_t scroll = 0;
    bool show_remaining = false;
    std::int64_t _tick = 0;

    // Blink phases of the current paint, derived from _tick and the fields.
    bool pause_blink() const;
    bool air_bright() const;

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    void _paint_classic(QPainter& p, const QRect& r);
    void _paint_modern(QPainter& p, const QRect& r);
    // Draws the title into its box, scrolling it with the separator when it is too wide.
    void _draw_title(QPainter& p, const QRect& box, const QString& separator);
};

}  // namespace vemra::widgets
