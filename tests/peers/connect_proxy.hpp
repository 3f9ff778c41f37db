#pragma once
// A loopback HTTP proxy for the tests of what goes through a proxy and what does not: it
// relays CONNECT tunnels to 127.x.x.x targets and counts every connection it is given. Any
// other request (a plain "GET http://..." as a proxy sees it) is answered 502 and counted too.
// One thread per connection.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vemra::test {

class ConnectProxy {
  public:
    ConnectProxy();  // 127.0.0.1, a free port; throws when it cannot listen
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    int connections() const { return connections_; }
    // The "host:port" of every tunnel relayed, in order.
    std::vector<std::string> tunnels() const;
    // The request lines of everything else it was asked.
    std::vector<std::string> refused() const;

  private:
    void accept_loop();
    void serve(int fd);

    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex m_;
    std::vector<std::string> tunnels_, refused_;
    std::vector<std::thread> workers_;
    std::vector<int> open_fds_;
    std::thread acceptor_;
};

}  // namespace vemra::test
