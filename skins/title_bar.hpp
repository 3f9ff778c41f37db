#pragma once
#include <QHBoxLayout>
#include <QPoint>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <optional>
#include <vector>

#include "skins/skin_aware.hpp"

namespace vemra::skins {

// The painted caption of a frameless window: title, minimise and close buttons, and dragging
// the window with the left button. Classic or modern look from T at every paint. GUI thread.
class TitleBar : public QWidget, public SkinAware {
    Q_OBJECT
  public:
    TitleBar(const QString& caption, QWidget* parent, bool closable = true);

    void skin_changed() override;

    // The close button's own sheet in the modern look; "%1" is the muted colour.
    static const QString CLOSE_SHEET;

    QString title;                // the caption, painted as given
    std::optional<QPoint> _drag;  // while dragging: pointer offset from the window frame's top-left
    QHBoxLayout* lay;             // a stretch, then the buttons at the right end
    std::vector<QToolButton*> btns;  // minimise, close; empty when not closable

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    void paint_classic(QPainter& p);
    void paint_modern(QPainter& p);
};

}  // namespace vemra::skins
