/*
 * Creates a throwaway certificate authority through the openssl command line and answers HTTPS
 * requests through the OpenSSL library. A certificate issued by the authority goes to the server's
 * constructor, which binds a socket, learns its port and starts one accept thread; that thread
 * gives each connection a thread of its own. A connection thread completes the handshake, reads
 * one request head, then logs it and copies the current behaviour settings under a mutex, and
 * replies with the mutex released. The setters and log readers take the same mutex, so a test can
 * change the behaviour between requests. Waiting loops poll a stop flag, which is how the
 * destructor gets every thread to end.
 */
#include "tests/peers/https_fixture.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace vemra::test {
namespace fs = std::filesystem;

namespace {

// Single quotes stop the shell from splitting or expanding the path, so the path itself must not
// contain a single quote.
std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

// Output is discarded and a failure shows only as a non-zero exit status, so the exception carries
// the whole command for running it again by hand.
void run(const std::string& cmd) {
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("openssl failed: " + cmd);
}

std::string lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a signed char gives for bytes above 127.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Decodes only a "%" followed by two hex digits and copies everything else, so "a%20b%zz+" becomes
// "a b%zz+". A "+" is not turned into a space.
std::string percent_decode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits; the loop's own increment steps past the "%".
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// False means a write failed, which the slow and oversize replies use to notice that the client
// has gone. Empty data returns true without calling SSL_write.
bool ssl_write_all(SSL* ssl, const std::string& data) {
    std::size_t off = 0;
    while (off < data.size()) {
        const int n = SSL_write(ssl, data.data() + off, static_cast<int>(data.size() - off));
        if (n <= 0) return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

// A negative length leaves out Content-Length, so the body then ends where the connection closes.
// Every head announces that close, since the server handles one request per connection.
std::string head_of(long status, const std::string& type, long length) {
    std::string h = "HTTP/1.1 " + std::to_string(status) + (status < 400 ? " OK" : " Error") +
                    "\r\nContent-Type: " + type + "\r\nConnection: close\r\n";
    if (length >= 0) h += "Content-Length: " + std::to_string(length) + "\r\n";
    return h + "\r\n";
}

}  // namespace

// ---------------------------------------------------------------- TestCa

TestCa::TestCa(const std::string& name) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vemra-ca-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("no temporary folder for the test CA");
    dir_ = tmpl;
    ca_ = dir_ / "ca.pem";
    ca_key_ = dir_ / "ca.key";
    // -nodes leaves the key unencrypted, so that signing later never prompts for a passphrase. The
    // name is placed inside single quotes and must not contain one.
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj '/CN=" +
        name + "' -keyout " + quoted(ca_key_) + " -out " + quoted(ca_) +
        " -addext basicConstraints=critical,CA:TRUE"
        " -addext keyUsage=critical,keyCertSign,cRLSign");
}

TestCa::~TestCa() {
    // The error_code overload keeps a failed removal from throwing out of the destructor. Issued
    // certificates live in the same folder and disappear with it.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

TestCa::Issued TestCa::issue(const std::vector<std::string>& ips) {
    const std::string stem = "server" + std::to_string(++issued_);
    Issued out{dir_ / (stem + ".pem"), dir_ / (stem + ".key")};
    const fs::path csr = dir_ / (stem + ".csr"), ext = dir_ / (stem + ".ext");
    std::string san;
    for (const auto& ip : ips) san += (san.empty() ? "IP:" : ",IP:") + ip;
    {
        // The enclosing block closes the stream, and so flushes the file, before openssl reads it
        // below.
        std::ofstream f(ext);
        f << "subjectAltName=" << san << "\nbasicConstraints=CA:FALSE\n"
          << "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n";
    }
    run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
        " -subj '/CN=" +
        (ips.empty() ? std::string("none") : ips.front()) + "' -keyout " + quoted(out.key) +
        " -out " + quoted(csr));
    // The addresses reach the certificate through the extension file, as the request holds none of
    // them. -CAcreateserial makes the CA's serial number file when there is none yet.
    run("openssl x509 -req -days 2 -in " + quoted(csr) + " -CA " + quoted(ca_) + " -CAkey " +
        quoted(ca_key_) + " -CAcreateserial -extfile " + quoted(ext) + " -out " + quoted(out.cert));
    return out;
}

// ---------------------------------------------------------------- HttpsRequest

