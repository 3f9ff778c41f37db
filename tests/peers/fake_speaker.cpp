/*
 * Plays a speaker on port 80 of a given address: it demands digest credentials, answers device and
 * channel requests, and records what it receives so that tests can inspect it. An acceptor thread
 * gives each connection its own worker, which reads requests in a loop, checks and logs them,
 * applies any scripted act and replies. An audio upload takes its connection over until that
 * connection ends. Settings and records are shared under mu_, while the pause and pace controls
 * are atomics read in the middle of an upload. Stopping shuts the sockets down to wake blocked
 * threads, then joins them.
 */
#include "tests/peers/fake_speaker.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace vemra::test {
namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The fake's own hashing, deliberately apart from the client's code.
std::string hash_hex(const std::string& algorithm, const std::string& text) {
    // Only the prefix counts, in any letter case; every name that does not start with "sha-256" is
    // hashed as MD5.
    const bool sha = lower(algorithm).rfind("sha-256", 0) == 0;
    unsigned char md[64];
    size_t len = 0;
    if (!EVP_Q_digest(nullptr, sha ? "SHA256" : "MD5", nullptr, text.data(), text.size(), md, &len))
        return {};
    std::string out;
    const char* hex = "0123456789abcdef";
    for (size_t i = 0; i < len; ++i) {
        // A byte 0xAF is 175: 175 / 16 = 10 gives 'a' and 175 % 16 = 15 gives 'f'.
        out.push_back(hex[md[i] / 16]);
        out.push_back(hex[md[i] % 16]);
    }
    return out;
}

// Splits the list after "Digest " into a map with lower-case names: nc=00000001, uri="/a" gives nc
// -> 00000001 and uri -> /a. A repeated name keeps its last value.
std::map<std::string, std::string> auth_fields(const std::string& value) {
    std::map<std::string, std::string> f;
    // Group 2 is the inside of a quoted value, where \" does not end it; group 3 is a bare value
    // that runs to a comma or white space.
    static const std::regex field(
        R"re(([A-Za-z0-9_-]+)\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^,\s]*)))re");
    for (std::sregex_iterator it(value.begin(), value.end(), field), end; it != end; ++it) {
        std::string v = (*it)[2].matched ? (*it)[2].str() : (*it)[3].str();
        std::string unescaped;
        for (size_t i = 0; i < v.size(); ++i) {
            // The backslash is dropped and the next character kept, so a\"b becomes a"b. A lone
            // backslash at the end stays.
            if (v[i] == '\\' && i + 1 < v.size()) ++i;
            unescaped += v[i];
        }
        f[lower((*it)[1].str())] = unescaped;
    }
    return f;
}

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error instead of a SIGPIPE that would end the test program; the rest of the text is then
// dropped.
void send_text(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        const ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
}

// `extra` must be empty or whole header lines, each with its own CRLF, as challenge() returns
// them. The exact Content-Length lets the client find the end of the reply on a connection that
// stays open.
std::string reply(int status, const std::string& body, const std::string& extra = {}) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
           "\r\nContent-Type: application/xml; charset=\"UTF-8\"\r\n" + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" +
           body;
}

const std::string kOk =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ResponseStatus><statusCode>1</statusCode>"
    "<statusString>OK</statusString></ResponseStatus>\n";

}  // namespace

// The first match wins, in any letter case. An absent header and an empty one both give an empty
// string.
std::string FakeRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (lower(k) == lower(name)) return v;
    return {};
}

FakeSpeaker::FakeSpeaker(std::string ip, std::string user, std::string password)
    : ip_(std::move(ip)), user_(std::move(user)), password_(std::move(password)) {
    channel_xml_ =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TwoWayAudioChannel version=\"2.0\">"
        "<id>1</id><enabled>true</enabled><audioCompressionType>G.711ulaw</audioCompressionType>"
        "<speakerVolume>80</speakerVolume></TwoWayAudioChannel>\n";
    open_body_ =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TwoWayAudioSession version=\"2.0\">"
        "<sessionId>a1B2c3-4.5_6~</sessionId></TwoWayAudioSession>\n";
    device_info_ =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceInfo version=\"2.0\">"
        "<deviceName>Speaker</deviceName><model>DS-QAZ1110G1-B</model>"
        "<firmwareVersion>V1.5.2</firmwareVersion></DeviceInfo>\n";
}

