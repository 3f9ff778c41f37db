#include "speakers/hik_sink.hpp"

#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/published.hpp"
#include "speakers/address.hpp"
#include "speakers/block_queue.hpp"
#include "speakers/http_session.hpp"
#include "speakers/tcp.hpp"

namespace vemra::speakers {

using namespace std::chrono_literals;

namespace {
constexpr auto kSetupTimeout = 4s;
constexpr auto kUploadConnectTimeout = 4s;
constexpr auto kWriteTimeout = 2s;
constexpr auto kCloseTimeout = 2s;
constexpr auto kBlockWait = 500ms;
constexpr int kRetrySteps = 30;
constexpr auto kRetryStep = 100ms;
// Frames encoded and written together: fewer wake-ups and writes, at most 72 ms later.
constexpr std::size_t kFramesPerWrite = 3;
constexpr std::size_t kMaxWrite = kFramesPerWrite * Mp3Encoder::FRAME_BYTES;
constexpr std::size_t kMaxBatch =
    (kFramesPerWrite * HikSink::FRAME + engine::BLOCK - 1) / engine::BLOCK;
// Blocks (of the engine's size) that make at least kFramesPerWrite frames with what is left.
std::size_t blocks_for_write(std::size_t pending) {
    const std::size_t need = kFramesPerWrite * HikSink::FRAME - pending;
    return std::clamp<std::size_t>((need + engine::BLOCK - 1) / engine::BLOCK, 1, kMaxBatch);
}
// A speaker that takes less than the kernel may hold unsent keeps the rest waiting in the
// queue, where old blocks are dropped; one that stops reading is found out by the write's
// time-out.
constexpr std::size_t kMaxUnsent = HikSink::MAX_UNSENT;
// A block that waited this long for its speaker is dropped rather than sent late.
constexpr auto kMaxWait = 500ms;
// A queue that stays above 0.1 s for 1 s of the engine's pushes is a standing backlog, not a
// burst: it would keep its speaker that far behind the others for good, so its oldest blocks
// go. A burst that drains within the second loses nothing.
constexpr std::size_t kStandingTarget = 5;
constexpr std::size_t kStandingPushes = 50;
// A session that breaks sooner was refused rather than broken: it waits like a failed connect.
constexpr auto kShortSession = 1s;
// Built on each use: the sink thread may outlive the program's static objects at exit.
std::string channel(std::string_view suffix = {}) {
    return std::string(CHANNEL_PATH) + std::string(suffix);
}

void close_request(HttpSession& s) {
    try {
        s.request("PUT", channel("/close"), {}, {}, kCloseTimeout);
    } catch (...) {
        // the speaker may be gone; its session then ends with the next connect
    }
}
}  // namespace

// Shared by the HikSink handle and its thread, which keeps it alive as long as it runs.
struct HikSink::Core {
    const std::string ip, user, password;
    BlockQueue q{kStandingTarget};
    std::atomic<bool> run{true};
    std::atomic<bool> connected{false};
    std::atomic<std::size_t> dropped{0};

    engine::SharedText error;

    // Guards the published upload descriptor and the kept session. The sink thread owns the
    // descriptor and alone closes it; close() only shuts it down to wake a blocked write.
    std::mutex link_mu;
    int upload_fd = -1;
    std::unique_ptr<HttpSession> session;

    std::mutex wait_mu;
    std::condition_variable wait_cv;

    Core(std::string ip_, std::string user_, std::string password_)
        : ip(std::move(ip_)), user(std::move(user_)), password(std::move(password_)) {}

    // Sleeps one step unless the sink is closed meanwhile; false once closed.
    bool pause_step() {
        std::unique_lock lock(wait_mu);
        wait_cv.wait_for(lock, kRetryStep, [&] { return !run.load(); });
        return run.load();
    }

    void wake() {
        { std::lock_guard lock(wait_mu); }
        wait_cv.notify_all();
    }

