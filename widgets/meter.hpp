#pragma once
#include <QSize>
#include <QWidget>
#include <optional>

namespace vemra::widgets {

// What a meter's paint draws: look, size and the lit length in the look's own units (rows,
// segments or pixels). Equal faces paint alike, so a meter repaints only when its face changes.
struct MeterFace {
    bool modern = false;
    QSize size;
    double length = 0.0;
    bool operator==(const MeterFace&) const = default;
};

// Vertical level meter on the -48..0 dB scale, growing upwards; 6 px wide, the holder sets
// the height. One set_level per refresh; GUI thread only.
class Meter : public QWidget {
    Q_OBJECT

  public:
    explicit Meter(QWidget* parent = nullptr);

    // Linear peak level, 1.0 = full scale; the bar falls by at most 0.03 of the scale per call.
    // Repaints only when the bar it draws changes.
    void set_level(double level);

    double v = 0.0;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    MeterFace _face() const;
    std::optional<MeterFace> _painted;
};

// Horizontal level meter, growing to the right; 8 px high, the layout sets the width.
class HMeter : public QWidget {
    Q_OBJECT

  public:
    explicit HMeter(QWidget* parent = nullptr);

    void set_level(double level);

    double v = 0.0;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    MeterFace _face() const;
    std::optional<MeterFace> _painted;
};

}  // namespace vemra::widgets
