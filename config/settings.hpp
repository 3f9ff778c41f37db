#pragma once
// The settings record: one ordered JSON object with 17 keys, held by the main window and
// written as a whole. GUI thread only.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vemra::config {

using Json = nlohmann::ordered_json;

// Speaker field that load adds when a stored password could not be opened (the key file is
// refused, or the text was sealed by another user or machine): the stored text itself, which
// save writes back unchanged while `password` stays empty, so that nothing is lost before the
// cause is mended. A password entered for the speaker replaces it. The file never holds it.
inline constexpr const char* PASSWORD_KEPT = "password_kept";

inline constexpr int SPEAKERS = 5;
inline constexpr int MAX_SPEAKERS = 100;

// A new record with the 17 keys in file order and their defaults; shares nothing.
Json default_settings();

// A new speaker record for index i ("Колонка " + (i + 1)); after `prev` it takes prev's user,
// password and the address after prev's.
Json new_speaker(int i);
Json new_speaker(int i, const Json& prev);

// The address after `ip` in its last part, or "" when there is none.
std::string next_ip(std::string_view ip);

// The text under `key` of a record; "" when the record is no object, or the value is missing
// or not text.
std::string text_of(const Json& record, const char* key);

// Makes spk_volume hold one entry per speaker: cut, or filled up with 1.0.
void fit_volumes(Json& s);

}  // namespace vemra::config
