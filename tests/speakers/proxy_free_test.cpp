// The speaker link never goes through a proxy, whatever proxy the environment names: the
// speakers are on the local network, and their passwords must not pass a third machine.
#include <gtest/gtest.h>

#include <optional>

#include "speakers/login_check.hpp"
#include "tests/peers/connect_proxy.hpp"
#include "tests/peers/fake_speaker.hpp"
#include "tests/support/temp_env.hpp"

namespace {

TEST(SpeakerLink, ProxyVariablesAreIgnored) {
    vemra::test::ConnectProxy proxy;
    vemra::test::FakeSpeaker fake("127.0.9.41");
    fake.start();
    vemra::test::TempEnv env;
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        env.set(name, proxy.url());
    env.set("no_proxy", std::nullopt);
    env.set("NO_PROXY", std::nullopt);

    const auto [ok, text] = vemra::speakers::check_login(fake.ip(), "admin", "secret");
    EXPECT_TRUE(ok) << text;
    EXPECT_EQ(text, "OK DS-QAZ1110G1-B");
    EXPECT_EQ(fake.request_lines().size(), 1u);
    EXPECT_EQ(proxy.connections(), 0);
}

}  // namespace
