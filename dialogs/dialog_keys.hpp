#pragma once
// The keyboard of both dialogs as desktop dialogs have it: no default button, so Return in a
// field does only what that field does itself; Return or Space on a focused push button clicks
// it. GUI thread.
class QDialog;
class QPushButton;

namespace vemra::dialogs {

// Makes every push button of `dlg` a desktop_button and keeps Return that no widget took from
// the dialog's own default-button handling. Call once its buttons exist.
void desktop_keys(QDialog* dlg);
// `b` is never a default button and Return on it clicks it (Space does already); for buttons
// made after desktop_keys.
void desktop_button(QPushButton* b);

}  // namespace vemra::dialogs
