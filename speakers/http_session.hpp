#pragma once
// HTTP client session towards one speaker (libcurl underneath): answers the speaker's digest
// challenge itself, keeps it for the following requests and hands out the Authorization value
// for a request written on another socket. Digest only, no redirects, no proxy.
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "speakers/digest_auth.hpp"

namespace vemra::speakers {

struct HttpResponse {
    long status = 0;
    std::string reason;
    std::string body;
    // A final 401 to a request sent without credentials whose WWW-Authenticate challenges we
    // cannot answer (no Digest, only qop auth-int, an unknown algorithm): no password was
    // tried. A 401 without any challenge is not counted here: it may be a blocked login.
    bool challenge_unsupported = false;
};

// The operator's text for `challenge_unsupported`, in place of a wrong-password text.
inline constexpr const char* UNSUPPORTED_AUTH_TEXT = "колонка требует неподдерживаемую авторизацию";

// A request that got no answer with a status code (refused, reset, time-out, bad answer).
class HttpError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "HTTP 404 Not Found": the text of a failure status, without anything of the request.
std::string status_text(const HttpResponse& r);

// One thread at a time; may be handed from one thread to another.
class HttpSession {
  public:
    // `ip` must be a dotted IPv4 address (std::invalid_argument otherwise); port 80.
    HttpSession(std::string ip, std::string user, std::string password,
                DigestAuth::NonceSource cnonce = {});
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Sends `method` for `path` ("/..."); `timeout` bounds the connection attempt and every
    // wait for data. A 401 with a Digest challenge is answered once by repeating the request,
    // and a 401 with stale=true to an authorised request once more with the new nonce, so at
    // most three exchanges. Throws HttpError when no status could be had.
    HttpResponse request(const std::string& method, const std::string& path,
                         const std::string& body = {}, const std::string& content_type = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(4));

    // Authorization value for the session's next request with this method and path, from the
    // kept challenge; empty when the speaker never sent one.
    std::string authorization(const std::string& method, const std::string& path);

    const std::string& ip() const { return ip_; }

  private:
    struct Curl;
    HttpResponse perform(const std::string& method, const std::string& path,
                         const std::string& body, const std::string& content_type,
                         const std::string& auth, std::chrono::milliseconds timeout,
                         std::vector<std::string>& challenges);

    std::string ip_;
    DigestAuth digest_;
    std::unique_ptr<Curl> curl_;
};

}  // namespace vemra::speakers
