/*
 * Finds the widgets that follow the skin and tells each one still alive that it has changed.
 */
#include "skins/skin_aware.hpp"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace vemra::skins {

int notify_skin_changed() {
    // Snapshot first: a skin_changed() may create or delete widgets.
    std::vector<QPointer<QWidget>> live;
    for (QWidget* w : QApplication::allWidgets())
        if (dynamic_cast<SkinAware*>(w)) live.emplace_back(w);
    int reached = 0;
    for (const auto& w : live) {
        // Deleted by an earlier widget's skin_changed(): its QPointer has turned null, and it is
        // not counted.
        if (!w) continue;
        if (auto* s = dynamic_cast<SkinAware*>(w.data())) {
            s->skin_changed();
            ++reached;
        }
    }
    return reached;
}

}  // namespace vemra::skins
