/*
 * Turns passwords into storable text and back. On the way out the platform's protector for the
 * current user seals the text and the blob is written as Base64; on the way in open_text decodes,
 * opens the blob and sorts a failure into a key fault or a text fault. The plain calls fold a
 * failure into empty text, so a caller that must tell it from an empty password needs the _checked
 * ones.
 */
#include "config/protect.hpp"

#include "common/text.hpp"
#include "platform/user_protect.hpp"

namespace vemra::config {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    // Each started group of 3 bytes takes 4 characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Without the casts a byte from 0x80 up in a signed char would be sign-extended and spoil
        // the other bits of v.
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest) {
        // The missing low bytes count as zero bits: 'A' is 65, its top six bits are 16 and its low
        // two, shifted up, are 16 again, so it becomes QQ==.
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
    std::string out;
    int quad_pos = 0, pads = 0;
    // Holds the bits not yet written out: 6, 4 or 2 of them while quad_pos is 1, 2 or 3.
    unsigned left = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) return std::nullopt;
        if (c == '=') {
            // The fill that completes a group ends the data; anything after it is ignored.
            if (quad_pos >= 2 && quad_pos + ++pads >= 4) return out;
            continue;
        }
        const int v = sextet(c);
        if (v < 0) continue;
        // A letter after a lone = cancels that fill, so QQ=Q still needs one more = to complete.
        pads = 0;
        switch (quad_pos) {
            case 0:
                left = static_cast<unsigned>(v);
                quad_pos = 1;
                break;
            case 1:
                out += static_cast<char>((left << 2) | (static_cast<unsigned>(v) >> 4));
                left = static_cast<unsigned>(v) & 0x0f;
                quad_pos = 2;
                break;
            case 2:
                out += static_cast<char>((left << 4) | (static_cast<unsigned>(v) >> 2));
                left = static_cast<unsigned>(v) & 0x03;
                quad_pos = 3;
                break;
            default:
                out += static_cast<char>((left << 6) | static_cast<unsigned>(v));
                quad_pos = 0;
                break;
        }
    }
    // The text ended inside a group: QQ and QQ= fail here, while QQ== has already returned.
    if (quad_pos != 0) return std::nullopt;
    return out;
}

std::optional<std::string> protect_checked(std::string_view text, std::string* reason) {
    if (text.empty()) return std::string();
    auto protector = platform::current_user_protector();
    const auto blob = protector.protect(text);
    if (!blob) {
        if (reason) *reason = protector.last_error();
        return std::nullopt;
    }
    return base64_encode(*blob);
}

std::string protect(std::string_view text) {
    return protect_checked(text).value_or("");
}

namespace {

std::optional<std::string> open_text(std::string_view text, OpenError* error) {
    if (text.empty()) return std::string();
    const auto blob = base64_decode(text);
    // Text made only of skipped characters, such as !!, decodes to no bytes without failing, so
    // the empty blob is refused here too.
    if (!blob || blob->empty()) {
        if (error) *error = OpenError{OpenFailure::text, "not Base64 text", {}, {}};
        return std::nullopt;
    }
    auto protector = platform::current_user_protector();
    const auto plain = protector.unprotect(*blob);
    if (!plain) {
        if (error) {
            const bool key = protector.last_failure() == platform::UserDataProtector::Failure::key;
            *error = {key ? OpenFailure::key : OpenFailure::text, protector.last_error(),
                      key ? protector.key_fault() : platform::KeyFault::none,
                      key ? protector.fault_path() : std::filesystem::path()};
        }
        return std::nullopt;
    }
    return utf8_replace_invalid(*plain);
}

}  // namespace

std::string unprotect(std::string_view text) {
    return open_text(text, nullptr).value_or("");
}

std::string unprotect(const Json& value) {
    if (!value.is_string()) return {};
    return unprotect(std::string_view(value.get_ref<const std::string&>()));
}

// nullopt implies that the value was a string; open_passwords relies on this when it reads the
// stored text back.
std::optional<std::string> unprotect_checked(const Json& value, OpenError* error) {
    if (!value.is_string()) return std::string();
    return open_text(value.get_ref<const std::string&>(), error);
}

}  // namespace vemra::config
