/*
 * An accept thread hands each connection to a worker, which reads the request head, dials the
 * target of a CONNECT line and then copies bytes both ways until one side ends. The mutex m_
 * guards the descriptor list and the two logs, which tests read as copies while workers run.
 * Descriptors stay open until the destructor has joined the workers, so a number in the list
 * cannot come to mean another socket.
 */
#include "tests/peers/connect_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/peers/loopback_listen.hpp"

namespace vemra::test {
namespace {

bool send_all(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::send(fd, data, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        data += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// The request head up to its blank line, read byte by byte so that nothing of the tunnel is
// taken with it; empty on a closed connection or one that sends too much.
std::string read_head(int fd) {
    std::string head;
    char c;
    while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos) {
        if (::recv(fd, &c, 1, 0) != 1) return {};
        head += c;
    }
    // The loop also ends at 8192 bytes, so the blank line is looked for once more.
    return head.find("\r\n\r\n") == std::string::npos ? std::string() : head;
}

// A TCP connection to a loopback "a.b.c.d:port", or -1.
int dial(const std::string& target) {
    const auto colon = target.rfind(':');
    // Host names fail as well: what stands before the last colon must be a dotted address that
    // inet_pton takes.
    if (colon == std::string::npos || target.rfind("127.", 0) != 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (::inet_pton(AF_INET, target.substr(0, colon).c_str(), &a.sin_addr) != 1) return -1;
    a.sin_port = htons(static_cast<std::uint16_t>(std::stoi(target.substr(colon + 1))));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

ConnectProxy::ConnectProxy() {
    listen_fd_ = listen_on_loopback("connect proxy", port_);
    acceptor_ = std::thread([this] { accept_loop(); });
}

ConnectProxy::~ConnectProxy() {
    // Once the acceptor is joined no new worker can appear, and the shutdowns then wake workers
    // blocked in recv or send. The joins run without m_, because serve takes it.
    stop_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_fd_);
    {
        std::lock_guard<std::mutex> lock(m_);
        for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : workers_) t.join();
    for (int fd : open_fds_) ::close(fd);
}

std::vector<std::string> ConnectProxy::tunnels() const {
    std::lock_guard<std::mutex> lock(m_);
    return tunnels_;
}

std::vector<std::string> ConnectProxy::refused() const {
    std::lock_guard<std::mutex> lock(m_);
    return refused_;
}

void ConnectProxy::accept_loop() {
    while (!stop_) {
        // The 100 ms limit lets the loop see stop_ even when nobody connects.
        pollfd p{listen_fd_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        std::lock_guard<std::mutex> lock(m_);
        open_fds_.push_back(fd);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void ConnectProxy::serve(int fd) {
    const std::string head = read_head(fd);
    const std::string line = head.substr(0, head.find("\r\n"));
    int upstream = -1;
    if (line.rfind("CONNECT ", 0) == 0) {
        const auto end = line.find(' ', 8);
        const std::string target = line.substr(8, end == std::string::npos ? end : end - 8);
        upstream = dial(target);
        if (upstream >= 0) {
            std::lock_guard<std::mutex> lock(m_);
            tunnels_.push_back(target);
            open_fds_.push_back(upstream);
        }
    }
    if (upstream < 0) {
        // A head that could not be read whole gives an empty line, which is answered but not
        // logged.
        if (!line.empty()) {
            std::lock_guard<std::mutex> lock(m_);
            refused_.push_back(line);
        }
        const char reply[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        send_all(fd, reply, sizeof reply - 1);
        ::shutdown(fd, SHUT_RDWR);
        return;
    }
    const char ok[] = "HTTP/1.1 200 Connection established\r\n\r\n";
    if (send_all(fd, ok, sizeof ok - 1)) {
        pollfd p[2] = {{fd, POLLIN, 0}, {upstream, POLLIN, 0}};
        char buf[16384];
        bool open = true;
        while (open && !stop_) {
            if (::poll(p, 2, 100) <= 0) continue;
            for (int i = 0; i < 2 && open; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
                // p[1 - i] is the other side. End of data or an error on either side ends the
                // tunnel in both directions.
                open = n > 0 && send_all(p[1 - i].fd, buf, static_cast<std::size_t>(n));
            }
        }
    }
    ::shutdown(fd, SHUT_RDWR);
    ::shutdown(upstream, SHUT_RDWR);
}

}  // namespace vemra::test
