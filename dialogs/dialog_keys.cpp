#include "dialogs/dialog_keys.hpp"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace vemra::dialogs {
namespace {

bool is_return(const QEvent* ev) {
    if (ev->type() != QEvent::KeyPress) return false;
    const int key = static_cast<const QKeyEvent*>(ev)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// On a button: Return clicks it. On the dialog: Return that reached it goes no further, so
// QDialog never presses a default button for a field.
class ReturnKey : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (!is_return(ev)) return false;
        if (auto* b = qobject_cast<QPushButton*>(obj)) {
            if (b->isEnabled()) b->click();
        }
        return true;
    }
};

}  // namespace

void desktop_button(QPushButton* b) {
    b->setAutoDefault(false);
    b->setDefault(false);
    b->installEventFilter(new ReturnKey(b));
}

void desktop_keys(QDialog* dlg) {
    for (QPushButton* b : dlg->findChildren<QPushButton*>()) {
        if (!b->findChild<ReturnKey*>(QString(), Qt::FindDirectChildrenOnly)) desktop_button(b);
    }
    dlg->installEventFilter(new ReturnKey(dlg));
}

}  // namespace vemra::dialogs
