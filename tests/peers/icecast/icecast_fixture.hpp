#pragma once
// A real Icecast2 server on 127.0.0.1 with its own configuration in a temporary folder, and
// an ffmpeg CLI feeder that sends it a generated tone. Both are started and ended by the test.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vemra::test {

// A child process; ended (SIGTERM, then SIGKILL) and reaped when stopped or destroyed.
class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Throws when the program cannot be started; output goes to `log`.
    void start(const std::vector<std::string>& argv, const std::filesystem::path& log);
    void stop();
    bool running();

  private:
    pid_t pid_ = -1;
};

class IcecastServer {
  public:
    static constexpr const char* SOURCE_PASSWORD = "src-pw-test";
    static constexpr const char* ADMIN_PASSWORD = "adm-pw-test";

    IcecastServer();  // picks a free port and writes the configuration; does not start
    ~IcecastServer();
    IcecastServer(const IcecastServer&) = delete;
    IcecastServer& operator=(const IcecastServer&) = delete;

    // Starts /usr/bin/icecast2 and waits until it answers HTTP; throws otherwise.
    void start();
    void stop();
    int port() const { return port_; }
    std::string url(const std::string& mount) const;

    // Feeds `mount` with an MP3 tone from the ffmpeg CLI, announcing `station` as its name.
    void start_feed(const std::string& mount, const std::string& station);
    void stop_feed();
    // Waits until the mount answers listeners, starting the feed again when it gave up;
    // false after `seconds`.
    bool wait_mount(const std::string& mount, double seconds);
    // Sets the song title through the admin interface; true when Icecast took it.
    bool set_title(const std::string& mount, const std::string& song) const;

    const std::filesystem::path& dir() const { return dir_; }

  private:
    std::filesystem::path dir_;
    int port_ = 0;
    ChildProcess server_;
    ChildProcess feed_;
    std::vector<std::string> feed_args_;  // empty while no feed is wanted
};

}  // namespace vemra::test
