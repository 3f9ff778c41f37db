#pragma once
// A loopback HTTPS peer for the radio directory client: a certificate authority made at test
// time with the openssl program, and a small server that answers the directory's two calls
// with canned JSON, logs every request and can be made to fail in several ways.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vemra::test {

// A fresh CA in its own temporary folder; throws std::runtime_error when openssl fails.
class TestCa {
  public:
    struct Issued {
        std::filesystem::path cert;  // PEM certificate
        std::filesystem::path key;   // PEM private key
    };

    explicit TestCa(const std::string& name = "Vemra Test CA");
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    const std::filesystem::path& ca_file() const { return ca_; }
    // A server certificate for these IPv4 addresses, signed by this CA.
    Issued issue(const std::vector<std::string>& ips);

  private:
    std::filesystem::path dir_, ca_, ca_key_;
    int issued_ = 0;
};

struct HttpsRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;    // without the query
    std::string query;   // without "?"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string header(const std::string& name) const;  // case-insensitive, "" when absent
    // The query's pairs in order, percent-decoded.
    std::vector<std::pair<std::string, std::string>> params() const;
};

class HttpsServer {
  public:
    enum class Mode {
        serve,     // canned answers: search JSON, {"ok":true} for /json/url/...
        status,    // the error status given to set_mode
        bad_json,  // 200 with a body that is no JSON
        drop,      // close the connection after reading the request
        slow,      // 200, then one body byte every 200 ms (never finishes in a test)
        stall,     // read the request, then send nothing until the client gives up
        oversize,  // 200 and a body of `big_bytes`, without Content-Length
    };

    // Listens on `ip` (a 127.x address) at a free port; throws when it cannot.
    HttpsServer(std::string ip, const TestCa::Issued& cert);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string host() const { return ip_ + ":" + std::to_string(port_); }

    // Behaviour (any thread).
    void set_mode(Mode mode, int status = 503);
    void set_search_answer(std::string json);
    void set_big_bytes(std::size_t n);

    std::vector<HttpsRequest> requests() const;
    // Requests whose path begins with `prefix`.
    std::size_t count(const std::string& prefix) const;
    void clear();

  private:
    void accept_loop();
    void serve(int fd);

    std::string ip_;
    std::uint16_t port_ = 0;
    int listen_fd_ = -1;
    void* ctx_ = nullptr;  // SSL_CTX
    std::atomic<bool> stop_{false};
    mutable std::mutex m_;
    Mode mode_ = Mode::serve;
    int status_ = 503;
    std::string search_answer_ = "[]";
    std::size_t big_bytes_ = 1u << 20;
    std::vector<HttpsRequest> log_;
    std::vector<std::thread> conns_;
    std::thread acceptor_;
};

}  // namespace vemra::test
