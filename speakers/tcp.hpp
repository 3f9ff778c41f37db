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

// Tunes a connection that carries a live stream: every write leaves at once (no Nagle delay
// for the peer's acknowledgement), the send buffer holds what is in flight however long the
// round trip, and the connection counts as writable only while fewer than `low_mark` bytes
// are unsent.
void limit_unsent(int fd, int low_mark);

// Bytes written on `fd` that the kernel has not sent yet; 0 when it cannot tell.
std::size_t unsent_bytes(int fd);

// Waits until `size` more bytes would leave at most `max_unsent` unsent on `fd`; throws
// NetError "время ожидания истекло" at `deadline`. Returns early on a broken connection, whose
// next write tells why.
void wait_for_room(int fd, std::size_t size, std::size_t max_unsent,
                   std::chrono::steady_clock::time_point deadline);

// Writes all bytes by `deadline`, or throws NetError ("время ожидания истекло" when the peer
// took too long).
void send_within(int fd, const void* data, std::size_t size,
                 std::chrono::steady_clock::time_point deadline);

// Closes the connection at once with a reset: whatever is still unsent is thrown away rather
// than delivered late.
void abort_connection(Socket& sock);

// Text for an errno value of a socket operation.
std::string net_error_text(int err);

}  // namespace vemra::speakers
