/*
 * Turns a station address into the one to open. resolve_station hands back an address that is no
 * playlist without touching the network; otherwise fetch_playlist downloads the body through
 * libcurl and pick_stream_line searches it. One Transfer, on the fetching call's stack, links the
 * two callbacks to that call: on_body fills its text and on_progress watches its run flag.
 */
#include "engine/playlist_fetch.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "common/stream_url.hpp"
#include "engine/stream_rules.hpp"

namespace vemra::engine {
namespace {

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

struct Transfer {
    std::string body;
    const std::atomic<bool>* run;
};

// With 60 000 bytes held, a chunk of 16 384 finds room for 5 536: those are kept, 0 is returned
// and the body stands at exactly 65 536, the size by which fetch_playlist tells this cut from
// other write errors.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const std::size_t room = PLAYLIST_MAX_BYTES - t->body.size();
    t->body.append(data, std::min(n, room));
    // Returning less than offered ends the transfer: the rest is never read.
    return n <= room ? n : 0;
}

// A nonzero result makes libcurl abort the transfer, so clearing the flag ends in a throw from
// fetch_playlist.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->run->load() ? 0 : 1;
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

bool is_http_url(std::string_view url) {
    return vemra::is_stream_url(url);
}

bool is_playlist_url(std::string_view url) {
    // Without a "?" find gives npos and substr keeps the whole address.
    const std::string path = ascii_lower(url.substr(0, url.find('?')));
    const std::string_view p = path;
    return p.ends_with(".pls") || p.ends_with(".m3u");
}

std::string pick_stream_line(std::string_view body) {
    while (!body.empty()) {
        const auto end = body.find_first_of("\r\n");
        std::string_view line = strip_space(body.substr(0, end));
        // Dropping the line end too makes every pass shorten the body; "\r\n" merely yields an
        // extra empty line.
        body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
        const auto eq = line.find('=');
        if (ascii_lower(line.substr(0, 4)) == "file" && eq != std::string_view::npos)
            line = strip_space(line.substr(eq + 1));
        if (line.substr(0, 4) == "http") return std::string(line);
    }
    return {};
}

std::string fetch_playlist(const std::string& url, const std::atomic<bool>& run) {
    global_init();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) throw std::runtime_error("curl_easy_init failed");
    Transfer t{{}, &run};
    char errbuf[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, PLAYLIST_MAX_REDIRECTS);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, PLAYLIST_TIMEOUT_SEC);
    curl_easy_setopt(c, CURLOPT_USERAGENT, STREAM_USER_AGENT);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for time-outs, which are unsafe with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // Progress calls are off by default; without this on_progress would never run.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    const CURLcode rc = curl_easy_perform(c);
    // A body cut at the cap is still searched: the stream line sits near the top.
    if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && t.body.size() == PLAYLIST_MAX_BYTES))
        return t.body;
    if (rc == CURLE_PEER_FAILED_VERIFICATION) throw std::runtime_error(CERTIFICATE_REFUSED);
    throw std::runtime_error(errbuf[0] ? errbuf : curl_easy_strerror(rc));
}

// A failed fetch throws on to the caller; only a playlist without a stream line falls back to its
// own address. The line found is not resolved again, even if it names another playlist.
std::string resolve_station(const std::string& url, const std::atomic<bool>& run) {
    if (!is_playlist_url(url)) return url;
    std::string line = pick_stream_line(fetch_playlist(url, run));
    return line.empty() ? url : line;
}

}  // namespace vemra::engine
