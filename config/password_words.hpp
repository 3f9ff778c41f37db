#pragma once
// What the operator is told when stored speaker passwords did not open: a short word for the
// status line, the whole sentence with the key's path, and the settings dialog's note on why
// the password fields are empty. UTF-8; any thread.
#include <string>

#include "config/store.hpp"

namespace vemra::config {

struct PasswordWords {
    std::string brief;   // what is wrong and what to do, short enough for the status line
    std::string whole;   // the same told in full, naming the key file or folder
    std::string fields;  // for the settings dialog: why the password fields are empty
};

// All three empty when every stored password opened.
PasswordWords password_words(const PasswordTrouble& trouble);

}  // namespace vemra::config
