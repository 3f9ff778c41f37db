/*
 * Sends HTTP/1.1 requests to one speaker over a single libcurl handle and logs in by digest when
 * the speaker asks for it. request() loops over perform(), which runs one exchange; the header and
 * body callbacks collect the answer in a Capture on perform()'s stack. A 401 feeds its challenges
 * back into the loop, which either repeats the request with a new Authorization value or returns
 * the answer. The accepted challenge stays in digest_, so later requests and authorization() share
 * its nonce and count.
 */
#include "speakers/http_session.hpp"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "speakers/address.hpp"

namespace vemra::speakers {
namespace {

constexpr std::size_t kMaxBody = 1 << 20;  // speaker replies are small XML documents

// The OpenSSL call has to come first: its first initialisation settles the exit handling, and
// curl_global_init may start OpenSSL itself. call_once makes concurrent first sessions wait until
// both are done.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        // sink threads are never joined: keep OpenSSL alive through the program's exit
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

struct Capture {
    HttpResponse response;
    std::vector<std::string> challenges;
    bool too_big = false;
};

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

// libcurl passes one header line per call, without a terminating zero, so the length comes from
// size * n. Returning any other count would abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
    auto* cap = static_cast<Capture*>(user);
    const std::string line = trim(std::string(data, size * n));
    if (line.rfind("HTTP/", 0) == 0) {
        // a new status line (after 100 Continue or a repeated request) starts afresh
        cap->challenges.clear();
        // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the reason is "Not Found";
        // without a second space it is empty.
        const auto sp1 = line.find(' ');
        const auto sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
        cap->response.reason = sp2 == std::string::npos ? "" : line.substr(sp2 + 1);
    } else if (const auto colon = line.find(':'); colon != std::string::npos) {
        // Header names are case-insensitive, hence the lower-casing; each WWW-Authenticate line
        // becomes one entry.
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name == "www-authenticate") cap->challenges.push_back(trim(line.substr(colon + 1)));
    }
    return size * n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
    auto* cap = static_cast<Capture*>(user);
    // Checked before appending, so the body never exceeds 1048576 bytes. Returning 0 for a
    // non-empty chunk makes libcurl fail the transfer, and too_big tells perform() why.
    if (cap->response.body.size() + size * n > kMaxBody) {
        cap->too_big = true;
        return 0;
    }
    cap->response.body.append(data, size * n);
    return size * n;
}

std::string failure_text(CURLcode code, const char* errbuf) {
    switch (code) {
        case CURLE_COULDNT_CONNECT:
            return "колонка не принимает соединение";
        case CURLE_OPERATION_TIMEDOUT:
            return "колонка не отвечает (время ожидания истекло)";
        case CURLE_GOT_NOTHING:
            return "колонка закрыла соединение без ответа";
        default:
            break;
    }
    std::string text = errbuf[0] ? errbuf : curl_easy_strerror(code);
    return "ошибка HTTP: " + trim(text);
}

}  // namespace

// The reason is the speaker's own text, so only printable ASCII is kept, at most 40 characters.
std::string status_text(const HttpResponse& r) {
    std::string reason;
    for (char c : r.reason)
        if (c >= 0x20 && c < 0x7f && reason.size() < 40) reason += c;
    std::string t = "HTTP " + std::to_string(r.status);
    if (!reason.empty()) t += " " + reason;
    return t;
}

struct HttpSession::Curl {
    CURL* handle = nullptr;
    ~Curl() {
        if (handle) curl_easy_cleanup(handle);
    }
};

HttpSession::HttpSession(std::string ip, std::string user, std::string password,
                         DigestAuth::NonceSource cnonce)
    : ip_(std::move(ip)),
      digest_(std::move(user), std::move(password), std::move(cnonce)),
      curl_(std::make_unique<Curl>()) {
    // The address goes into the URL as it stands, so anything but an IPv4 address is refused
    // before a handle exists.
    if (!is_ipv4(ip_)) throw std::invalid_argument("not an IPv4 address");
    global_init();
    curl_->handle = curl_easy_init();
    if (!curl_->handle) throw std::runtime_error("ошибка HTTP: нет клиента");
}

