/*
 * Runs a real Icecast server and an ffmpeg feeder as child processes and finds out over HTTP when
 * they are ready. The constructor only writes the configuration; starting launches the server and
 * waits for its first HTTP answer. A feed is then started without waiting, and a separate wait
 * fetches the mount until audio arrives, relaunching the feeder from its saved arguments if it has
 * exited. Those arguments double as the sign that a feed is wanted, so stopping clears them.
 * Titles are set through the server's admin address, while the feed keeps running.
 */
#include "tests/peers/icecast/icecast_fixture.hpp"
#include "tests/support/wait.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

// posix_spawn takes the environment as an argument; passing this one gives the children the test's
// own.
extern char** environ;

namespace vemra::test {
namespace {

using Clock = std::chrono::steady_clock;

// True when an HTTP server answers on the port. A bare connect is not enough: with nothing
// listening, a connect to a port of the ephemeral range can now and then land on itself (TCP
// simultaneous open) and succeed, and would then hear its own request.
bool server_answers(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    // A server that accepts the connection but stays silent for two seconds counts as not
    // answering.
    timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const char ask[] = "HEAD / HTTP/1.0\r\n\r\n";
        char got[5] = {};
        // The size less one leaves out the terminating null. MSG_WAITALL asks for all five bytes,
        // since a shorter piece could not be compared. A socket connected to itself would read
        // back "HEAD " and fail the test.
        if (::send(fd, ask, sizeof ask - 1, MSG_NOSIGNAL) == sizeof ask - 1 &&
            ::recv(fd, got, sizeof got, MSG_WAITALL) == sizeof got)
            ok = std::string(got, sizeof got) == "HTTP/";
    }
    ::close(fd);
    return ok;
}

// Icecast refuses to run as root; it then drops to its own account (or nobody).
std::string owner_block() {
    // Without root there is no account to change to, so the configuration gets no changeowner
    // element.
    if (::geteuid() != 0) return {};
    std::string user = "nobody", group_name = "nogroup";
    if (const passwd* pw = ::getpwnam("icecast2")) {
        user = "icecast2";
        // The group is looked up from the account's primary group id, so its name need not match
        // the user's.
        if (const struct group* g = ::getgrgid(pw->pw_gid)) group_name = g->gr_name;
    }
    return "<changeowner><user>" + user + "</user><group>" + group_name + "</group></changeowner>";
}

// Returning fewer bytes than were delivered makes curl abort the transfer, which is needed because
// a live stream has no end. The count is stored first, so the caller can still see that data came.
size_t discard(char*, size_t size, size_t n, void* user) {
    *static_cast<size_t*>(user) += size * n;
    return 0;  // the first bytes are enough
}

// Returning the full count tells curl to carry on.
size_t collect(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

}  // namespace

// A child that is still running is ended first, so one object never holds two processes. An empty
// argv throws from at().
void ChildProcess::start(const std::vector<std::string>& argv, const std::filesystem::path& log) {
    stop();
    if (::access(argv.at(0).c_str(), X_OK) != 0)
        throw std::runtime_error("peer program missing: " + argv[0]);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // Append mode keeps the output of earlier runs when a feed is started again with the same log.
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Standard error is pointed at descriptor 1, so this has to follow the action that opens the
    // log there.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::vector<char*> args;
    // The pointers borrow the strings in argv, which outlive the spawn call; the null added below
    // ends the list.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        // After a failed spawn the pid is unspecified; left in place, it could make stop() signal
        // an unrelated process.
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    // Asking also reaps: a child that has ended is collected here and its pid forgotten, so a
    // later stop() does not signal a number the system may have reused.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void ChildProcess::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto until = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    // Zero means the child is still running. Any other result ends the wait; after five seconds
    // SIGKILL is sent, and the blocking waitpid then collects the child.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
}

// The port is chosen before the body runs because the configuration text contains it.
IcecastServer::IcecastServer() : port_(free_port()) {
    char tmpl[] = "/tmp/vemra-icecast-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    // The server writes its logs here after giving up root.
    ::chmod(dir_.c_str(), 0777);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    // The burst follows from the feed's 128 kbit/s: 16000 bytes a second makes 40000 bytes last
    // 2.5 s.
    std::ofstream(dir_ / "icecast.xml")
        << "<icecast>\n"
           "  <location>loopback</location><admin>test@localhost</admin>\n"
           "  <limits><clients>50</clients><sources>4</sources><queue-size>524288</queue-size>\n"
           "    <client-timeout>30</client-timeout><header-timeout>15</header-timeout>\n"
           // A burst of 2.5 s: the open is quick, and the rest of the 3 s reserve comes in real
           // time.
           "    <source-timeout>10</source-timeout><burst-size>40000</burst-size></limits>\n"
           "  <authentication><source-password>"
        << SOURCE_PASSWORD
        << "</source-password>\n"
           "    <admin-user>admin</admin-user><admin-password>"
        << ADMIN_PASSWORD
        << "</admin-password></authentication>\n"
           "  <hostname>127.0.0.1</hostname>\n"
           "  <listen-socket><port>"
        << port_
        << "</port><bind-address>127.0.0.1</bind-address></listen-socket>\n"
           "  <fileserve>1</fileserve>\n"
           "  <paths><basedir>/usr/share/icecast2</basedir><logdir>"
        << dir_.string()
        << "</logdir>\n"
           "    <webroot>/usr/share/icecast2/web</webroot>"
           "<adminroot>/usr/share/icecast2/admin</adminroot></paths>\n"
           "  <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog>"
           "<loglevel>3</loglevel></logging>\n"
           "  <security><chroot>0</chroot>"
        << owner_block()
        << "</security>\n"
           "</icecast>\n";
}

IcecastServer::~IcecastServer() {
    // Both processes write into the folder, so they are ended before it is removed. The members'
    // own destructors would stop them only after this body had run.
    feed_.stop();
    server_.stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void IcecastServer::start() {
    server_.start({"/usr/bin/icecast2", "-c", (dir_ / "icecast.xml").string()},
                  dir_ / "server.out");
    const auto until = Clock::now() + std::chrono::seconds(15);
    while (!server_answers(port_)) {
        // A server that exits early is reported at once, without using up the 15 seconds.
        if (Clock::now() > until || !server_.running())
            throw std::runtime_error("icecast2 did not start; see " + dir_.string());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void IcecastServer::stop() {
    feed_.stop();
    // Without this, a later wait_mount would take the stopped feed for one that gave up and start
    // it again.
    feed_args_.clear();
    server_.stop();
}

std::string IcecastServer::url(const std::string& mount) const {
    return "http://127.0.0.1:" + std::to_string(port_) + mount;
}

void IcecastServer::start_feed(const std::string& mount, const std::string& station) {
    // -re makes ffmpeg produce the tone at playing speed; otherwise it would encode as fast as it
    // could. The arguments are kept in a member so that wait_mount can repeat the same command.
    feed_args_ = {"/usr/bin/ffmpeg",
                  "-hide_banner",
                  "-nostdin",
                  "-loglevel",
                  "error",
                  "-re",
                  "-f",
                  "lavfi",
                  "-i",
                  "sine=frequency=440:sample_rate=44100",
                  "-ac",
                  "2",
                  "-c:a",
                  "libmp3lame",
                  "-b:a",
                  "128k",
                  "-content_type",
                  "audio/mpeg",
                  "-ice_name",
                  station,
                  "-f",
                  "mp3",
                  "icecast://source:" + std::string(SOURCE_PASSWORD) +
                      "@127.0.0.1:" + std::to_string(port_) + mount};
    feed_.start(feed_args_, dir_ / "feed.out");
}

void IcecastServer::stop_feed() {
    feed_.stop();
    feed_args_.clear();
}

bool IcecastServer::wait_mount(const std::string& mount, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    const std::string u = url(mount);
    // The deadline is checked only between attempts, and one attempt may take up to five seconds,
    // so the call can return somewhat later than asked.
    while (Clock::now() < until) {
        // ffmpeg gives up at once when its source login fails (a server still starting on a
        // busy machine): the feed is tried again until the mount is up.
        if (!feed_args_.empty() && !feed_.running()) feed_.start(feed_args_, dir_ / "feed.out");
        CURL* c = curl_easy_init();
        size_t got = 0;
        curl_easy_setopt(c, CURLOPT_URL, u.c_str());
        curl_easy_setopt(c, CURLOPT_TIMEOUT, 5L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &got);
        // The result is ignored because discard makes curl report a write error even when audio
        // arrived; the status code and byte count decide.
        curl_easy_perform(c);
        long code = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
        curl_easy_cleanup(c);
        if (code == 200 && got > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

bool IcecastServer::set_title(const std::string& mount, const std::string& song) const {
    CURL* c = curl_easy_init();
    // Escaping keeps reserved characters from splitting the query: the song "A & B" is sent as
    // "A%20%26%20B".
    char* m = curl_easy_escape(c, mount.c_str(), static_cast<int>(mount.size()));
    char* s = curl_easy_escape(c, song.c_str(), static_cast<int>(song.size()));
    const std::string u = "http://127.0.0.1:" + std::to_string(port_) +
                          "/admin/metadata?mount=" + m + "&mode=updinfo&song=" + s;
    curl_free(m);
    curl_free(s);
    std::string reply;
    curl_easy_setopt(c, CURLOPT_URL, u.c_str());
    curl_easy_setopt(c, CURLOPT_USERNAME, "admin");
    curl_easy_setopt(c, CURLOPT_PASSWORD, ADMIN_PASSWORD);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 5L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_cleanup(c);
    // CURLE_OK covers only the transfer, and an HTTP error status would pass it too, so the
    // reply's own return value has to confirm the change.
    return rc == CURLE_OK && reply.find("<return>1</return>") != std::string::npos;
}

}  // namespace vemra::test
