#pragma once
// Counting the paint events widgets receive, to prove what repaints and what does not.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

namespace vemra::test {

// Counts the paint events of the widgets it is installed on and gathers their regions.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    QRegion painted;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent*>(e)->region();
        }
        return false;
    }
};

// Lets Qt deliver the repaints that were asked for.
inline void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace vemra::test
