#pragma once
// Watches which speakers answer on port 80: sweeps all addresses in parallel with a raw,
// unauthenticated probe and publishes a table address -> answered like an HTTP server.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vemra::speakers {

// One sweep's results; probes that finish late still add their entry. Any thread.
class OnlineTable {
  public:
    void set(const std::string& ip, bool online);
    std::optional<bool> lookup(const std::string& ip) const;  // nullopt: no result yet
    std::map<std::string, bool> entries() const;

  private:
    mutable std::mutex mu_;
    std::map<std::string, bool> map_;
};

class StatusWatcher {
  public:
    using AddressSource = std::function<std::vector<std::string>()>;
    using Probe = std::function<bool(const std::string& ip)>;

    static constexpr auto CONNECT_TIMEOUT = std::chrono::milliseconds(1000);
    static constexpr auto IO_TIMEOUT = std::chrono::milliseconds(1500);
    static constexpr auto PROBE_WAIT = std::chrono::milliseconds(1500);
    static constexpr auto PAUSE = std::chrono::seconds(3);

    // `get_ips` runs in the "status" thread at the start of every sweep. `probe` replaces
    // the network probe (tests); by default it is check().
    explicit StatusWatcher(AddressSource get_ips, Probe probe = {});
    ~StatusWatcher();  // stop()
    StatusWatcher(const StatusWatcher&) = delete;
    StatusWatcher& operator=(const StatusWatcher&) = delete;

    // GUI thread: starts the thread "status" and returns at once.
    void start();
    // Any thread: returns at once; the thread ends within 0.1 s of a pause.
    void stop();

    // Any thread: the table of the latest sweep (empty before the first).
    std::shared_ptr<const OnlineTable> online() const;
    // Any thread: whether the "status" thread still runs.
    bool running() const;

    // One probe of ip:80: true when the first bytes received begin with "HTTP/". Only a
    // dotted IPv4 address is probed; anything else is false without network.
    static bool check(const std::string& ip);

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace vemra::speakers
