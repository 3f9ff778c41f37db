/*
 * Performs a single HTTP GET with a fresh libcurl handle per call and returns the status and body,
 * or throws FetchError when the transfer fails. Library setup runs once, before the first handle
 * is made. During the transfer on_body collects data into a Sink on the stack of fetch, which
 * afterwards inspects it to tell an oversized body from other failures. HTTP error statuses are
 * ordinary results, left to the caller to judge.
 */
#include "radio/fetch.hpp"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <memory>
#include <mutex>

namespace vemra::radio {
namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        // listen reports are never joined: keep OpenSSL alive through the program's exit
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct Sink {
    std::string body;
    std::size_t max = 0;
    bool too_big = false;
};

// Returning fewer bytes than offered makes libcurl abort the transfer; too_big records why. A body
// of exactly `max` bytes still passes.
std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
    auto* sink = static_cast<Sink*>(user);
    if (sink->body.size() + size * n > sink->max) {
        sink->too_big = true;
        return 0;
    }
    sink->body.append(data, size * n);
    return size * n;
}

// Rounds up, since libcurl takes the stall time in whole seconds: 8000 ms gives 8 and 1500 ms
// gives 2. The minimum of 1 matters because 0 would switch the stall check off.
long whole_seconds(std::chrono::milliseconds ms) {
    return std::max<long>(1, static_cast<long>((ms.count() + 999) / 1000));
}

}  // namespace

std::string url_escape(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so bytes from 0x80 up index `hex` correctly: 0xC3 gives "%C3".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

FetchResult fetch(const std::string& url, const FetchOptions& opts) {
    global_init();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) throw FetchError("нет HTTP-клиента");
    CURL* h = easy.get();
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& line : opts.headers) {
        curl_slist* l = curl_slist_append(headers.get(), line.c_str());
        if (!l) throw FetchError("нет памяти");
        // Appending to a non-empty list returns the same head, so ownership is released first; a
        // plain reset would free the list just extended. If the append fails, the old list is
        // still owned and gets freed.
        headers.release();
        headers.reset(l);
    }
    Sink sink;
    sink.max = opts.max_body;
    char errbuf[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, opts.protocols.c_str());
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, opts.protocols.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // No CURLOPT_PROXY: libcurl takes the system's proxy from https_proxy, all_proxy and
    // no_proxy by itself, and behind a proxy the directory is reachable only through it.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!opts.ca_file.empty()) {
        // the given bundle only: nothing of the system store is trusted besides it
        curl_easy_setopt(h, CURLOPT_CAINFO, opts.ca_file.c_str());
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(opts.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, whole_seconds(opts.stall_timeout));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(opts.total_timeout.count()));
    // Stops early when the announced length is too large; on_body covers replies that announce
    // none.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(opts.max_body));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

    const CURLcode rc = curl_easy_perform(h);
    // Checked before the general case, as an abort from on_body would otherwise surface as a mere
    // write error.
    if (sink.too_big || rc == CURLE_FILESIZE_EXCEEDED) throw FetchError("ответ слишком велик");
    // libcurl may leave the buffer empty, hence the generic text for the code.
    if (rc != CURLE_OK) throw FetchError(errbuf[0] ? errbuf : curl_easy_strerror(rc));
    FetchResult r;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
    r.body = std::move(sink.body);
    return r;
}

}  // namespace vemra::radio
