#pragma once
// The status line's word at start on stored speaker passwords that did not open.
#include "config/store.hpp"

namespace vemra::widgets {
class ElidedLabel;
}

namespace vemra::app {

// Puts the word before whatever the line holds (the device report): where it is seen, what is
// wrong and what to do, in short; the tooltip holds the whole of both, naming the refused key
// file or folder. Leaves the line alone when every stored password opened.
void put_password_notice(widgets::ElidedLabel& status, const config::PasswordTrouble& trouble);

}  // namespace vemra::app