// Defined here because unique_ptr needs the complete Curl type to delete it.
HttpSession::~HttpSession() = default;

std::string HttpSession::authorization(const std::string& method, const std::string& path) {
    if (!digest_.challenge()) return {};
    return digest_.authorization(method, path);
}

// Each pass is a full exchange with its own timeout. With a kept nonce, a 401 that repeats that
// nonce without stale is returned at once as a failed login.
HttpResponse HttpSession::request(const std::string& method, const std::string& path,
                                  const std::string& body, const std::string& content_type,
                                  std::chrono::milliseconds timeout) {
    // The kept challenge authorises at once; without one the first answer brings it.
    bool kept = digest_.challenge().has_value();
    std::string auth = kept ? digest_.authorization(method, path) : std::string();
    bool stale_answered = false;
    std::vector<std::string> challenges;
    while (true) {
        HttpResponse r = perform(method, path, body, content_type, auth, timeout, challenges);
        if (r.status != 401) return r;
        auto challenge = parse_digest_challenge(challenges);
        if (!challenge) {
            // no password went out, and none can: the speaker asks for what we cannot give
            r.challenge_unsupported = auth.empty() && !challenges.empty();
            return r;
        }
        bool answer = false;
        if (auth.empty()) {
            answer = true;  // the first challenge
        } else if (challenge->stale) {
            // our answer was right but its nonce had expired: once more with the new one
            answer = !stale_answered;
            stale_answered = true;
        } else if (kept) {
            // the speaker forgot the kept nonce (restarted, say) and sent a fresh one
            answer = challenge->nonce != digest_.challenge()->nonce;
        }
        if (!answer) return r;
        // From now on a 401 without stale is final, since the answer to a fresh nonce was rejected
        // too.
        kept = false;
        digest_.set_challenge(std::move(*challenge));
        auth = digest_.authorization(method, path);
    }
}

HttpResponse HttpSession::perform(const std::string& method, const std::string& path,
                                  const std::string& body, const std::string& content_type,
                                  const std::string& auth, std::chrono::milliseconds timeout,
                                  std::vector<std::string>& challenges) {
    CURL* h = curl_->handle;
    // Clears the options of the previous request but keeps its live connections for reuse.
    curl_easy_reset(h);
    Capture cap;
    char errbuf[CURL_ERROR_SIZE] = {0};
    const std::string url = "http://" + ip_ + path;
    // Rounded up to whole seconds, 1500 ms giving 2; at least 1, because 0 would switch the
    // low-speed check off.
    const long secs = std::max<long>(1, static_cast<long>((timeout.count() + 999) / 1000));

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    // Sessions run on several threads, where libcurl's signal-based time-outs must not be used.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    // no byte for `timeout` counts as a dead speaker; the whole exchange is bounded as well
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, secs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count() * 4));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &cap);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &cap);
    if (method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
        // libcurl does not copy the body, so it must outlive curl_easy_perform; the explicit size
        // allows zero bytes in it.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }

    curl_slist* headers = nullptr;
    const std::string auth_line = "Authorization: " + auth;
    const std::string type_line =
        content_type.empty() ? std::string("Content-Type:") : "Content-Type: " + content_type;
    if (!auth.empty()) headers = curl_slist_append(headers, auth_line.c_str());
    if (method != "GET") headers = curl_slist_append(headers, type_line.c_str());
    // A name with nothing after the colon removes libcurl's own header: no wait for 100 Continue
    // here, no default form type above.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    const CURLcode rc = curl_easy_perform(h);
    // The handle outlives this call, so its pointers to the freed list and the local errbuf are
    // cleared.
    curl_slist_free_all(headers);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    // Tested before rc, which would report the aborted body only as a general write error.
    if (cap.too_big) throw HttpError("ответ колонки слишком велик");
    if (rc != CURLE_OK) throw HttpError(failure_text(rc, errbuf));
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &cap.response.status);
    if (cap.response.status < 100) throw HttpError("колонка ответила не по HTTP");
    challenges = std::move(cap.challenges);
    return std::move(cap.response);
}

}  // namespace vemra::speakers
