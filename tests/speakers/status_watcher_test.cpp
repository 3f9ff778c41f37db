// StatusWatcher: the raw probe against loopback responders, and the sweeps with a probe of
// the test's own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "speakers/status_watcher.hpp"
#include "tests/peers/fake_speaker.hpp"

namespace vemra::speakers {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Listens on ip:80 and answers every connection with `reply` pieces (a pause between them);
// with no pieces it accepts and stays silent.
class Responder {
  public:
    // The socket listens as soon as the object exists, but nothing is accepted before serve().
    // Until then the kernel completes handshakes up to the backlog, which the connect timeout test
    // relies on. Binding port 80 can need extra rights; a failure throws, so the test stops here
    // and not at a misleading probe result.
    Responder(const std::string& ip, std::vector<std::string> pieces, int backlog = 16)
        : pieces_(std::move(pieces)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(80);
        inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(fd_, backlog) != 0)
            throw std::runtime_error("responder cannot listen on " + ip);
    }
    void serve() {
        // One thread handles the clients in turn, so a second client waits until the pieces for
        // the first have been sent, 300 ms for each.
        thread_ = std::thread([this] {
            while (true) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                // Small pieces leave at once instead of being gathered, so with the pause after
                // each one the peer gets them in separate receives.
                const int one = 1;
                ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                for (const auto& p : pieces_) {
                    ::send(c, p.data(), p.size(), MSG_NOSIGNAL);
                    std::this_thread::sleep_for(300ms);
                }
                std::lock_guard lock(mu_);
                // The connection stays open until the destructor. A client that waits for more
                // therefore meets silence, not the end of the stream, which is what makes a
                // responder without pieces a silent server.
                conns_.push_back(c);
            }
        });
    }
    // The order matters: shutdown makes the blocked accept fail, which ends the loop, and only
    // then can the join return. The listening descriptor is closed after the join, so the thread
    // cannot call accept on a number that was reused.
    ~Responder() {
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
        // The thread has ended by now, so the list is read without the lock.
        for (int c : conns_) ::close(c);
    }

  private:
    int fd_;
    std::vector<std::string> pieces_;
    std::thread thread_;
    std::mutex mu_;
    std::vector<int> conns_;
};

// Each address plays one kind of peer. A 401 still counts as online, because the probe asks
// whether an HTTP server answers and not whether it lets the caller in.
TEST(StatusProbe, OnlyAnHttpStatusLineCounts) {
    test::FakeSpeaker fake("127.0.4.60");  // answers 401 without credentials
    fake.start();
    EXPECT_TRUE(StatusWatcher::check("127.0.4.60"));
    // Exactly one request is expected, so the probe neither retries nor follows up the 401 with a
    // login.
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].head,
              "GET /ISAPI/System/deviceInfo HTTP/1.0\r\nHost: 127.0.4.60\r\n\r\n");

    Responder ok("127.0.4.61", {"HTTP/1.1 200 OK\r\n\r\n"});
    Responder ssh("127.0.4.62", {"SSH-2.0-OpenSSH_9.2\r\n"});
    Responder shortp("127.0.4.63", {"HTT", "P/1.1 200 OK\r\n\r\n"});
    Responder closes("127.0.4.64", {""});
    for (Responder* r : {&ok, &ssh, &shortp, &closes}) r->serve();
    EXPECT_TRUE(StatusWatcher::check("127.0.4.61"));
    EXPECT_FALSE(StatusWatcher::check("127.0.4.62"));
    EXPECT_FALSE(StatusWatcher::check("127.0.4.63"));  // only the first receive is looked at
    EXPECT_FALSE(StatusWatcher::check("127.0.4.65"));  // refused
    // A host name is not accepted, only a numeric address. In the next case the text after the
    // line break would become a header line of its own, since the address is written into the Host
    // header.
    EXPECT_FALSE(StatusWatcher::check("speaker.local"));
    EXPECT_FALSE(StatusWatcher::check("127.0.4.61\r\nX: 1"));
}

TEST(StatusProbe, SilentServerGivesFalseAfterTheReceiveTimeout) {
    Responder silent("127.0.4.66", {});
    silent.serve();
    const auto t0 = Clock::now();
    EXPECT_FALSE(StatusWatcher::check("127.0.4.66"));
    const auto took = Clock::now() - t0;
    // The lower bound shows that the probe really waited for an answer and did not fail early; the
    // wide upper bound leaves room for a loaded machine.
    EXPECT_GT(took, 1300ms);
    EXPECT_LT(took, 10s);
}

TEST(StatusProbe, UnansweredConnectGivesFalseAfterTheConnectTimeout) {
    // a full accept queue that nobody serves drops further handshakes
    Responder full("127.0.4.67", {}, 0);
    std::vector<int> fillers;
    // With a backlog of 0 Linux still queues one connection, so the first filler takes that place
    // and the second finds the queue full. The sockets do not block, as connect would otherwise
    // hang the test here.
    for (int i = 0; i < 2; ++i) {
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(80);
        inet_pton(AF_INET, "127.0.4.67", &a.sin_addr);
        ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(c);
    }
    // Gives the first filler's handshake time to finish, so that the queue is full before the
    // probe starts.
    std::this_thread::sleep_for(200ms);
    const auto t0 = Clock::now();
    EXPECT_FALSE(StatusWatcher::check("127.0.4.67"));
    const auto took = Clock::now() - t0;
    EXPECT_GT(took, 800ms);
    EXPECT_LT(took, 10s);
    for (int c : fillers) ::close(c);
}

