// HTTPS stations are checked against the system's certificate authorities: a server with a
// certificate nobody vouches for gets no playlist fetched and no stream played.
#include <curl/curl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/stream_source.hpp"
#include "tests/peers/icecast/icecast_fixture.hpp"
#include "tests/support/temp_env.hpp"
#include "tests/support/wait.hpp"

namespace {

using vemra::test::free_port;
using vemra::test::wait_until;

using vemra::engine::StreamSource;
using Clock = std::chrono::steady_clock;

// Zero means that the shell ran and the whole && chain succeeded; other values are a raw wait
// status, not a plain exit code.
int run(const std::string& cmd) {
    return std::system(cmd.c_str());
}

// libcurl takes a return value other than the full byte count as a write error and aborts the
// transfer. Without a callback it would print the body to stdout.
size_t ignore_body(char*, size_t size, size_t n, void*) {
    return size * n;
}

// A GET that trusts only `ca_file`; true on a complete answer.
bool fetch_trusting(const std::string& url, const std::string& ca_file) {
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // This replaces the default authority file for this handle only. Peer and host checks stay on,
    // as they are by default, so success shows that the certificate itself is valid for 127.0.0.1.
    curl_easy_setopt(c, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 5L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ignore_body);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_cleanup(c);
    return rc == CURLE_OK;
}

TEST(StreamTls, SelfSignedServerIsRefusedForPlaylistAndStream) {
    char tmpl[] = "/tmp/vemra-tls-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    const std::string d = dir.string();
    ASSERT_EQ(run("cd " + d +
                  " && /usr/bin/openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem "
                  "-out cert.pem -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                  ">/dev/null 2>&1"),
              0);
    ASSERT_EQ(run("cd " + d +
                  " && /usr/bin/ffmpeg -nostdin -loglevel error -f lavfi -i "
                  "sine=frequency=1000:sample_rate=44100:duration=20 -c:a libmp3lame -b:a 128k "
                  "-f mp3 tone.mp3"),
              0);
    const int port = free_port();
    const std::string base = "https://127.0.0.1:" + std::to_string(port);
    vemra::test::write_file(dir / "list.pls", "[playlist]\nFile1=" + base + "/tone.mp3\n");

    vemra::test::ChildProcess server;
    ::chdir(d.c_str());  // -WWW serves files from the working folder
    server.start({"/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
                  "-cert", "cert.pem", "-key", "key.pem", "-WWW", "-quiet"},
                 dir / "server.out");
    ::chdir("/");
    // The server works for a client that trusts this certificate.
    ASSERT_TRUE(
        wait_until([&] { return fetch_trusting(base + "/list.pls", d + "/cert.pem"); }, 15));

    StreamSource stream(base + "/tone.mp3");
    StreamSource list(base + "/list.pls");
    const auto t0 = Clock::now();
    ASSERT_TRUE(wait_until([&] { return !stream.error().empty() && !list.error().empty(); }, 30));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 9.0)
        << "refused at the handshake, not after a time-out";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (const StreamSource* s : {&stream, &list}) {
        SCOPED_TRACE(s->url());
        // The operator reads why, in the program's language: FFmpeg itself says only
        // "Input/output error", libcurl says it in English.
        EXPECT_EQ(s->error(), "сертификат станции не принят");
        EXPECT_EQ(s->codec(), "") << "never got as far as the decoder";
        EXPECT_EQ(s->buffered(), 0u);
        EXPECT_EQ(s->state(), "нет связи, повтор...");
    }
    stream.close();
    list.close();
    EXPECT_TRUE(
        wait_until([&] { return !stream.connection_running() && !list.connection_running(); }, 15));
    server.stop();
    std::filesystem::remove_all(dir);
}

}  // namespace
