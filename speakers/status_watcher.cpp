/*
 * Finds out in repeated sweeps which addresses answer, and publishes the results as a table that
 * readers fetch without waiting for the network. The "status" thread runs loop, and each sweep
 * starts one detached thread per address, waits a limited time and then swaps in the new table.
 * Nothing is joined: threads own what they use through shared pointers or copies, so the watcher
 * can be destroyed while they still run. table_mu guards just the pointer to the current table;
 * the entries have the table's own mutex.
 */
#include "speakers/status_watcher.hpp"

#include <pthread.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "speakers/address.hpp"
#include "speakers/tcp.hpp"

namespace vemra::speakers {

void OnlineTable::set(const std::string& ip, bool online) {
    std::lock_guard lock(mu_);
    map_[ip] = online;
}

std::optional<bool> OnlineTable::lookup(const std::string& ip) const {
    std::lock_guard lock(mu_);
    const auto it = map_.find(ip);
    if (it == map_.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, bool> OnlineTable::entries() const {
    std::lock_guard lock(mu_);
    return map_;
}

// Shared by the watcher, its "status" thread and the probe threads.
struct StatusWatcher::State {
    AddressSource get_ips;
    Probe probe;
    std::atomic<bool> run{false};
    std::atomic<int> threads{0};

    mutable std::mutex table_mu;
    std::shared_ptr<const OnlineTable> table = std::make_shared<OnlineTable>();

    std::mutex wait_mu;
    std::condition_variable wait_cv;
    std::string last_report;

    // A failure of a sweep: one line per new reason, and the watcher goes on.
    void report(const std::string& reason) {
        // Compares with the latest reason only: the sequence A, A, B, A prints three lines.
        if (reason == last_report) return;
        last_report = reason;
        std::fprintf(stderr, "status: %s\n", reason.c_str());
    }

    void sweep();
    void loop();
};

namespace {
// What one probe thread tells the sweep.
struct Finish {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
};
}  // namespace

void StatusWatcher::State::sweep() {
    std::vector<std::string> ips = get_ips();
    // Starting from an empty table makes addresses that left the list disappear, and a reader's
    // older table is not overwritten by this sweep.
    auto table_now = std::make_shared<OnlineTable>();
    std::vector<std::shared_ptr<Finish>> finishes;
    for (const std::string& ip : ips) {
        if (ip.empty()) continue;
        auto fin = std::make_shared<Finish>();
        try {
            // Everything is captured by value, because a slow probe may outlive this sweep and
            // even the watcher.
            std::thread([probe_fn = probe, table_now, ip, fin] {
                try {
                    table_now->set(ip, probe_fn(ip));
                } catch (...) {
                    // a probe that fails beyond the network leaves no entry
                }
                std::lock_guard lock(fin->mu);
                fin->done = true;
                fin->cv.notify_all();
            }).detach();
            // Reached only if the thread started; otherwise there would be a wait for a probe that
            // never reports.
            finishes.push_back(std::move(fin));
        } catch (const std::system_error& e) {
            report(std::string("probe thread: ") + e.what());
        }
    }
    for (const auto& fin : finishes) {
        std::unique_lock lock(fin->mu);
        // The limit begins anew for each probe in turn: one that hangs costs 1.5 s, two that hang
        // cost 3 s. Probes already done cost nothing.
        fin->cv.wait_for(lock, PROBE_WAIT, [&] { return fin->done; });
    }
    std::lock_guard lock(table_mu);
    // The swap is the last step, so a sweep that throws earlier leaves the previous table in
    // place.
    table = std::move(table_now);
}

void StatusWatcher::State::loop() {
    while (run.load()) {
        try {
            sweep();
        } catch (const std::exception& e) {
            // An exception leaving the thread function would end the whole program, so it stops
            // here and the next sweep follows after the pause.
            report(e.what());
        } catch (...) {
            report("unknown failure");
        }
        // One wait for the whole pause: stop() notifies under the same lock, so its wake
        // cannot fall between the test and the wait.
        std::unique_lock lock(wait_mu);
        if (wait_cv.wait_for(lock, PAUSE, [&] { return !run.load(); })) return;
    }
}

StatusWatcher::StatusWatcher(AddressSource get_ips, Probe probe)
    : state_(std::make_shared<State>()) {
    state_->get_ips = std::move(get_ips);
    state_->probe = probe ? std::move(probe) : Probe(&StatusWatcher::check);
}

StatusWatcher::~StatusWatcher() {
    stop();
}

void StatusWatcher::start() {
    state_->run.store(true);
    // Counted before the thread exists, so running() is already true when start() returns; the
    // handler below takes it back if no thread could be made.
    state_->threads.fetch_add(1);
    try {
        // Holds the state and not `this`, which may be gone before the loop notices the stop.
        std::thread([state = state_] {
            pthread_setname_np(pthread_self(), "status");
            state->loop();
            state->threads.fetch_sub(1);
        }).detach();
    } catch (const std::system_error& e) {
        state_->threads.fetch_sub(1);
        state_->report(std::string("thread: ") + e.what());
    }
}

void StatusWatcher::stop() {
    state_->run.store(false);
    { std::lock_guard lock(state_->wait_mu); }
    state_->wait_cv.notify_all();
}

std::shared_ptr<const OnlineTable> StatusWatcher::online() const {
    std::lock_guard lock(state_->table_mu);
    return state_->table;
}

bool StatusWatcher::running() const {
    return state_->threads.load() > 0;
}

bool StatusWatcher::check(const std::string& ip) {
    if (!is_ipv4(ip)) return false;
    try {
        Socket s = connect_tcp(ip, 80, CONNECT_TIMEOUT);
        set_io_timeout(s.fd(), IO_TIMEOUT);
        const std::string request =
            "GET /ISAPI/System/deviceInfo HTTP/1.0\r\nHost: " + ip + "\r\n\r\n";
        send_all(s.fd(), request.data(), request.size());
        char buf[16];
        ssize_t n;
        do {
            n = ::recv(s.fd(), buf, sizeof buf, 0);
        } while (n < 0 && errno == EINTR);
        // Any HTTP status counts, even a refusal for missing credentials, since just the first
        // five bytes are compared. A timeout gives n = -1 and therefore false.
        return n >= 5 && std::memcmp(buf, "HTTP/", 5) == 0;
    } catch (const NetError&) {
        return false;
    }
}

}  // namespace vemra::speakers