std::string HttpsRequest::header(const std::string& name) const {
    const std::string want = lower(name);
    // When a header is repeated, the first one sent wins.
    for (const auto& [k, v] : headers)
        if (lower(k) == want) return v;
    return {};
}

// "a=1&b&c=%20" gives (a, "1"), (b, "") and (c, " "). An empty piece between two "&" gives a pair
// of empty strings, while a trailing "&" adds nothing.
std::vector<std::pair<std::string, std::string>> HttpsRequest::params() const {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    while (start < query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        const auto eq = pair.find('=');
        // Splitting comes before decoding, so an encoded "&" or "=" inside a value stays part of
        // that value.
        out.emplace_back(percent_decode(pair.substr(0, eq)),
                         eq == std::string::npos ? "" : percent_decode(pair.substr(eq + 1)));
        start = end + 1;
    }
    return out;
}

// ---------------------------------------------------------------- HttpsServer

HttpsServer::HttpsServer(std::string ip, const TestCa::Issued& cert) : ip_(std::move(ip)) {
    // a client that hangs up mid-answer must not end the test program
    signal(SIGPIPE, SIG_IGN);
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) throw std::runtime_error("SSL_CTX_new failed");
    ctx_ = ctx;
    if (SSL_CTX_use_certificate_chain_file(ctx, cert.cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, cert.key.c_str(), SSL_FILETYPE_PEM) != 1) {
        // The context is freed by hand on the failure paths because the destructor does not run
        // when a constructor throws.
        SSL_CTX_free(ctx);
        throw std::runtime_error("test server: certificate not usable");
    }
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free port; getsockname reads the choice back below.
    addr.sin_port = 0;
    if (inet_pton(AF_INET, ip_.c_str(), &addr.sin_addr) != 1 ||
        bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_fd_, 16) != 0) {
        close(listen_fd_);
        SSL_CTX_free(ctx);
        throw std::runtime_error("test server: cannot listen on " + ip_);
    }
    socklen_t len = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because the thread uses the listening socket and the context at once.
    acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters. Once the acceptor is joined conns_ can no longer grow, so it is walked
