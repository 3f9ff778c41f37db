/*
 * Runs a loopback HTTP server whose accept thread starts one worker per connection, and builds the
 * replies that tests attach to paths. Each worker parses one request head, records it, wakes
 * waiting tests, looks up the handler by path (404 when there is none) and closes the socket after
 * the handler returns. Routes, the request log, open sockets and worker threads share one mutex,
 * which is released while a handler runs. Shutdown goes in order: stop flag, acceptor, then
 * workers.
 */
#include "tests/peers/http_fixture.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/peers/loopback_listen.hpp"

namespace vemra::test {
namespace {

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Reads up to the blank line ending the request head; false on a closed connection.
bool read_head(int fd, HttpRequest& req) {
    // Reads one byte at a time, so nothing after the blank line is taken from the socket.
    std::string head;
    char c;
    while (head.size() < 16384 && head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, &c, 1, 0);
        if (n <= 0) return false;
        head += c;
    }
    const auto line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    const auto sp1 = first.find(' ');
    const auto sp2 = first.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
    // For "GET /a?x=1 HTTP/1.0" the target is "/a?x=1" and the path "/a"; without a '?', find
    // gives npos and the path is the whole target.
    req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    req.path = req.target.substr(0, req.target.find('?'));
    std::size_t pos = line_end + 2;
    while (pos < head.size()) {
        const auto end = head.find("\r\n", pos);
        const std::string line = head.substr(pos, end - pos);
        pos = end + 2;
        const auto colon = line.find(':');
        // Skips lines without a colon, among them the empty one that ends the head. A repeated
        // header keeps its last value.
        if (colon != std::string::npos)
            req.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
    }
    return true;
}

}  // namespace

