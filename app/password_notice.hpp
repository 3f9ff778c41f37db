#pragma once
// The status line's word at start on stored speaker passwords that did not open.
#include <QString>

#include "config/store.hpp"

namespace vemra::app {

// What the operator reads and does: which file was refused and how to mend it, or how many
// passwords this user's key does not open. Empty when every stored password opened.
QString password_notice(const config::PasswordTrouble& trouble);

}  // namespace vemra::app