// The threads use the members, so they must be joined before the members are destroyed.
FakeSpeaker::~FakeSpeaker() {
    stop();
}

// Does nothing when already running. After stop() it can be called again; log, uploads and nonces
// from before are kept.
void FakeSpeaker::start() {
    std::lock_guard lock(mu_);
    if (running_) return;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets a restarted fake bind port 80 again while connections of the previous run are still in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Set before listen so that accepted sockets inherit it; a later change therefore counts from
    // the next start().
    if (receive_buffer_ > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer_, sizeof receive_buffer_);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(80);
    inet_pton(AF_INET, ip_.c_str(), &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0) {
        // The error text is taken before close, which may overwrite errno.
        const std::string why = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("fake speaker cannot listen on " + ip_ + ":80: " + why);
    }
    listen_fd_ = fd;
    running_ = true;
    acceptor_ = std::thread([this] { accept_loop(); });
}

// The joins happen without mu_, because the acceptor and the workers need that mutex to finish.
void FakeSpeaker::stop() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mu_);
        if (!running_) return;
        // Cleared before the shutdown, so that the acceptor, once woken, sees it and returns
        // instead of accepting again.
        running_ = false;
        ::shutdown(listen_fd_, SHUT_RDWR);
        // Only shut down, not closed: this wakes a blocked recv, and each worker still closes its
        // own descriptor in finish.
        for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    // Once the acceptor is gone no worker can be added, so the swap below takes them all.
    acceptor_.join();
    {
        std::lock_guard lock(mu_);
        ::close(listen_fd_);
        listen_fd_ = -1;
        workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    notify();
}