// A probe of the test's own: "slow" takes 2.5 s, "boom" fails beyond the network.
struct ScriptedProbe {
    // Guards the call counts, as probes may run at the same time and the test reads the counts
    // from its own thread.
    std::mutex mu;
    std::map<std::string, int> calls;
    bool operator()(const std::string& ip) {
        {
            // The lock ends before the sleep below; otherwise "slow" would hold up the other
            // probes for 2.5 s and they would miss the first table.
            std::lock_guard lock(mu);
            ++calls[ip];
        }
        if (ip == "slow") std::this_thread::sleep_for(2500ms);
        if (ip == "boom") throw std::logic_error("boom");
        return ip != "down";
    }
};

// The address source handed to the watcher. The test changes it while the watcher's thread reads
// it, hence the lock around the list and the atomic flag.
struct Addresses {
    std::mutex mu;
    std::vector<std::string> list;
    std::atomic<bool> fail{false};
    std::vector<std::string> operator()() {
        if (fail) throw std::runtime_error("speaker record without ip");
        std::lock_guard lock(mu);
        return list;
    }
    void set(std::vector<std::string> l) {
        std::lock_guard lock(mu);
        list = std::move(l);
    }
};

// Waits for a publication by comparing pointers, not contents, so a new table with the same
// entries counts too. The caller's `after` keeps the old table alive, so a new one cannot appear
// at the same address. Gives null when the timeout passes, which callers must check.
std::shared_ptr<const OnlineTable> next_table(const StatusWatcher& w,
                                              const std::shared_ptr<const OnlineTable>& after,
                                              std::chrono::milliseconds timeout = 15s) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        auto t = w.online();
        if (t != after) return t;
        std::this_thread::sleep_for(5ms);
    }
    return nullptr;
}

TEST(StatusWatcherTest, SweepsPublishWholeTablesAndLateEntries) {
    auto probe = std::make_shared<ScriptedProbe>();
    auto ips = std::make_shared<Addresses>();
    // One list covers the special cases: "a" twice, an empty address, one that is down, one slower
    // than the sweep waits, and one whose probe throws.
    ips->set({"a", "", "a", "down", "slow", "boom"});
    // The lambdas hold shared pointers, so the probe and the list live as long as the watcher's
    // copies of them.
    StatusWatcher w([ips] { return (*ips)(); },
                    [probe](const std::string& ip) { return (*probe)(ip); });
    EXPECT_TRUE(w.online()->entries().empty());
    w.start();
    auto first = next_table(w, w.online());
    ASSERT_TRUE(first);
    // published after the 1.5 s wait for "slow", which has no entry yet
    auto entries = first->entries();
    // "boom" is missing too: a probe that throws leaves no entry, whereas one that returns false,
    // like "down", leaves a false one.
    EXPECT_EQ(entries, (std::map<std::string, bool>{{"a", true}, {"down", false}}));
    {
        std::lock_guard lock(probe->mu);
        // Duplicates are probed separately and end in a single entry, while the empty address is
        // not probed at all.
        EXPECT_EQ(probe->calls["a"], 2);
        EXPECT_EQ(probe->calls.count(""), 0u);
    }
    // the slow probe adds its entry to the already published table
    const auto end = Clock::now() + 10s;
    while (!first->lookup("slow") && Clock::now() < end) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(first->lookup("slow"), true);
    EXPECT_FALSE(first->lookup("boom"));

    // a removed address is gone at the next publication
    ips->set({"down"});
    auto second = next_table(w, first);
    ASSERT_TRUE(second);
    auto third = next_table(w, second);  // the sweep that read the new list may be this one
    ASSERT_TRUE(third);
    EXPECT_EQ(third->entries(), (std::map<std::string, bool>{{"down", false}}));

    // a failing address source is reported and the watcher goes on
    ips->fail = true;
    // Longer than the 3 s pause between sweeps, so at least one sweep meets the failing source.
    std::this_thread::sleep_for(4s);
    EXPECT_TRUE(w.running());
    ips->fail = false;
    ips->set({});
    auto after = w.online();
    auto empty = next_table(w, after);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->entries().empty());
    w.stop();
}

TEST(StatusWatcherTest, StopDuringThePauseEndsTheThreadAndKeepsTheTable) {
    auto ips = std::make_shared<Addresses>();
    ips->set({"a"});
    StatusWatcher w([ips] { return (*ips)(); }, [](const std::string&) { return true; });
    w.start();
    auto table = next_table(w, w.online());
    ASSERT_TRUE(table);
    std::this_thread::sleep_for(200ms);  // now in the 3 s pause
    const auto t0 = Clock::now();
    w.stop();
    while (w.running() && Clock::now() - t0 < 5s) std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(w.running());
    EXPECT_LT(Clock::now() - t0, 1s);  // the pause notices within 0.1 s
    EXPECT_EQ(w.online()->entries(), (std::map<std::string, bool>{{"a", true}}));
}

TEST(StatusWatcherTest, RealProbesOfLoopbackSpeakers) {
    test::FakeSpeaker fake("127.0.4.68");
    fake.start();
    StatusWatcher w([] { return std::vector<std::string>{"127.0.4.68", "127.0.4.69", ""}; });
    w.start();
    auto table = next_table(w, w.online());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->entries(),
              (std::map<std::string, bool>{{"127.0.4.68", true}, {"127.0.4.69", false}}));
    w.stop();
}

}  // namespace
}  // namespace vemra::speakers
