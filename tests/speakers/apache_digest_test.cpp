// Our digest client against a real Apache httpd with mod_auth_digest, started by the test
// on its own loopback address: the login check and a request written on our own socket.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "speakers/channel.hpp"
#include "speakers/http_session.hpp"
#include "speakers/login_check.hpp"
#include "speakers/tcp.hpp"
#include "tests/support/temp_env.hpp"

namespace vemra::speakers {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* kApache = "/usr/sbin/apache2";
const std::string kRealm = "DS-QAZ1110G1-B";

std::string md5_hex(const std::string& text) {
    unsigned char md[16];
    size_t len = 0;
    EVP_Q_digest(nullptr, "MD5", nullptr, text.data(), text.size(), md, &len);
    std::ostringstream out;
    for (size_t i = 0; i < len; ++i) out << std::hex << (md[i] >> 4) << (md[i] & 15);
    return out.str();
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One private httpd: its own ServerRoot, logs and user file in a temporary folder.
class Apache {
  public:
    // `extra` is appended to the configuration.
    explicit Apache(std::string addr, const std::string& extra = {}) : addr_(std::move(addr)) {
        root_ = fs::temp_directory_path() /
                ("vemra-apache-" + std::to_string(::getpid()) + "-" + addr_);
        fs::remove_all(root_);
        fs::create_directories(root_ / "htdocs/ISAPI/System");
        std::string conf = read_all(VEMRA_APACHE_TEMPLATE);
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"@ROOT@", root_}, {"@ADDR@", addr_}})
            for (size_t at; (at = conf.find(key)) != std::string::npos;)
                conf.replace(at, key.size(), value);
        std::ofstream(root_ / "httpd.conf") << conf << extra;
        set_device_info(
            "<?xml version=\"1.0\"?><DeviceInfo><model>DS-QAZ1110G1-B</model>"
            "</DeviceInfo>");
        // the htdigest line: user:realm:MD5(user:realm:password)
        std::ofstream(root_ / "digest.users")
            << "admin:" << kRealm << ":" << md5_hex("admin:" + kRealm + ":Пароль 1") << "\n";
        // the workers run as nobody
        for (const auto& p : fs::recursive_directory_iterator(root_))
            ::chmod(p.path().c_str(), p.is_directory() ? 0755 : 0644);
        ::chmod(root_.c_str(), 0755);
    }

    ~Apache() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        fs::remove_all(root_);
    }

    // Starts httpd and waits until it takes connections; false with the reason otherwise.
    ::testing::AssertionResult start() {
        if (::access(kApache, X_OK) != 0)
            return ::testing::AssertionFailure() << kApache << " missing (apt-get install apache2)";
        const std::string conf = (root_ / "httpd.conf").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl(kApache, kApache, "-f", conf.c_str(), "-DFOREGROUND", nullptr);
            ::_exit(127);
        }
        const auto end = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < end) {
            try {
                connect_tcp(addr_, 80, 500ms);
                return ::testing::AssertionSuccess();
            } catch (const NetError&) {
                std::this_thread::sleep_for(50ms);
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return ::testing::AssertionFailure()
                       << "apache2 ended: " << read_all(root_ / "error.log");
            }
        }
        return ::testing::AssertionFailure() << "apache2 did not listen on " << addr_;
    }

    void set_device_info(const std::string& xml) {
        std::ofstream(root_ / "htdocs/ISAPI/System/deviceInfo") << xml;
        ::chmod((root_ / "htdocs/ISAPI/System/deviceInfo").c_str(), 0644);
    }
    void remove_device_info() { fs::remove(root_ / "htdocs/ISAPI/System/deviceInfo"); }

    // Access log lines "user|request line|status"; the log is written when a request ends.
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(read_all(root_ / "access.log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    const std::string& addr() const { return addr_; }
    std::string error_log() const { return read_all(root_ / "error.log"); }

  private:
    std::string addr_;
    fs::path root_;
    pid_t pid_ = -1;
};

// Writes `head` on a connection of our own and reads the status line of the answer.
std::string raw_status(const std::string& ip, const std::string& head) {
    Socket s = connect_tcp(ip, 80, 4s);
    set_io_timeout(s.fd(), 4s);
    send_all(s.fd(), head.data(), head.size());
    char buf[512];
    const ssize_t n = ::recv(s.fd(), buf, sizeof buf, 0);
    if (n <= 0) return {};
    std::string text(buf, static_cast<size_t>(n));
    return text.substr(0, text.find("\r\n"));
}

TEST(ApacheDigest, LoginCheckWithRightAndWrongPasswordAndAMissingPage) {
    Apache apache("127.0.4.120");
    ASSERT_TRUE(apache.start());
    EXPECT_EQ(check_login(apache.addr(), "admin", "Пароль 1"),
              std::make_pair(true, std::string("OK DS-QAZ1110G1-B")));
    EXPECT_EQ(check_login(apache.addr(), "admin", "Пароль 2"),
              std::make_pair(false, std::string("неверный логин/пароль (или вход заблокирован)")));
    EXPECT_EQ(check_login(apache.addr(), "nobody", "Пароль 1").first, false);
    apache.set_device_info("<DeviceInfo><deviceName>x</deviceName></DeviceInfo>");
    EXPECT_EQ(check_login(apache.addr(), "admin", "Пароль 1"),
              std::make_pair(true, std::string("OK ")));
    apache.remove_device_info();
    EXPECT_EQ(check_login(apache.addr(), "admin", "Пароль 1"),
              std::make_pair(false, std::string("ошибка 404")));
}

TEST(ApacheDigest, KeptChallengeAuthorisesFollowingRequestsAndOurOwnSocket) {
    Apache apache("127.0.4.121");
    ASSERT_TRUE(apache.start());
    HttpSession session(apache.addr(), "admin", "Пароль 1");
    EXPECT_EQ(session.request("GET", "/ISAPI/System/deviceInfo").status, 200);
    // the next request goes out authorised at once with the kept challenge (nc 2)
    EXPECT_EQ(session.request("GET", "/ISAPI/System/deviceInfo").status, 200);

    const std::string path = upload_path(std::string("abc-1"));
    const std::string head = upload_head(path, apache.addr(), session.authorization("PUT", path));
    const std::string status = raw_status(apache.addr(), head);
    ASSERT_EQ(status.rfind("HTTP/1.1 ", 0), 0u) << status;
    EXPECT_EQ(status.find(" 401 "), std::string::npos) << status;

    // a spoiled value is refused, so the check above is a real one
    std::string spoiled = session.authorization("PUT", path);
    const auto at = spoiled.find("response=\"") + 10;
    spoiled[at] = spoiled[at] == '0' ? '1' : '0';
    EXPECT_NE(raw_status(apache.addr(), upload_head(path, apache.addr(), spoiled)).find(" 401 "),
              std::string::npos);

    std::this_thread::sleep_for(300ms);
    const auto lines = apache.log_lines();
    const std::string want = "admin|PUT " + path + " HTTP/1.1|";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.rfind(want, 0) == 0;
    })) << "no authenticated upload request in the access log";
    // 401 only for the first GET and for the spoiled value: the second GET and the upload
    // were authorised from the kept challenge without a new round trip
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.ends_with("|401"); }),
              2);
}