void FakeSpeaker::accept_loop() {
    while (true) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(mu_);
        // A connection that slips in during stop() is closed here; a failed accept while running
        // is simply tried again.
        if (fd < 0 || !running_) {
            if (fd >= 0) ::close(fd);
            if (!running_) return;
            continue;
        }
        ++accepted_;
        // Registered under the same lock as the running_ check, so stop() either finds this
        // descriptor in the list or the connection was refused above.
        open_fds_.push_back(fd);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void FakeSpeaker::notify() {
    cv_.notify_all();
}

// The predicate runs without mu_ held, so it may call the locking getters. It is tested before the
// deadline, hence at least once even with a zero timeout.
bool FakeSpeaker::wait(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Makes a fresh nonce of 16 random bytes, 32 hex digits, and returns the complete header line for
// a 401 reply.
std::string FakeSpeaker::challenge(bool stale) {
    unsigned char raw[16];
    RAND_bytes(raw, sizeof raw);
    std::string nonce;
    const char* hex = "0123456789abcdef";
    for (unsigned char b : raw) {
        nonce.push_back(hex[b >> 4]);
        nonce.push_back(hex[b & 15]);
    }
    std::lock_guard lock(mu_);
    // The value is the highest nonce count accepted so far; 0 means that the first request may use
    // 00000001.
    nonces_[nonce] = 0;
    std::string qop = "qop=\"auth\"";
    std::string algorithm = algorithm_;
    // The shapes alter only what is advertised: digest_check still wants qop "auth" and the
    // configured algorithm. With `none` the 401 carries no challenge at all.
    if (shape_ == ChallengeShape::unquoted_qop_list) qop = "qop=auth,auth-int";
    if (shape_ == ChallengeShape::auth_int_only) qop = "qop=\"auth-int\"";
    if (shape_ == ChallengeShape::unknown_algorithm) algorithm = "SHA-512-256";
    if (shape_ == ChallengeShape::none) return {};
    return "WWW-Authenticate: Digest " + qop + ", realm=\"" + realm_ + "\", nonce=\"" + nonce +
           "\", stale=\"" + (stale ? "TRUE" : "FALSE") + "\", opaque=\"" + opaque_ +
           "\", algorithm=" + algorithm + "\r\n";
}

// Returns an empty string when the credentials are right, otherwise the reason for refusal. It
// locks mu_ itself, so the caller must not hold it.
std::string FakeSpeaker::digest_check(const FakeRequest& r) {
    const std::string value = r.header("Authorization");
    if (value.empty()) return "no credentials";
    if (lower(value.substr(0, 7)) != "digest ") return "not digest";
    // Looking up a missing field with [] yields an empty string, which then fails the comparison
    // with a non-empty expected value.
    auto f = auth_fields(value.substr(7));
    std::lock_guard lock(mu_);
    const std::string alg = f.count("algorithm") ? f["algorithm"] : "MD5";
    if (lower(alg) != lower(algorithm_)) return "algorithm";
    if (f["username"] != user_ || f["realm"] != realm_) return "user or realm";
    if (f["uri"] != r.target) return "uri";
    if (f["opaque"] != opaque_) return "opaque";
    if (f["qop"] != "auth" || f["cnonce"].empty()) return "qop";
    const auto it = nonces_.find(f["nonce"]);
    if (it == nonces_.end()) return "unknown nonce";
    if (f["nc"].size() != 8) return "nc";
    const unsigned long nc = std::stoul(f["nc"], nullptr, 16);
    // The count must grow but may skip: after 00000002 a second 00000002 is refused, while
    // 00000005 passes.
    if (nc <= it->second) return "nonce count reused";
    const std::string ha1 = hash_hex(alg, user_ + ":" + realm_ + ":" + password_);
    // Method and target are part of the hash, so a response computed for a GET does not fit a PUT
    // of the same path.
    const std::string ha2 = hash_hex(alg, r.method + ":" + r.target);
    const std::string want =
        hash_hex(alg, ha1 + ":" + f["nonce"] + ":" + f["nc"] + ":" + f["cnonce"] + ":auth:" + ha2);
    if (f["response"] != want) return "wrong response";
    // Stored only after the response matched, so a failed attempt does not use up its count.
    it->second = nc;
    return {};
}

// Serves one connection until it ends. `buf` holds bytes received beyond the part already parsed,
// so the start of a body or of the next request is not lost between reads.
void FakeSpeaker::serve(int fd) {
    std::string buf;
    char chunk[4096];
    // False means that the peer closed, the read failed or the socket was shut down by stop() or
    // drop_uploads().
    auto fill = [&]() -> bool {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buf.append(chunk, static_cast<size_t>(n));
        return true;
    };
    // Unlisting and closing share one lock, so stop() and drop_uploads() cannot shut down a
    // descriptor number that the system has already given to another socket.
    auto finish = [&] {
        std::lock_guard lock(mu_);
        open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
        upload_fds_.erase(std::remove(upload_fds_.begin(), upload_fds_.end(), fd),
                          upload_fds_.end());
        ::close(fd);
    };
    while (true) {
        size_t end;
        while ((end = buf.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return finish();
        FakeRequest r;
        r.head = buf.substr(0, end + 4);
        buf.erase(0, end + 4);
        std::istringstream lines(r.head);
        std::string line;
        std::getline(lines, line);
        {
            std::istringstream rl(line);
            rl >> r.method >> r.target;
        }
        size_t length = 0;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string v = line.substr(colon + 1);
            // For a value of spaces only the search gives npos, and erase then empties the string.
            v.erase(0, v.find_first_not_of(' '));
            r.headers.emplace_back(line.substr(0, colon), v);
            if (lower(line.substr(0, colon)) == "content-length") length = std::stoul(v);
        }
        // A prefix match, so a query after the path is allowed. An upload's body is not awaited
        // here, since it is read as a stream until the connection ends.
        const bool upload = r.target.rfind(std::string(CHANNEL) + "/audioData", 0) == 0;
        if (!upload) {
            while (buf.size() < length)
                if (!fill()) return finish();
            r.body = buf.substr(0, length);
            buf.erase(0, length);
        }
        r.authorized = digest_check(r).empty();
        bool stale = false;
        if (r.authorized) {
            std::lock_guard lock(mu_);
            // Only requests with right credentials use up the stale count. After set_stale_next(1)
            // the first good request gets a 401 with stale="TRUE"; its nonce is forgotten, and a
            // retry with the new one passes.
            if (stale_next_ > 0) {
                --stale_next_;
                stale = true;
                r.authorized = false;
                nonces_.erase(auth_fields(r.header("Authorization").substr(7))["nonce"]);
            }
        }
        const std::string path = r.target.substr(0, r.target.find('?'));
        std::pair<Act, int> act{Act::serve, 0};
        {
            std::lock_guard lock(mu_);
            // Logged before any act, so dropped, stalled and refused requests appear too.
            log_.push_back(r);
            if (auto it = acts_.find({r.method, path}); it != acts_.end()) act = it->second;
        }
        notify();
        // Drop, delay and stall come before the credentials check and so also hit a request
        // without credentials; a scripted status comes after it, so such a request still gets its
        // 401.
        if (act.first == Act::drop) return finish();
        if (act.first == Act::delay)
            std::this_thread::sleep_for(std::chrono::milliseconds(act.second));
        // Reads and discards without replying, until the client gives up or stop() shuts the
        // socket down.
        if (act.first == Act::stall) {
            while (fill()) buf.clear();
            return finish();
        }
        if (!r.authorized) {
            send_text(fd, reply(401, "<ResponseStatus><statusCode>4</statusCode></ResponseStatus>",
                                challenge(stale)));
            continue;
        }
        if (act.first == Act::status) {
            send_text(fd, reply(act.second,
                                "<ResponseStatus><statusCode>4</statusCode>"
                                "</ResponseStatus>\n"));
            continue;
        }
        if (upload) {
            size_t index;
            {
                std::lock_guard lock(mu_);
                // Audio that arrived together with the head is already in `buf` and becomes the
                // start of the upload. The vectors grow together, so one index serves them all.
                uploads_.push_back(buf);
                arrivals_.emplace_back();
                index = uploads_.size() - 1;
                upload_fds_.push_back(fd);
                upload_fd_of_.push_back(fd);
            }
            buf.clear();
            read_upload(fd, index);
            {
                std::lock_guard lock(mu_);
                // Cleared before finish closes the descriptor, so reached() does not query a
                // number that may belong to another socket.
                upload_fd_of_[index] = -1;
            }
            return finish();
        }
        // The reply is built under the lock but sent after it is released, so a slow client does
        // not hold up the other threads.
        std::string out;
        {
            std::lock_guard lock(mu_);
            const std::string ch(CHANNEL);
            if (r.method == "GET" && path == DEVICE_INFO) {
                out = reply(200, device_info_);
            } else if (r.method == "GET" && path == ch) {
                out = reply(200, channel_xml_);
            } else if (r.method == "PUT" && path == ch) {
                // The stored document is replaced, so a later GET returns what the client wrote.
                channel_xml_ = r.body;
                out = reply(200, kOk);
            } else if (r.method == "PUT" && path == ch + "/close") {
                out = reply(200, kOk);
            } else if (r.method == "PUT" && path == ch + "/open") {
                out = reply(open_status_, open_body_);
            } else {
                out = reply(404, kOk);
            }
        }
        send_text(fd, out);
    }
}

void FakeSpeaker::set_algorithm(std::string algorithm) {
    std::lock_guard lock(mu_);
    algorithm_ = std::move(algorithm);
}
void FakeSpeaker::set_password(std::string password) {
    std::lock_guard lock(mu_);
    password_ = std::move(password);
}
void FakeSpeaker::set_channel_xml(std::string xml) {
    std::lock_guard lock(mu_);
    channel_xml_ = std::move(xml);
}
void FakeSpeaker::set_open_reply(int status, std::string body) {
    std::lock_guard lock(mu_);
    open_status_ = status;
    open_body_ = std::move(body);
}
void FakeSpeaker::set_device_info(std::string xml) {
    std::lock_guard lock(mu_);
    device_info_ = std::move(xml);
}
// The path is matched without its query, and the act stays until it is set again. For Act::delay,
// `status` is the delay in milliseconds.
void FakeSpeaker::set(const std::string& method, const std::string& path, Act act, int status) {
    std::lock_guard lock(mu_);
    acts_[{method, path}] = {act, status};
}
void FakeSpeaker::drop_uploads() {
    std::lock_guard lock(mu_);
    // Each upload's recv then ends and its worker cleans up; other connections stay open.
    for (int fd : upload_fds_) ::shutdown(fd, SHUT_RDWR);
}
std::string FakeSpeaker::channel_xml() const {
    std::lock_guard lock(mu_);
    return channel_xml_;
}
std::vector<FakeRequest> FakeSpeaker::requests() const {
    std::lock_guard lock(mu_);
    return log_;
}
std::vector<std::string> FakeSpeaker::request_lines(bool authorized_only) const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& r : log_)
        if (r.authorized || !authorized_only) out.push_back(r.method + " " + r.target);
    return out;
}
std::vector<std::string> FakeSpeaker::uploads() const {
    std::lock_guard lock(mu_);
    return uploads_;
}
std::size_t FakeSpeaker::upload_bytes() const {
    std::lock_guard lock(mu_);
    std::size_t n = 0;
    for (const auto& u : uploads_) n += u.size();
    return n;
}
std::size_t FakeSpeaker::accepted() const {
    std::lock_guard lock(mu_);
    return accepted_;
}
void FakeSpeaker::clear_log() {
    std::lock_guard lock(mu_);
    log_.clear();
}

void FakeSpeaker::set_challenge_shape(ChallengeShape shape) {
    std::lock_guard lock(mu_);
    shape_ = shape;
}
void FakeSpeaker::set_stale_next(int n) {
    std::lock_guard lock(mu_);
    stale_next_ = n;
}

void FakeSpeaker::set_receive_buffer(int bytes) {
    std::lock_guard lock(mu_);
    receive_buffer_ = bytes;
}
void FakeSpeaker::pause_uploads(bool paused) {
    uploads_paused_.store(paused);
}
void FakeSpeaker::pace_uploads(int bytes_per_second, int buffer) {
    // At least 1, or the reader could never find room for a byte. The buffer is stored before the
    // rate, so a reader that sees the new rate sees its buffer too.
    pace_buffer_.store(std::max(buffer, 1));
    pace_.store(std::max(bytes_per_second, 0));
}
std::vector<FakeSpeaker::Arrival> FakeSpeaker::arrivals(std::size_t index) const {
    std::lock_guard lock(mu_);
    return index < arrivals_.size() ? arrivals_[index] : std::vector<Arrival>{};
}

// Counts bytes already read plus those waiting in the kernel: 4096 read and 1000 waiting give
// 5096. An index not yet in use gives 0.
std::size_t FakeSpeaker::reached(std::size_t index) const {
    std::lock_guard lock(mu_);
    if (index >= uploads_.size()) return 0;
    int waiting = 0;
    const int fd = upload_fd_of_[index];
    if (fd < 0 || ::ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 0) waiting = 0;
    return uploads_[index].size() + static_cast<std::size_t>(waiting);
}

// Reads one upload to its end. With a pace set it acts as a player: `held` grows with each read
// and drains at the pace, and only the free room is read.
void FakeSpeaker::read_upload(int fd, std::size_t index) {
    using Clock = std::chrono::steady_clock;
    char chunk[4096];
    std::size_t total;
    {
        std::lock_guard lock(mu_);
        total = uploads_[index].size();
    }
    double held = 0;  // bytes read but not yet played
    auto last = Clock::now();
    while (true) {
        std::size_t want = sizeof chunk;
        if (const int pace = pace_.load(); pace > 0) {
            const auto now = Clock::now();
            // A pause stops the draining, not the reading, until the buffer is full. `last` still
            // moves on, so paused time is not played later. At pace 8000, 5 ms frees 40 bytes.
            if (!uploads_paused_.load())
                held =
                    std::max(0.0, held - std::chrono::duration<double>(now - last).count() * pace);
            last = now;
            const double room = pace_buffer_.load() - held;
            // Less than one byte of room would make `want` 0, and a recv of 0 bytes returns 0,
            // which looks like the end of the stream.
            if (room < 1) {
                {
                    std::lock_guard lock(mu_);
                    // This wait is not inside recv, so a shutdown does not wake it; without the
                    // check stop() could wait here for as long as a paused buffer stays full.
                    if (!running_) return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            want = std::min(want, static_cast<std::size_t>(room));
        } else if (!wait_while_paused()) {
            return;
        }
        const ssize_t n = ::recv(fd, chunk, want, 0);
        if (n <= 0) break;
        held += static_cast<double>(n);
        total += static_cast<std::size_t>(n);
        int waiting = 0;
        if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 0) waiting = 0;
        // The time is taken before the lock, so waiting for mu_ does not shift it.
        const auto at = Clock::now();
        std::lock_guard lock(mu_);
        uploads_[index].append(chunk, static_cast<size_t>(n));
        // With 8192 bytes read in total and 1000 waiting, the entry holds 9192 and 8192.
        arrivals_[index].push_back({at, total + static_cast<std::size_t>(waiting), total});
    }
}

// Returns false when the fake is stopped during a pause, so that the worker ends and stop() can
// join it.
bool FakeSpeaker::wait_while_paused() {
    while (uploads_paused_.load()) {
        {
            std::lock_guard lock(mu_);
            if (!running_) return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace vemra::test
