#pragma once
// Loading and saving the settings file. GUI thread only, one call at a time.
#include "config/paths.hpp"
#include "config/settings.hpp"

namespace vemra::config {

// The defaults plus whatever the file holds for the 17 keys, values of the wrong kind replaced
// by their defaults, passwords opened. Never fails: a missing file is silent, an unusable one
// prints one "load: " line and is moved aside (settings.json.bad) by the next save.
Json load();

// Writes the whole record, passwords protected, through settings.json.tmp and one rename.
// Throws on any failure; `s` is not changed. A refused password protection prints one
// "save: " line naming the speaker and stores an empty protected text.
void save(const Json& s);

// The file's exact bytes for a record (passwords must already be protected).
std::string serialize(const Json& file_record);

}  // namespace vemra::config