// without the lock; the socket and the context go last because the threads use them.
HttpsServer::~HttpsServer() {
    stop_ = true;
    acceptor_.join();
    for (auto& t : conns_) t.join();
    close(listen_fd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

// A request that has already been logged keeps the mode and status it copied; the change applies
// to those logged afterwards.
void HttpsServer::set_mode(Mode mode, int status) {
    std::lock_guard<std::mutex> lock(m_);
    mode_ = mode;
    status_ = status;
}

void HttpsServer::set_search_answer(std::string json) {
    std::lock_guard<std::mutex> lock(m_);
    search_answer_ = std::move(json);
}

void HttpsServer::set_big_bytes(std::size_t n) {
    std::lock_guard<std::mutex> lock(m_);
    big_bytes_ = n;
}

std::vector<HttpsRequest> HttpsServer::requests() const {
    std::lock_guard<std::mutex> lock(m_);
    // Returns a copy, so the caller can go through it while connections keep adding to the log.
    return log_;
}

std::size_t HttpsServer::count(const std::string& prefix) const {
    std::lock_guard<std::mutex> lock(m_);
    // rfind with position 0 can match only at the start, which makes it a prefix test; an empty
    // prefix counts every request.
    return static_cast<std::size_t>(std::count_if(
        log_.begin(), log_.end(), [&](const auto& r) { return r.path.rfind(prefix, 0) == 0; }));
}

void HttpsServer::clear() {
    std::lock_guard<std::mutex> lock(m_);
    log_.clear();
}

void HttpsServer::accept_loop() {
    while (!stop_) {
        pollfd p{listen_fd_, POLLIN, 0};
        // The 100 ms limit lets the loop see stop_ soon; a blocking accept would leave the
        // destructor waiting in join.
        if (poll(&p, 1, 100) <= 0) continue;
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(m_);
        conns_.emplace_back([this, fd] { serve(fd); });
    }
}

void HttpsServer::serve(int fd) {
    // Reads return after 200 ms without data, so the loops below can check stop_ and the deadline.
    timeval tv{0, 200 * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    // SSL_set_fd does not hand over ownership of the socket, so it is closed separately, after
    // SSL_free.
    auto finish = [&] {
        SSL_shutdown(ssl);
        SSL_free(ssl);
        close(fd);
    };
    // One budget of ten seconds covers both the handshake and the reading of the head.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int rc = 0;
    // A receive timeout is no failure here: it appears as WANT_READ or as EAGAIN, and the
    // handshake is tried again.
    while ((rc = SSL_accept(ssl)) != 1) {
        const int err = SSL_get_error(ssl, rc);
        if (stop_ || std::chrono::steady_clock::now() > give_up ||
            (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE &&
             !(err == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK)))) {
            // a client that refuses our certificate ends here
            ERR_clear_error();
            SSL_free(ssl);
            close(fd);
            return;
        }
    }
    std::string head;
    char buf[4096];
    // The head may arrive in pieces of any size, so the blank line is searched for in all that has
    // been gathered. The size limit stops a head that never ends.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n > 0) {
            head.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        const int err = SSL_get_error(ssl, n);
        if (stop_ || std::chrono::steady_clock::now() > give_up ||
            (err != SSL_ERROR_WANT_READ &&
             !(err == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK)))) {
            finish();
            return;
        }
    }
    HttpsRequest req;
    const auto line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    // The target lies between the first and last space: "GET /a?b=1 HTTP/1.1" gives target
    // "/a?b=1", path "/a" and query "b=1". With fewer than two spaces it is empty.
    const auto sp1 = line.find(' '), sp2 = line.rfind(' ');
    req.method = line.substr(0, sp1);
    req.target = sp2 > sp1 ? line.substr(sp1 + 1, sp2 - sp1 - 1) : "";
    const auto q = req.target.find('?');
    req.path = req.target.substr(0, q);
    req.query = q == std::string::npos ? "" : req.target.substr(q + 1);
    for (std::size_t pos = line_end + 2; pos < head.size();) {
        const auto end = head.find("\r\n", pos);
        if (end == std::string::npos || end == pos) break;
        const std::string h = head.substr(pos, end - pos);
        const auto colon = h.find(':');
        if (colon != std::string::npos) {
            std::string v = h.substr(colon + 1);
            while (!v.empty() && v.front() == ' ') v.erase(v.begin());
            req.headers.emplace_back(h.substr(0, colon), v);
        }
        pos = end + 2;
    }
    Mode mode;
    int status;
    std::string answer;
    std::size_t big;
    {
        // Logging comes before the reply, so a client that has its answer can rely on its request
        // being in the log. The lock ends here because some modes go on writing for long.
        std::lock_guard<std::mutex> lock(m_);
        log_.push_back(req);
        mode = mode_;
        status = status_;
        answer = search_answer_;
        big = big_bytes_;
    }
    const std::string json = "application/json";
    switch (mode) {
        case Mode::serve:
            if (req.path == "/json/stations/search") {
                ssl_write_all(ssl, head_of(200, json, static_cast<long>(answer.size())) + answer);
            } else if (req.path.rfind("/json/url/", 0) == 0) {
                const std::string ok = R"({"ok":true,"message":"retrieved station url"})";
                ssl_write_all(ssl, head_of(200, json, static_cast<long>(ok.size())) + ok);
            } else {
                ssl_write_all(ssl, head_of(404, "text/plain", 9) + "not found");
            }
            break;
        case Mode::status:
            ssl_write_all(ssl, head_of(status, "text/plain", 4) + "fail");
            break;
        case Mode::bad_json:
            // The length matches the 12 bytes sent, so the transfer itself completes and only the
            // parsing of the body can fail.
            ssl_write_all(ssl, head_of(200, json, 12) + "<html></html");
            break;
        case Mode::drop:
            break;
        case Mode::slow:
            // At one byte per 200 ms the announced 100000 bytes would take over five hours, so the
            // client's timeout or stop_ ends this.
            if (ssl_write_all(ssl, head_of(200, json, 100000) + "[")) {
                while (!stop_ && ssl_write_all(ssl, " "))
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            break;
        case Mode::stall:
            for (char c; !stop_;) {
                // Peeking at the raw socket detects the client's close, reported as 0, without
                // consuming data; EAGAIN means it is still connected and waiting.
                const ssize_t n = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            break;
        case Mode::oversize: {
            const std::string chunk(16384, ' ');
            if (ssl_write_all(ssl, head_of(200, json, -1) + "[")) {
                // Whole chunks are sent, so the size is rounded up: 20000 becomes 32768 bytes,
                // plus the two brackets.
                for (std::size_t sent = 0; sent < big && !stop_; sent += chunk.size())
                    if (!ssl_write_all(ssl, chunk)) break;
                ssl_write_all(ssl, "]");
            }
            break;
        }
    }
    finish();
}

}  // namespace vemra::test
