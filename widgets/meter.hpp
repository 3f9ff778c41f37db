#pragma once
#include <QWidget>

namespace vemra::widgets {

// Vertical level meter on the -48..0 dB scale, growing upwards; 6 px wide, the holder sets
// the height. One set_level per refresh; GUI thread only.
class Meter : public QWidget {
    Q_OBJECT

  public:
    explicit Meter(QWidget* parent = nullptr);

    // Linear peak level, 1.0 = full scale; the bar falls by at most 0.03 of the scale per call.
    void set_level(double level);

    double v = 0.0;

  protected:
    void paintEvent(QPaintEvent* e) override;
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
};

}  // namespace vemra::widgets
