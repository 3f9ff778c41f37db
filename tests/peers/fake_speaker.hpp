#pragma once
// A fake Hikvision speaker for tests: listens on its own loopback address, port 80, demands
// real digest authentication (checked by code of its own), serves the device information and
// the two-way-audio channel, logs every request and stores every upload. Its behaviour can be
// changed at any time from the test thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vemra::test {

struct FakeRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string head;  // the raw request head up to and including the empty line
    std::string body;
    bool authorized = false;
    std::string header(const std::string& name) const;  // case-insensitive, "" when absent
};

class FakeSpeaker {
  public:
    // What to do with a request for one method and path (query ignored).
    enum class Act {
        serve,   // normal behaviour
        status,  // answer `status` after the digest check
        stall,   // read the request, never answer
        drop,    // close the connection without an answer
        delay,   // serve after `status` milliseconds
    };

    static constexpr const char* CHANNEL = "/ISAPI/System/TwoWayAudio/channels/1";
    static constexpr const char* DEVICE_INFO = "/ISAPI/System/deviceInfo";

    explicit FakeSpeaker(std::string ip, std::string user = "admin",
                         std::string password = "secret");
    ~FakeSpeaker();
    FakeSpeaker(const FakeSpeaker&) = delete;
    FakeSpeaker& operator=(const FakeSpeaker&) = delete;

    // Listens (throws std::runtime_error when it cannot bind); may be called again after stop.
    void start();
    // Stops listening and drops every connection: the speaker went away.
    void stop();

    const std::string& ip() const { return ip_; }

    // Behaviour (any thread).
    void set_algorithm(std::string algorithm);  // "MD5" (default) or "SHA-256"
    void set_password(std::string password);
    void set_channel_xml(std::string xml);
    void set_open_reply(int status, std::string body);
    void set_device_info(std::string xml);
    void set(const std::string& method, const std::string& path, Act act, int status = 0);
    // Closes every running upload connection now.
    void drop_uploads();

    // Observations (any thread).
    std::string channel_xml() const;
    std::vector<FakeRequest> requests() const;
    // "METHOD target" for each request (only those that passed the digest check by default)
    std::vector<std::string> request_lines(bool authorized_only = true) const;
    std::vector<std::string> uploads() const;  // the bytes after each upload head
    std::size_t upload_bytes() const;          // their total size, without a copy
    std::size_t accepted() const;              // connections accepted so far
    void clear_log();

    // Waits until `pred` holds (checked on every change), at most `timeout`.
    bool wait(const std::function<bool()>& pred,
              std::chrono::milliseconds timeout = std::chrono::seconds(10));

  private:
    struct Conn;
    void accept_loop();
    void serve(int fd);
    void notify();
    std::string digest_check(const FakeRequest& r);  // "" when authorized, else the reason
    std::string challenge(bool stale = false);

    const std::string ip_;
    std::string user_;
    std::string password_;
    std::string realm_ = "DS-QAZ1110G1-B";
    std::string algorithm_ = "MD5";
    std::string opaque_ = "5ccc069c403ebaf9f0171e9517f40e41";

    mutable std::mutex mu_;
    std::condition_variable cv_;
    int listen_fd_ = -1;
    bool running_ = false;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    std::vector<int> open_fds_;
    std::vector<int> upload_fds_;
    std::map<std::string, unsigned long> nonces_;  // issued nonce -> last nonce count seen
    std::map<std::pair<std::string, std::string>, std::pair<Act, int>> acts_;
    std::string channel_xml_;
    int open_status_ = 200;
    std::string open_body_;
    std::string device_info_;
    std::vector<FakeRequest> log_;
    std::vector<std::string> uploads_;
    std::size_t accepted_ = 0;

    // Challenges of other firmware and expiring nonces.
  public:
    enum class ChallengeShape {
        normal,             // qop="auth", as the DS-QAZ1110G1-B writes it
        unquoted_qop_list,  // qop=auth,auth-int without quotes, ahead of realm and nonce
        auth_int_only,      // qop="auth-int" alone, which needs a hash of each body
        unknown_algorithm,  // algorithm=SHA-512-256
        none,               // a 401 without any WWW-Authenticate header
    };
    void set_challenge_shape(ChallengeShape shape);
    // The next `n` requests that pass the digest check are refused with 401 and a new nonce
    // marked stale=true, the nonce they used being forgotten, as when a speaker's nonce expires.
    void set_stale_next(int n);

  private:
    ChallengeShape shape_ = ChallengeShape::normal;
    int stale_next_ = 0;
    // Slow and small speakers.
  public:
    // The receive buffer of every later connection (SO_RCVBUF, set before listening), as an
    // embedded device has; 0 leaves the system's default. Takes effect at the next start().
    void set_receive_buffer(int bytes);
    // While paused, the speaker takes no more sound of any upload (running or new): it reads
    // nothing more, or when paced, stops playing and reads on only until its buffer is full.
    // The requests of the setup are still served.
    void pause_uploads(bool paused);
    // Plays every upload at `bytes_per_second` from a buffer of its own of `buffer` bytes, and
    // reads only while that buffer has room; 0 reads every upload as it comes. With a small
    // set_receive_buffer, its own buffer is the one that fills when it stops playing.
    void pace_uploads(int bytes_per_second, int buffer);
    // How far upload `index` had reached the speaker: after each read, the time and the bytes
    // read so far plus those received but still waiting in the kernel's receive buffer, and
    // the bytes read so far alone.
    struct Arrival {
        std::chrono::steady_clock::time_point at;
        std::size_t bytes;
        std::size_t read = 0;
    };
    std::vector<Arrival> arrivals(std::size_t index) const;
    // Bytes of upload `index` read so far plus those waiting in the kernel's receive buffer now.
    std::size_t reached(std::size_t index) const;

  private:
    bool wait_while_paused();  // false once stopped
    void read_upload(int fd, std::size_t index);
    int receive_buffer_ = 0;
    std::atomic<bool> uploads_paused_{false};
    std::atomic<int> pace_{0};
    std::atomic<int> pace_buffer_{0};
    std::vector<std::vector<Arrival>> arrivals_;  // one log per upload
    std::vector<int> upload_fd_of_;               // per upload; -1 once it ended
};

}  // namespace vemra::test
