#pragma once
// A small HTTP/1.0 server on 127.0.0.1 (a free port) for radio tests: static bodies, ICY
// streams with titles, streams that end and requests that are never answered. One thread
// per connection; every request is recorded.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vemra::test {

struct HttpRequest {
    std::string target;                          // path and query as sent
    std::string path;                            // without the query
    std::map<std::string, std::string> headers;  // names in lower case
};

// What a test station sends: a 1 kHz stereo tone at 44.1 kHz of `seconds`, made by the
// ffmpeg CLI with the encoder arguments `codec` (128 kbit/s) in the container `format`.
// Throws std::runtime_error when the CLI fails.
std::string station_tone(int seconds, const std::string& codec, const std::string& format);

class HttpFixture {
  public:
    // Writes the whole reply on `fd`; the fixture closes the connection when it returns.
    using Handler = std::function<void(int fd, const HttpRequest&, HttpFixture&)>;

    HttpFixture();
    ~HttpFixture();
    HttpFixture(const HttpFixture&) = delete;
    HttpFixture& operator=(const HttpFixture&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& target) const;
    void route(const std::string& path, Handler h);

    std::vector<HttpRequest> requests() const;
    int hits(const std::string& path) const;
    // Waits (up to `seconds`) until `path` was asked for at least `n` times.
    bool wait_hits(const std::string& path, int n, double seconds) const;
    bool stopping() const { return stop_; }
    // Sleeps up to `seconds`, less when the fixture stops.
    void idle(double seconds);

    // Replies.
    static Handler body(std::string content_type, std::string text);
    // Accepts the request and never answers (until the fixture ends).
    static Handler silent();
    // An ICY MP3 stream: `audio` sent `times` times, then the connection ends; with
    // Icy-MetaData asked for, a metadata block every `metaint` bytes carries `title` (raw bytes).
    // With `announce_length` the close ends a stream of known length, without it one of none.
    // `extra_head`: header lines, each with CRLF.
    static Handler icy_stream(std::string audio, std::string title, int times,
                              std::string extra_head = "", bool announce_length = false,
                              std::size_t metaint = 8192);

    static bool send_all(int fd, const std::string& bytes);

  private:
    void accept_loop();
    void serve(int fd);

    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    std::map<std::string, Handler> routes_;
    std::vector<HttpRequest> requests_;
    std::vector<std::thread> workers_;
    std::vector<int> open_fds_;
};

}  // namespace vemra::test
