#pragma once
#include <QString>
#include <QWidget>

namespace vemra::skins {

// Sets the label's text role (dynamic property "tone") and re-polishes it only when the role
// changes, so the sheet's [tone="..."] rules apply at once. GUI thread.
void set_tone(QWidget* w, const QString& name);

// Returns its widget with its own type, so a label can get its role where it is created:
//   lay->addWidget(tone(new QLabel(text), "val"));
template <class W>
W* tone(W* w, const QString& name) {
    set_tone(w, name);
    return w;
}

}  // namespace vemra::skins