std::string station_tone(int seconds, const std::string& codec, const std::string& format) {
    char tmpl[] = "/tmp/vemra-tone-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("no temporary folder for the tone");
    const std::filesystem::path dir = tmpl;
    // The name has no extension, so the container comes from the -f argument alone.
    const std::filesystem::path out = dir / "tone";
    const std::string cmd =
        "/usr/bin/ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "
        "sine=frequency=1000:sample_rate=44100:duration=" +
        std::to_string(seconds) + " -ac 2 " + codec + " -b:a 128k -f " + format + " " +
        out.string();
    const int rc = std::system(cmd.c_str());
    std::ifstream in(out, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The bytes are in memory by now, and removing the folder before the check below cleans up
    // after a failed run too. A missing output file reads as empty and so also throws.
    std::filesystem::remove_all(dir);
    if (rc != 0 || bytes.empty()) throw std::runtime_error("ffmpeg CLI could not make: " + cmd);
    return bytes;
}

HttpFixture::HttpFixture() {
    listen_fd_ = listen_on_loopback("http fixture", port_);
    acceptor_ = std::thread([this] { accept_loop(); });
}

HttpFixture::~HttpFixture() {
    // Must be set before the listening socket is shut down: the acceptor retries a failed accept
    // unless it sees this flag.
    stop_ = true;
    cv_.notify_all();
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_fd_);
    // With the acceptor joined, no worker can be added any more. The threads are moved out and
    // joined without the lock, because each one takes it in serve before it ends.
    std::vector<std::thread> workers;
    {
        std::lock_guard g(m_);
        // Only wakes workers blocked on their sockets; each worker closes its own descriptor.
        for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
}

std::string HttpFixture::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

void HttpFixture::route(const std::string& path, Handler h) {
    std::lock_guard g(m_);
    routes_[path] = std::move(h);
}

std::vector<HttpRequest> HttpFixture::requests() const {
    std::lock_guard g(m_);
    return requests_;
}

int HttpFixture::hits(const std::string& path) const {
    std::lock_guard g(m_);
    return static_cast<int>(std::count_if(requests_.begin(), requests_.end(),
                                          [&](const HttpRequest& r) { return r.path == path; }));
}

bool HttpFixture::wait_hits(const std::string& path, int n, double seconds) const {
    std::unique_lock g(m_);
    return cv_.wait_for(g, std::chrono::duration<double>(seconds), [&] {
        return std::count_if(requests_.begin(), requests_.end(),
                             [&](const HttpRequest& r) { return r.path == path; }) >= n;
    });
}

void HttpFixture::idle(double seconds) {
    std::unique_lock g(m_);
    cv_.wait_for(g, std::chrono::duration<double>(seconds), [&] { return stop_.load(); });
}

void HttpFixture::accept_loop() {
    while (!stop_) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stop_) return;
            continue;
        }
        // Held over both steps, so a fast worker cannot try to remove its descriptor before it is
        // listed.
        std::lock_guard g(m_);
        open_fds_.push_back(fd);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void HttpFixture::serve(int fd) {
    HttpRequest req;
    if (read_head(fd, req)) {
        // The handler is copied out so that it runs unlocked; it may call idle, which takes the
        // same non-recursive mutex.
        Handler h;
        {
            std::lock_guard g(m_);
            // Recorded before the reply is sent, so a client that has its answer is already
            // counted by hits.
            requests_.push_back(req);
            auto it = routes_.find(req.path);
            if (it != routes_.end()) h = it->second;
        }
        cv_.notify_all();
        if (h)
            h(fd, req, *this);
        else
            send_all(fd, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }
    // Unlisting and closing under one lock keeps the destructor from shutting down a descriptor
    // number that has since been reused.
    std::lock_guard g(m_);
    open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

bool HttpFixture::send_all(int fd, const std::string& bytes) {
    std::size_t off = 0;
    while (off < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished client into an error return instead of a SIGPIPE that
        // would end the test process; send may also take only part of the bytes, hence the loop.
        const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

HttpFixture::Handler HttpFixture::body(std::string content_type, std::string text) {
    return [content_type, text](int fd, const HttpRequest&, HttpFixture&) {
        send_all(fd, "HTTP/1.0 200 OK\r\nContent-Type: " + content_type +
                         "\r\nContent-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text);
    };
}

HttpFixture::Handler HttpFixture::silent() {
    return [](int fd, const HttpRequest&, HttpFixture& self) {
        // Holds the connection until the client gives up or the fixture ends.
        while (!self.stopping()) {
            pollfd p{fd, POLLIN, 0};
            // The 100 ms timeout bounds how long a stop goes unnoticed. Incoming bytes are read
            // and discarded, and a result of 0 or less means that the client has gone.
            if (::poll(&p, 1, 100) > 0) {
                char c;
                if (::recv(fd, &c, 1, 0) <= 0) return;
            }
        }
    };
}

HttpFixture::Handler HttpFixture::icy_stream(std::string audio, std::string title, int times,
                                             std::string extra_head, bool announce_length,
                                             std::size_t metaint) {
    return [=](int fd, const HttpRequest& req, HttpFixture&) {
        const auto it = req.headers.find("icy-metadata");
        const bool meta = it != req.headers.end() && it->second == "1";
        std::string head = "HTTP/1.0 200 OK\r\nConnection: close\r\nContent-Type: audio/mpeg\r\n";
        head += extra_head;
        if (meta) head += "icy-metaint: " + std::to_string(metaint) + "\r\n";
        std::string block = "StreamTitle='" + title + "';";
        // Pads with zero bytes to a multiple of 16, then puts the count of 16-byte units in front.
        // The title "Hi" gives 17 bytes, padded to 32, with a length byte of 2: 33 bytes in all.
        block.resize((block.size() + 15) / 16 * 16, '\0');
        block.insert(block.begin(), static_cast<char>(block.size() / 16));
        std::string out;
        // Counts audio bytes only and runs on across repeats: 10 bytes sent twice with a metaint
        // of 8 get blocks after audio bytes 8 and 16.
        std::size_t since_meta = 0;
        for (int t = 0; t < times; ++t) {
            for (char c : audio) {
                out += c;
                if (meta && ++since_meta == metaint) {
                    out += block;
                    since_meta = 0;
                }
            }
        }
        // Added last because the length includes the metadata blocks.
        if (announce_length) head += "Content-Length: " + std::to_string(out.size()) + "\r\n";
        send_all(fd, head + "\r\n" + out);
    };
}

}  // namespace vemra::test