    void publish_fd(int fd) {
        std::lock_guard lock(link_mu);
        upload_fd = fd;
        // a close() that came before this point found nothing to shut down
        if (!run.load() && fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }

    // Sink thread: the upload connection and the session go; no close request. After a broken
    // send the connection is reset, so that sound still unsent is never played late.
    void drop(Socket& sock, std::optional<Mp3Stream>& stream, bool reset = false) {
        std::unique_ptr<HttpSession> s;
        {
            std::lock_guard lock(link_mu);
            connected.store(false);
            upload_fd = -1;
            if (reset) abort_connection(sock);
            sock.reset();
            s = std::move(session);
        }
        stream.reset();
    }

    // Sink thread: 3 s in steps of 0.1 s, dropping what is queued; false once closed.
    bool wait_to_retry() {
        for (int step = 0; step < kRetrySteps; ++step) {
            if (!pause_step()) return false;
            dropped.fetch_add(q.clear());  // a speaker that comes back starts with current sound
        }
        return true;
    }

    void connect(Socket& sock, std::optional<Mp3Stream>& stream);
    void loop();
    void close();
};

void HikSink::Core::connect(Socket& sock, std::optional<Mp3Stream>& stream) {
    if (!is_ipv4(ip)) throw std::runtime_error("неверный IP-адрес колонки");
    auto s = std::make_unique<HttpSession>(ip, user, password);
    HttpResponse r = s->request("GET", channel(), {}, {}, kSetupTimeout);
    if (r.status == 401)
        throw std::runtime_error(r.challenge_unsupported ? UNSUPPORTED_AUTH_TEXT
                                                         : "неверный пароль");
    if (r.status >= 400 && r.status <= 599) throw std::runtime_error(status_text(r));
    if (auto xml = mp3_channel_xml(r.body))
        s->request("PUT", channel(), *xml, "application/xml", kSetupTimeout);
    s->request("PUT", channel("/close"), {}, {}, kSetupTimeout);
    r = s->request("PUT", channel("/open"), {}, {}, kSetupTimeout);
    if (r.status >= 400 && r.status <= 599) throw std::runtime_error(status_text(r));

    // from here on a session is open on the speaker: a close() meanwhile takes it down
    try {
        const std::optional<std::string> sid = session_id(r.body);
        if (sid && !is_plain_session_id(*sid))
            throw std::runtime_error("колонка прислала недопустимый номер сеанса");
        const std::string path = upload_path(sid);
        const std::string head = upload_head(path, ip, s->authorization("PUT", path));
        Socket up = connect_tcp(ip, 80, kUploadConnectTimeout);
        set_io_timeout(up.fd(), kWriteTimeout);
        sock = std::move(up);
        publish_fd(sock.fd());
        send_all(sock.fd(), head.data(), head.size());
        stream.emplace();
    } catch (...) {
        if (!run.load()) close_request(*s);
        throw;
    }

    bool late = false;
    {
        std::lock_guard lock(link_mu);
        if (run.load()) {
            session = std::move(s);
            connected.store(true);
        } else {
            late = true;
        }
    }
    if (late) {
        // close() ran while we connected: take the new session down at once
        {
            std::lock_guard lock(link_mu);
            upload_fd = -1;
            sock.reset();
        }
        close_request(*s);
        stream.reset();
        return;
    }
    error.set({});
}

void HikSink::Core::loop() {
    using Clock = std::chrono::steady_clock;
    Socket sock;
    std::optional<Mp3Stream> stream;
    std::array<engine::Block, kMaxBatch> batch;
    std::array<Clock::time_point, kMaxBatch> pushed;
    std::vector<std::uint8_t> packets;
    packets.reserve(4096);
    const Mp3Encoder::Packet collect = [&packets](const std::uint8_t* p, std::size_t n) {
        packets.insert(packets.end(), p, p + n);
    };
    auto session_start = Clock::now();
    while (run.load()) {
        if (!connected.load()) {
            try {
                connect(sock, stream);
            } catch (const std::exception& e) {
                if (run.load()) error.set(connect_failure_text(e.what()));
                drop(sock, stream);
                wait_to_retry();
                continue;
            }
            if (!connected.load()) continue;
            limit_unsent(sock.fd(), static_cast<int>(kMaxUnsent - kMaxWrite));
            session_start = Clock::now();
            q.restart_standing();  // what queued while connecting starts the session
        }
        dropped.fetch_add(q.trim_standing(kStandingPushes), std::memory_order_relaxed);
        // sleep until the blocks for the next few frames are there, then write them at once
        const std::size_t got = q.pop_batch(batch.data(), blocks_for_write(stream->pending()),
                                            kBlockWait, pushed.data());
        if (got == 0) continue;
        try {
            // a write that cannot begin or end within the time-out means a stalled speaker
            const auto deadline = Clock::now() + kWriteTimeout;
            std::size_t samples = stream->pending();
            for (std::size_t i = 0; i < got; ++i) samples += batch[i]->size();
            const std::size_t frames = samples / HikSink::FRAME;
            wait_for_room(sock.fd(), frames * Mp3Encoder::FRAME_BYTES, kMaxUnsent, deadline);
            // what the speaker kept waiting too long is dropped, whole blocks before encoding;
            // the blocks queued before the session opened are its start
            const auto too_old = Clock::now() - kMaxWait;
            packets.clear();
            for (std::size_t i = 0; i < got; ++i) {
                if (pushed[i] < too_old && pushed[i] >= session_start)
                    dropped.fetch_add(1, std::memory_order_relaxed);
                else
                    stream->feed(batch[i]->data(), batch[i]->size(), collect);
                batch[i].reset();
            }
            if (!packets.empty()) send_within(sock.fd(), packets.data(), packets.size(), deadline);
        } catch (const std::exception& e) {
            for (auto& b : batch) b.reset();
            error.set(send_failure_text(e.what()));
            drop(sock, stream, true);
            // a speaker that takes the upload and drops it at once is not hammered
            if (Clock::now() - session_start < kShortSession) wait_to_retry();
        }
    }
    drop(sock, stream);
}

void HikSink::Core::close() {
    run.store(false);
    wake();
    std::unique_ptr<HttpSession> s;
    bool was_connected = false;
    {
        std::lock_guard lock(link_mu);
        was_connected = connected.exchange(false);
        if (upload_fd >= 0) ::shutdown(upload_fd, SHUT_RDWR);
        s = std::move(session);
    }
    if (was_connected && s) close_request(*s);
}

HikSink::HikSink(std::string ip, std::string user, std::string password, std::string name)
    : ip_(ip),
      name_(std::move(name)),
      core_(std::make_shared<Core>(std::move(ip), std::move(user), std::move(password))) {
    try {
        std::thread([core = core_] {
            const std::string thread_name = ("sink-" + core->ip).substr(0, 15);
            pthread_setname_np(pthread_self(), thread_name.c_str());
            core->loop();
        }).detach();
    } catch (const std::system_error&) {
        core_->run.store(false);
        core_->error.set("поток колонки не запустился");
    }
}

HikSink::~HikSink() {
    core_->run.store(false);
    core_->wake();
    std::lock_guard lock(core_->link_mu);
    if (core_->upload_fd >= 0) ::shutdown(core_->upload_fd, SHUT_RDWR);
}

void HikSink::push(engine::Block block) {
    if (!core_->run.load() || !block) return;
    if (const std::size_t n = core_->q.push_newest(std::move(block), MAX_QUEUE))
        core_->dropped.fetch_add(n, std::memory_order_relaxed);
}

void HikSink::close() {
    core_->close();
}

bool HikSink::connected() const {
    return core_->connected.load();
}

std::string HikSink::error() const {
    return core_->error.get();
}

std::size_t HikSink::queued() const {
    return core_->q.size();
}

std::size_t HikSink::dropped() const {
    return core_->dropped.load();
}

}  // namespace vemra::speakers
