#pragma once
// HTTP digest authentication (RFC 7616, RFC 2617): parses a speaker's challenge and computes
// the Authorization value for a request, also for one we write on our own socket.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::speakers {

struct DigestChallenge {
    std::string realm;
    std::string nonce;
    std::optional<std::string> opaque;
    std::string algorithm =
        "MD5";              // MD5, MD5-sess, SHA-256 or SHA-256-sess, as the server wrote it
    bool qop_auth = false;  // the server offered qop "auth"
    bool stale = false;
};

// Picks the Digest challenge we can answer from the WWW-Authenticate header values (several
// headers or several challenges in one); SHA-256 is preferred over MD5. Basic and every other
// scheme are never taken, nor a session algorithm (MD5-sess, SHA-256-sess) without qop "auth".
// Nullopt when no usable Digest challenge is present.
std::optional<DigestChallenge> parse_digest_challenge(const std::vector<std::string>& values);

// One login against one challenge at a time. Not thread-safe: one thread uses it.
class DigestAuth {
  public:
    using NonceSource = std::function<std::string()>;

    // `cnonce` makes client nonces (random 16 bytes as hex when not given).
    DigestAuth(std::string user, std::string password, NonceSource cnonce = {});

    // Takes a new challenge; the nonce count starts again at 1.
    void set_challenge(DigestChallenge challenge);
    const std::optional<DigestChallenge>& challenge() const { return challenge_; }

    // The Authorization value ("Digest ...") for the next request with this method and
    // request target (path and query), counting one more use of the nonce. Throws
    // std::runtime_error when no challenge is held, the held one cannot be answered or the
    // user name cannot be sent.
    std::string authorization(std::string_view method, std::string_view uri);

    std::uint32_t nonce_count() const { return nc_; }

  private:
    std::string user_;
    std::string password_;
    NonceSource make_cnonce_;
    std::optional<DigestChallenge> challenge_;
    std::uint32_t nc_ = 0;
    std::string sess_cnonce_;
};

}  // namespace vemra::speakers
