/*
 * Opens IPv4 TCP connections and writes to them under time limits, turning system call failures
 * into NetError with a short Russian text. A connection starts in connect_tcp, which hands back a
 * blocking socket owned by Socket. From there a caller can write with send_all, bounded by the
 * timeouts of set_io_timeout, or with send_within, bounded by an absolute deadline. For a stream,
 * limit_unsent sets the kernel's low mark and wait_for_room holds the writer back until the unsent
 * backlog is small enough.
 */
#include "speakers/tcp.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace vemra::speakers {

// Setting fd_ to -1 makes a repeated call harmless, so the destructor may follow an explicit
// reset.
void Socket::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string net_error_text(int err) {
    switch (err) {
        case ECONNREFUSED:
            return "соединение отклонено";
        // A blocking send that runs into SO_SNDTIMEO fails with EAGAIN, so it reads as a timeout
        // too.
        case ETIMEDOUT:
        case EAGAIN:
            return "время ожидания истекло";
        case ECONNRESET:
            return "соединение сброшено";
        case EPIPE:
            return "соединение закрыто";
        case EHOSTUNREACH:
        case ENETUNREACH:
            return "нет маршрута до колонки";
        default:
            return std::strerror(err);
    }
}

// The socket is non-blocking only while connecting, so that poll can bound the wait. On every
// throw the local Socket closes the descriptor.
Socket connect_tcp(const std::string& ip, std::uint16_t port, std::chrono::milliseconds timeout) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) throw NetError("неверный IP-адрес");
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s.valid()) throw NetError(net_error_text(errno));
    if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS) throw NetError(net_error_text(errno));
        pollfd p{s.fd(), POLLOUT, 0};
        int rc;
        do {
            rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
        } while (rc < 0 && errno == EINTR);
        if (rc == 0) throw NetError("время ожидания истекло");
        if (rc < 0) throw NetError(net_error_text(errno));
        // Writability only says that the attempt has finished; SO_ERROR tells whether it
        // succeeded.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) throw NetError(net_error_text(err));
    }
    // Back to blocking mode: send_all treats EAGAIN as a failure and relies on send waiting for
    // room.
    const int flags = ::fcntl(s.fd(), F_GETFL);
    ::fcntl(s.fd(), F_SETFL, flags & ~O_NONBLOCK);
    return s;
}

void set_io_timeout(int fd, std::chrono::milliseconds timeout) {
    // 1500 ms becomes 1 s and 500000 us. A zero timeout means no limit to the kernel.
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

void send_all(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // A send may take only part of the data, so the loop advances by n. MSG_NOSIGNAL turns a
        // closed peer into EPIPE instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw NetError(net_error_text(errno));
        }
        if (n == 0) throw NetError("соединение закрыто");
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

namespace {
// Whole milliseconds until the deadline, never negative. The fraction is cut off, so 0.4 ms left
// already counts as expired.
int ms_left(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

[[noreturn]] void timed_out() {
    throw NetError("время ожидания истекло");
}
}  // namespace

void limit_unsent(int fd, int low_mark) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // No SO_SNDBUF: the kernel then sizes the send buffer to what is in flight at the link's
    // round trip, and the low mark alone bounds what waits unsent.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &low_mark, sizeof low_mark);
}

std::size_t unsent_bytes(int fd) {
    int n = 0;
    // On failure the backlog reads as empty, so wait_for_room does not block on it.
    if (::ioctl(fd, SIOCOUTQNSD, &n) != 0 || n < 0) return 0;
    return static_cast<std::size_t>(n);
}

void wait_for_room(int fd, std::size_t size, std::size_t max_unsent,
                   std::chrono::steady_clock::time_point deadline) {
    // With size 1000 and max_unsent 4000 this waits while more than 3000 bytes are unsent. A size
    // above max_unsent can never fit and ends in the timeout.
    while (unsent_bytes(fd) + size > max_unsent) {
        const int ms = ms_left(deadline);
        if (ms <= 0) timed_out();
        // woken once the unsent part is below the connection's low mark
        pollfd pf{fd, POLLOUT, 0};
        // Waits at most 100 ms at a time, so the backlog is measured again even without a wake-up.
        const int rc = ::poll(&pf, 1, std::min(ms, 100));
        if (rc < 0 && errno != EINTR) throw NetError(net_error_text(errno));
        if (rc > 0 && (pf.revents & (POLLERR | POLLHUP | POLLNVAL))) return;
        // writable for another reason (no low mark): do not spin
        if (rc > 0 && unsent_bytes(fd) + size > max_unsent)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 5)));
    }
}

void send_within(int fd, const void* data, std::size_t size,
                 std::chrono::steady_clock::time_point deadline) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_DONTWAIT keeps this one call from blocking on a blocking socket; a full buffer gives
        // EAGAIN and the wait moves to poll, where the deadline applies. The deadline is checked
        // only then, so data the kernel accepts at once goes out even after it.
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) throw NetError("соединение закрыто");
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) throw NetError(net_error_text(errno));
        const int ms = ms_left(deadline);
        if (ms <= 0) timed_out();
        pollfd pf{fd, POLLOUT, 0};
        const int rc = ::poll(&pf, 1, std::min(ms, 100));
        if (rc < 0 && errno != EINTR) throw NetError(net_error_text(errno));
    }
}

void abort_connection(Socket& sock) {
    if (!sock.valid()) return;
    // Linger on with zero seconds makes close discard the send buffer and send a reset, so it must
    // be set before the descriptor is closed.
    const linger hard{1, 0};
    ::setsockopt(sock.fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    sock.reset();
}

}  // namespace vemra::speakers
