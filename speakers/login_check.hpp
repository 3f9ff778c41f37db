#pragma once
// One-shot login test of a speaker for the settings dialog.
#include <string>
#include <utility>

namespace vemra::speakers {

// Calling thread, blocks up to a few seconds: one digest-authenticated GET of the speaker's
// device information. Gives (success, text for the operator); never throws for the network.
std::pair<bool, std::string> check_login(const std::string& ip, const std::string& user,
                                         const std::string& password);

}  // namespace vemra::speakers
