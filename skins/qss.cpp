/*
 * Produces the application style sheet for the current skin. Two sheets are held as text: the
 * classic one is complete as it stands, the modern one names palette roles that substitute() fills
 * in. qss() asks T which look is active and returns a finished string, so T must already hold the
 * wanted skin when it is called. The result is a snapshot: refilling T later does not alter a
 * sheet handed out earlier, and qss() has to be called again.
 */
#include "skins/qss.hpp"

#include <stdexcept>

namespace vemra::skins {

// Rules select widgets by object name (#ptt, #live, #tile) and by dynamic property (air, blink,
// tone), so those names and values are a contract with the code that builds the widgets. Qt does
// not re-evaluate property selectors by itself when a property changes; the widget must be
// polished again before [blink="true"] shows. Among rules of equal specificity the later one wins,
// so the order of the state rules matters. qss() returns this text without substitution, so a
// "$role" written here would reach Qt unresolved.
const QString CLASSIC_QSS = QStringLiteral(R"(
QWidget { background: #23232f; color: #c8c8d8; font-family: Tahoma, Segoe UI; font-size: 11px; }
#panel, #tile, #dlgbody, #tabbar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #3b3b4f, stop:1 #26263a);
    border-top: 1px solid #5c5c78; border-left: 1px solid #5c5c78;
    border-bottom: 1px solid #101018; border-right: 1px solid #101018; }
#tile[air="true"] { border: 2px solid #ff3030; }
QPushButton, QToolButton { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #5a5a70, stop:1 #34344a);
    color: #e0e0ec; border: 1px solid #12121a; border-top-color: #8a8aa4; border-left-color: #8a8aa4;
    padding: 3px 7px; font-weight: bold; }
QPushButton:hover, QToolButton:hover { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #6c6c88, stop:1 #3e3e58); }
QPushButton:pressed, QToolButton:pressed, QPushButton:checked, QToolButton:checked { background: #1c1c28;
    border-top-color: #12121a; border-left-color: #12121a; border-bottom-color: #8a8aa4; border-right-color: #8a8aa4;
    color: #00e800; }
QPushButton:disabled { color: #66667a; }
QToolButton#tbtn { padding: 0; font-size: 10px; }
QSlider::groove:horizontal { height: 6px; background: #0b0b12; border: 1px solid #000; border-bottom-color: #55556c; }
QSlider::sub-page:horizontal { background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #006000, stop:1 #00d000); }
QSlider::handle:horizontal { width: 12px; margin: -5px 0;
    background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #c8c8d8, stop:1 #6a6a80); border: 1px solid #000; }
QSlider::groove:vertical { width: 6px; background: #0b0b12; border: 1px solid #000; }
QSlider::add-page:vertical { background: qlineargradient(x1:0,y1:1,x2:0,y2:0, stop:0 #006000, stop:1 #00d000); }
QSlider::handle:vertical { height: 10px; margin: 0 -5px;
    background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #c8c8d8, stop:1 #6a6a80); border: 1px solid #000; }
QListWidget { background: #000; color: #00e000; border: 1px solid #000; border-top-color: #101018;
    font-family: Consolas; font-size: 12px; outline: none; }
QListWidget::item { padding: 1px 3px; }
QListWidget::item:selected { background: #0000b8; color: #ffffff; }
QLineEdit, QSpinBox, QComboBox { background: #000; color: #00e000; border: 1px solid #55556c;
    font-family: Consolas; font-size: 12px; padding: 2px; selection-background-color: #0000b8; }
QComboBox QAbstractItemView { background: #000; color: #00e000; selection-background-color: #0000b8; }
QCheckBox { spacing: 5px; }
QCheckBox::indicator { width: 11px; height: 11px; background: #000; border: 1px solid #77778c; }
QCheckBox::indicator:checked { background: #00c000; }
QLabel#cap { color: #9a9ab8; font-size: 10px; font-weight: bold; letter-spacing: 1px; }
QPushButton#ptt { font-size: 15px; padding: 12px; color: #ffd0d0;
    background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #8a2a2a, stop:1 #4a1010); }
QPushButton#ptt:pressed { background: #ff2020; color: #fff; }
QPushButton#ptt:disabled { color: #806060; background: #3a2020; }
QPushButton#live { font-size: 13px; padding: 12px 8px; color: #ffe0b0;
    background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #7a5a20, stop:1 #3a2808); }
QPushButton#live:checked { background: #d01010; color: #fff; border: 1px solid #ff8080; }
QPushButton#live[blink="true"] { background: #600808; color: #ffb0b0; }
QPushButton#tgt { min-width: 30px; padding: 4px 6px; }
QPushButton#air { padding: 2px 2px; }
QPushButton#air:checked { background: #b01818; color: #fff; }
QPushButton#mute { padding: 2px 2px; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollArea QLabel { background: transparent; }
QScrollBar:horizontal { height: 12px; background: #0b0b12; }
QScrollBar:vertical { width: 12px; background: #0b0b12; }
QScrollBar::handle { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #6a6a84, stop:1 #3a3a52);
    border: 1px solid #000; min-width: 20px; min-height: 20px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QPlainTextEdit { background: #000; color: #00e000; border: 1px solid #55556c; font-family: Consolas; font-size: 12px; }
QToolTip { background: #000; color: #00e000; border: 1px solid #00a000; }
QLabel[tone="name"] { background: transparent; font-weight: bold; color: #e0e0ec; }
QLabel[tone="small"] { background: transparent; color: #8888a8; font-family: Consolas; font-size: 10px; }
QLabel[tone="val"] { background: transparent; font-family: Consolas; color: #00e000; }
QLabel[tone="mono"] { background: transparent; font-family: Consolas; color: #c8c8d8; }
QLabel[tone="num"] { background: transparent; font-family: Consolas; color: #9a9ab8; }
QLabel[tone="muted"] { background: transparent; color: #9a9ab8; }
QLabel[tone="plain"] { background: transparent; }
QLabel[tone="ok"] { background: transparent; color: #00e000; }
QLabel[tone="warn"] { background: transparent; color: #ffb040; }
QLabel[tone="err"] { background: transparent; color: #ff5050; }
QLabel[tone="air"] { background: transparent; font-family: Consolas; color: #ff6060; }
)");

// Each "$role" must be a text entry in GRAPHITE and in LIGHT, since either may fill this template;
// one missing role makes substitute() throw and no sheet results. Colours written out, such as
// #e81123 for #tclose under the mouse, are the same in both skins. #live:checked and
// #live[blink="true"] have equal specificity, so the blink rule shows on a checked button because
// it stands later. The filled side of a slider is sub-page when horizontal but add-page when
// vertical, where that is the part below the handle.
const QString MODERN_QSS = QStringLiteral(R"(
QWidget { background: $bg; color: $text; font-family: "Segoe UI"; font-size: 12px; }
QLabel, QCheckBox { background: transparent; }
#panel { background: $panel; border: 1px solid $border; border-radius: 10px; }
#dlgbody { background: $panel; border: none; }
#tabbar { background: transparent; border: none; }
#tile { background: $tile; border: 1px solid $border; border-radius: 8px; }
#tile[air="true"] { border: 2px solid $warn; }
QPushButton, QToolButton { background: $btn; color: $text; border: 1px solid $border; border-radius: 6px;
    padding: 5px 10px; font-weight: 600; }
QPushButton:hover, QToolButton:hover { background: $btn_hover; border-color: $border2; }
QPushButton:pressed, QToolButton:pressed { background: $btn_press; }
QPushButton:checked, QToolButton:checked { background: $accent; border-color: $accent; color: $accent_txt; }
QPushButton:disabled { color: $muted; background: $btn; }
QToolButton#tbtn { background: transparent; border: none; color: $muted; font-size: 14px; padding: 0;
    border-radius: 5px; font-weight: normal; }
QToolButton#tbtn:hover { background: $btn_hover; color: $text; }
QToolButton#tclose:hover { background: #e81123; color: #fff; }
QSlider::groove:horizontal { height: 4px; background: $track; border-radius: 2px; }
QSlider::sub-page:horizontal { background: $accent; border-radius: 2px; }
QSlider::handle:horizontal { width: 14px; height: 14px; margin: -5px 0; border-radius: 7px;
    background: $handle; border: 2px solid $accent; }
QSlider::groove:vertical { width: 4px; background: $track; border-radius: 2px; }
QSlider::add-page:vertical { background: $accent; border-radius: 2px; }
QSlider::handle:vertical { width: 14px; height: 14px; margin: 0 -5px; border-radius: 7px;
    background: $handle; border: 2px solid $accent; }
QListWidget { background: $field; color: $text; border: 1px solid $border; border-radius: 8px;
    padding: 4px; outline: none; font-size: 12px; }
QListWidget::item { padding: 3px 6px; border-radius: 4px; }
QListWidget::item:hover { background: $hover; }
QListWidget::item:selected { background: $sel; color: $sel_txt; }
QLineEdit, QSpinBox, QComboBox, QPlainTextEdit { background: $field; color: $text; border: 1px solid $border;
    border-radius: 6px; padding: 4px 6px; selection-background-color: $accent; selection-color: $accent_txt; }
QLineEdit:focus, QSpinBox:focus, QComboBox:focus, QPlainTextEdit:focus { border-color: $accent; }
QComboBox QAbstractItemView { background: $panel; color: $text; border: 1px solid $border;
    selection-background-color: $sel; selection-color: $sel_txt; outline: none; }
QCheckBox { spacing: 6px; }
QCheckBox::indicator { width: 14px; height: 14px; border-radius: 4px; background: $field;
    border: 1px solid $border2; }
QCheckBox::indicator:checked { background: $accent; border-color: $accent; }
QLabel#cap { color: $muted; font-size: 10px; font-weight: bold; letter-spacing: 1px; }
QPushButton#ptt { font-size: 15px; padding: 13px; color: #fff; background: $ptt; border: none; border-radius: 10px; }
QPushButton#ptt:hover { background: $ptt_hover; }
QPushButton#ptt:pressed { background: $ptt_press; }
QPushButton#ptt:disabled { color: $muted; background: $btn; }
QPushButton#live { font-size: 13px; padding: 11px 8px; color: $warn; background: transparent;
    border: 2px solid $warn; border-radius: 10px; }
QPushButton#live:hover { background: $live_hover; }
QPushButton#live:checked { background: $err; border-color: $err; color: #fff; }
QPushButton#live[blink="true"] { background: $err_dim; border-color: $err; color: #fff; }
QPushButton#tgt { min-width: 34px; padding: 4px 8px; }
QPushButton#air, QPushButton#mute { padding: 3px 2px; font-size: 11px; }
QPushButton#air:checked { background: $warn; border-color: $warn; color: #fff; }
QPushButton#mute:checked { background: $err; border-color: $err; color: #fff; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:horizontal { height: 8px; background: transparent; margin: 0; }
QScrollBar:vertical { width: 8px; background: transparent; margin: 0; }
QScrollBar::handle { background: $scroll; border-radius: 4px; min-width: 24px; min-height: 24px; }
QScrollBar::handle:hover { background: $border2; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QToolTip { background: $tip; color: $tip_txt; border: 1px solid $border; padding: 4px; border-radius: 4px; }
QMessageBox, QInputDialog { background: $panel; }
QLabel[tone="name"] { font-weight: 600; color: $hi; }
QLabel[tone="small"] { color: $muted; font-size: 11px; }
QLabel[tone="val"] { color: $accent_text; font-weight: 600; }
QLabel[tone="mono"] { color: $text; }
QLabel[tone="num"] { color: $muted; }
QLabel[tone="muted"] { color: $muted; }
QLabel[tone="plain"] { }
QLabel[tone="ok"] { color: $ok; }
QLabel[tone="warn"] { color: $warn; }
QLabel[tone="err"] { color: $err; }
QLabel[tone="air"] { color: $err; font-weight: 600; }
)");

namespace {

// The limit below 128 keeps isLetter() to ASCII, so a Cyrillic letter right after a role ends the
// name instead of joining it. A digit is refused here, so "$1" counts as a "$" without a name.
bool name_start(QChar c) {
    return (c.unicode() < 128 && c.isLetter()) || c == u'_';
}
// Digits count from the second character on, which lets "$border2" be read as one role and not as
// "border" followed by a 2.
bool name_char(QChar c) {
    return name_start(c) || (c >= u'0' && c <= u'9');
}

}  // namespace

// Makes one pass from left to right: copy the plain text up to the next "$", read the name, append
// the palette's text, go on behind the name. For "a $bg;" with bg "#0f172a", dollar is 2, "a " is
// copied, end stops at 5, the role is the 2 characters from position 3, and the last round copies
// ";", giving "a #0f172a;". The output is local, so a throw leaves the caller without a partial
// sheet.
QString substitute(const QString& tmpl, const Palette& p) {
    QString out;
    // Only a size hint: a value such as "#0f172a" lengthens "$bg" by four characters and shortens
    // "$accent_text" by five. The string still grows if the extra quarter is not enough.
    out.reserve(tmpl.size() + tmpl.size() / 4);
    qsizetype i = 0;
    while (i < tmpl.size()) {
        const qsizetype dollar = tmpl.indexOf(u'$', i);
        // No placeholder left: the rest, or the whole template if it had none, is copied
        // unchanged.
        if (dollar < 0) {
            out += QStringView(tmpl).mid(i);
            break;
        }
        out += QStringView(tmpl).mid(i, dollar - i);
        qsizetype end = dollar + 1;
        // The bound is tested before tmpl[end] is read, since a "$" may be the last character of
        // the template.
        if (end < tmpl.size() && name_start(tmpl[end])) {
            ++end;
            while (end < tmpl.size() && name_char(tmpl[end])) ++end;
        }
        // end has not moved, so no valid name followed: the "$" was last, or stood before a blank,
        // a digit or another "$". A template therefore has no way to write a literal dollar sign.
        if (end == dollar + 1) throw std::out_of_range("style sheet: a \"$\" without a role name");
        const std::string role = tmpl.mid(dollar + 1, end - dollar - 1).toStdString();
        // text() also throws for an entry of another kind, so "$tile_w" fails although the key
        // exists. The value goes to the output and is not scanned, so a "$" inside it would stay
        // as it is.
        out += QString::fromStdString(p.text(role));
        // end is at least dollar + 2 here, so each round moves forward and the loop ends.
        i = end;
    }
    return out;
}

QString qss() {
    // modern() is false when T has no such flag, so an emptied palette yields the classic sheet,
    // which needs no roles. With a modern skin, a role missing from T throws out of this call,
    // unlike color(), which answers with magenta.
    return T.modern() ? substitute(MODERN_QSS, T) : CLASSIC_QSS;
}

}  // namespace vemra::skins
