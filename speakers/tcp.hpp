#pragma once
// Raw TCP connections of the speaker link: the upload connection and the online probe.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace vemra::speakers {

// A failed network operation; what() is a short text for the operator.
class NetError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Owns one socket descriptor; move-only, closes it once.
class Socket {
  public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { reset(); }
    Socket(Socket&& o) noexcept : fd_(o.release()) {}
    Socket& operator=(Socket&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.release();
        }
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset();

  private:
    int fd_ = -1;
};

// Connects to ip:port (dotted IPv4) within `timeout`; throws NetError.
Socket connect_tcp(const std::string& ip, std::uint16_t port, std::chrono::milliseconds timeout);

// Every later send and receive on `fd` gives up after `timeout`.
void set_io_timeout(int fd, std::chrono::milliseconds timeout);

// Writes all bytes (MSG_NOSIGNAL) or throws NetError.
void send_all(int fd, const void* data, std::size_t size);

// Text for an errno value of a socket operation.
std::string net_error_text(int err);

}  // namespace vemra::speakers
