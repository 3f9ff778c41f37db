// Push-to-talk and live mode.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "app/main_window.hpp"

namespace vemra::app {
namespace {

const QString kMicMissing = QStringLiteral("Микрофон не подключён — проверьте в настройках");
const QString kLiveOff = QStringLiteral("🎤 ЖИВОЙ ЭФИР  F9");
const QString kLiveOn = QStringLiteral("■ ВЫКЛЮЧИТЬ ЭФИР  F9");

}  // namespace

void MainWindow::_ptt_down() {
    // Live mode already has the microphone on the air, so a press during it changes nothing.
    if (engine->live()) return;
    // Talk starts all the same: the operator may be fixing the microphone meanwhile.
    if (!engine->mic.has_stream()) status->setText(kMicMissing);
    engine->start_mic(_targets(), chime->isChecked());
}

void MainWindow::_ptt_up() {
    engine->stop_mic();
}

// The engine is switched first and the look follows. `on` must match the button's checked state,
// because _show_live reads the button and not the argument.
void MainWindow::_live_clicked(bool on) {
    if (on) {
        if (!engine->mic.has_stream()) status->setText(kMicMissing);
        engine->start_live(_targets());
    } else {
        engine->stop_live();
    }
    _show_live();
}

void MainWindow::_live_toggle() {
    // setChecked does not emit clicked, so the handler has to be called by hand.
    live_btn->setChecked(!live_btn->isChecked());
    _live_clicked(live_btn->isChecked());
}

void MainWindow::_show_live() {
    const bool on = live_btn->isChecked();
    ptt->setEnabled(!on);
    live_btn->setText(on ? kLiveOn : kLiveOff);
    // Only the end of blinking is handled here; _refresh_indicators starts it and keeps it going.
    if (!on) _set_blink(false);
}

void MainWindow::_set_blink(bool on) {
    const QVariant cur = live_btn->property("blink");
    const bool blinking = cur.typeId() == QMetaType::Bool && cur.toBool();
    // The refresh calls this many times a second, and restyling is needed only on a change. A
    // property not set yet counts as not blinking.
    if (blinking == on) return;
    live_btn->setProperty("blink", on);
    // Qt does not apply style sheet rules that depend on a property again when it changes;
    // unpolish and polish force that.
    live_btn->style()->unpolish(live_btn);
    live_btn->style()->polish(live_btn);
}

}  // namespace vemra::app
