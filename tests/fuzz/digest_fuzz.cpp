// WWW-Authenticate values from a speaker: each input line is one header value. A challenge
// that is taken must give an Authorization value that is one header line and carries the
// realm, nonce and opaque back exactly as the speaker sent them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "speakers/digest_auth.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

bool has_control(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool known_algorithm(const std::string& algorithm) {
    const std::string a = upper(algorithm);
    return a == "MD5" || a == "MD5-SESS" || a == "SHA-256" || a == "SHA-256-SESS";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vemra::speakers;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> values;
    while (true) {
        const auto nl = in.find('\n');
        values.emplace_back(in.substr(0, nl));
        if (nl == std::string_view::npos) break;
        in.remove_prefix(nl + 1);
    }

    const auto c = parse_digest_challenge(values);
    if (!c) return 0;
    FUZZ_CHECK(!c->nonce.empty());
    FUZZ_CHECK(!has_control(c->realm) && !has_control(c->nonce));
    FUZZ_CHECK(!c->opaque || !has_control(*c->opaque));
    FUZZ_CHECK(known_algorithm(c->algorithm));
    // a session algorithm is keyed with a cnonce, which only the qop form sends
    const bool sess = upper(c->algorithm).ends_with("-SESS");
    FUZZ_CHECK(!sess || c->qop_auth);

    // a user name with the two characters that must be escaped inside quotes
    DigestAuth auth("ad\"m\\in", "pass word", [] { return std::string("0a4f113b"); });
    auth.set_challenge(*c);
    const std::string first = auth.authorization("PUT", "/ISAPI/System/TwoWayAudio/channels/1");
    const std::string second = auth.authorization("GET", "/ISAPI/System/deviceInfo");
    FUZZ_CHECK(auth.nonce_count() == 2);
    FUZZ_CHECK(!has_control(first) && !has_control(second));
    FUZZ_CHECK(first.rfind("Digest ", 0) == 0);
    FUZZ_CHECK(!sess || first.find(", cnonce=\"0a4f113b\"") != std::string::npos);

    // read back with the same parser, the value names the speaker's own realm, nonce, opaque
    const auto back = parse_digest_challenge({first});
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(back->realm == c->realm);
    FUZZ_CHECK(back->nonce == c->nonce);
    FUZZ_CHECK(back->opaque == c->opaque);
    FUZZ_CHECK(back->algorithm == c->algorithm);
    FUZZ_CHECK(back->qop_auth == c->qop_auth);
    return 0;
}
