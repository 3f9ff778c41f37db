#pragma once
#include <QColor>
#include <QString>
#include <QWidget>

namespace vemra::widgets {

// Status lamp of a speaker: "on", "off", "air", anything else is "none". Repaints only when
// its colour changes, so the refresh may set the same state at every tick. GUI thread only.
class Led : public QWidget {
    Q_OBJECT

  public:
    explicit Led(QWidget* parent = nullptr);

    void set_state(const QString& state);

    // Colour of a state in the current look.
    static QColor state_colour(const QString& state);

    QColor color{60, 60, 60};

  protected:
    void paintEvent(QPaintEvent* e) override;
};

}  // namespace vemra::widgets
