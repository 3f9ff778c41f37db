#pragma once
// Loading and saving the settings file. GUI thread only, one call at a time.
#include <cstddef>
#include <filesystem>

#include "config/paths.hpp"
#include "config/settings.hpp"
#include "platform/user_protect.hpp"

namespace vemra::config {

// What a load could not open of the stored speaker passwords, for the window to tell.
struct PasswordTrouble {
    platform::KeyFault key = platform::KeyFault::none;  // the key file was refused, and why
    std::filesystem::path path;                         // the key file or folder refused
    std::size_t not_opened = 0;  // stored passwords another key sealed, or damaged
};

// The defaults plus whatever the file holds for the 17 keys, values of the wrong kind replaced
// by their defaults, passwords opened. Never fails: a missing file is silent, an unusable one
// prints one "load: " line and is moved aside (settings.json.bad) by the next save.
Json load();
// Of the last load() in this process; no trouble before the first.
PasswordTrouble last_password_trouble();

// Writes the whole record, passwords protected, through settings.json.tmp and one rename.
// Throws on any failure; `s` is not changed. A refused password protection prints one
// "save: " line naming the speaker and stores an empty protected text.
void save(const Json& s);

// The file's exact bytes for a record (passwords must already be protected).
std::string serialize(const Json& file_record);

}  // namespace vemra::config
