/*
 * Stores the role before unpolish and polish, because Qt does not re-match property selectors when
 * a dynamic property changes.
 */
#include "skins/tone.hpp"

#include <QStyle>
#include <QVariant>

namespace vemra::skins {

void set_tone(QWidget* w, const QString& name) {
    const QVariant cur = w->property("tone");
    if (cur.isValid() && cur.toString() == name) return;
    w->setProperty("tone", name);
    w->style()->unpolish(w);
    w->style()->polish(w);
}

}  // namespace vemra::skins
