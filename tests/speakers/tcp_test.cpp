// The upload connection's writes against a loopback peer with a small receive buffer that
// stops reading: how much the kernel is left holding, and when a write gives up.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "speakers/tcp.hpp"

namespace vemra::speakers {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A peer on 127.0.4.70 (a free port) with a small receive buffer, connected to `up`.
struct SlowPeer {
    Socket listener, conn;
    std::uint16_t port = 0;

    SlowPeer() {
        listener = Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int small = 2048;
        ::setsockopt(listener.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.4.70", &a.sin_addr);
        socklen_t len = sizeof a;
        if (::bind(listener.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener.fd(), 1) != 0 ||
            ::getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("cannot listen");
        port = ntohs(a.sin_port);
    }
    void accept() { conn = Socket(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC)); }
    std::size_t waiting() const {  // bytes received but not read
        int n = 0;
        ::ioctl(conn.fd(), FIONREAD, &n);
        return static_cast<std::size_t>(n);
    }
    void read_all() {
        char buf[4096];
        while (::recv(conn.fd(), buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
    }
};

// With the sink's low mark, and with one the kernel does not act on (as an old kernel would
// not): either way the wait keeps the writer's kernel within the bound.
TEST(StreamWrites, APeerThatStopsReadingLeavesTheKernelLittleUnsentAndTheWriteGivesUpInTime) {
    const std::size_t bound = 1600, frame = 1152;
    for (const int low_mark : {static_cast<int>(bound - frame), 1 << 20}) {
        SCOPED_TRACE(low_mark);
        SlowPeer peer;
        Socket up = connect_tcp("127.0.4.70", peer.port, 4s);
        peer.accept();
        limit_unsent(up.fd(), low_mark);
        const std::string data(frame, 'x');

        // write as the sink does until the peer, which reads nothing, holds everything up
        std::size_t written = 0, most_held = 0;
        std::string failure;
        Clock::time_point last_write = Clock::now(), gave_up;
        for (int i = 0; i < 200 && failure.empty(); ++i) {
            const auto deadline = Clock::now() + 2s;
            try {
                wait_for_room(up.fd(), frame, bound, deadline);
                send_within(up.fd(), data.data(), data.size(), deadline);
                written += frame;
                last_write = Clock::now();
                // seen from the peer: what it has not received waits in the writer's kernel
                std::this_thread::sleep_for(5ms);
                most_held = std::max(most_held, written - peer.waiting());
            } catch (const NetError& e) {
                failure = e.what();
                gave_up = Clock::now();
            }
        }
        EXPECT_EQ(failure, "время ожидания истекло");
        EXPECT_GT(most_held, 0u);  // the writer's kernel did hold back what the peer left
        EXPECT_LE(most_held, bound) << "the kernel held more than the bound unsent";
        EXPECT_GT(gave_up - last_write, 1900ms);
        EXPECT_LT(gave_up - last_write, 6s);

        // once the peer reads again there is room at once
        peer.read_all();
        const auto t0 = Clock::now();
        EXPECT_NO_THROW(wait_for_room(up.fd(), frame, bound, Clock::now() + 2s));
        EXPECT_LT(Clock::now() - t0, 1s);
    }
}

}  // namespace
}  // namespace vemra::speakers
