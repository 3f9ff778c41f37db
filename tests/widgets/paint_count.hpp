#pragma once
// Counting the paint events widgets receive, to prove what repaints and what does not.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace vemra::test {

// Counts the paint events of the widgets it is installed on.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Lets Qt deliver the repaints that were asked for.
inline void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace vemra::test