// Apache marks a nonce older than its lifetime stale: the kept challenge's next request is
// answered once with the new nonce instead of failing as a wrong password.
TEST(ApacheDigest, ExpiredNonceIsAnsweredOnceWithTheNewOne) {
    Apache apache("127.0.4.122",
                  "LogLevel warn auth_digest:info\n"
                  "<Location \"/\">\n    AuthDigestNonceLifetime 1\n</Location>\n");
    ASSERT_TRUE(apache.start());
    HttpSession session(apache.addr(), "admin", "Пароль 1");
    EXPECT_EQ(session.request("GET", "/ISAPI/System/deviceInfo").status, 200);
    std::this_thread::sleep_for(2500ms);
    const HttpResponse r = session.request("GET", "/ISAPI/System/deviceInfo");
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("<model>DS-QAZ1110G1-B</model>"), std::string::npos);
    // the new nonce serves the following request at once
    EXPECT_EQ(session.request("GET", "/ISAPI/System/deviceInfo").status, 200);

    std::this_thread::sleep_for(300ms);
    const auto lines = apache.log_lines();
    const std::vector<std::string> statuses = [&] {
        std::vector<std::string> out;
        for (const auto& l : lines) out.push_back(l.substr(l.rfind('|') + 1));
        return out;
    }();
    // first challenge, 200, stale, 200 with the new nonce, 200
    EXPECT_EQ(statuses, (std::vector<std::string>{"401", "200", "401", "200", "200"}));
    EXPECT_NE(apache.error_log().find("nonce expired"), std::string::npos) << apache.error_log();
}

}  // namespace
}  // namespace vemra::speakers
