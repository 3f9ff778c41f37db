#pragma once
// Speaker passwords at rest: Base64 text of a blob sealed for the current user on this
// machine. Empty text stands for an empty password and for anything that cannot be opened.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/settings.hpp"
#include "platform/user_protect.hpp"

namespace vemra::config {

std::string protect(std::string_view text);
// As protect, but nullopt (with the reason) when the protection was refused.
std::optional<std::string> protect_checked(std::string_view text, std::string* reason = nullptr);

// Never fails: empty text for a value that is not text, bad Base64 or a blob that does not open.
std::string unprotect(const Json& value);
std::string unprotect(std::string_view text);
inline std::string unprotect(const std::string& text) {
    return unprotect(std::string_view(text));
}
inline std::string unprotect(const char* text) {
    return unprotect(std::string_view(text));
}

// Why a stored text did not open: the key file (missing or refused; the reason names the
// file) or the text itself (bad Base64, another user or machine, damaged).
enum class OpenFailure { key, text };
struct OpenError {
    OpenFailure what = OpenFailure::text;
    std::string reason;
    platform::KeyFault key = platform::KeyFault::none;  // with `key`: the kind of refusal
    std::filesystem::path key_path;                     // and the file or folder refused
};
// As unprotect, but nullopt with the reason when a non-empty text does not open. An empty
// text (or a value that is not text) gives empty text.
std::optional<std::string> unprotect_checked(const Json& value, OpenError* error = nullptr);

// Standard Base64 with "=" fill and no line breaks.
std::string base64_encode(std::string_view bytes);
// Lenient decoding: characters outside the alphabet are skipped, the fill is required, and
// text outside ASCII fails.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace vemra::config
