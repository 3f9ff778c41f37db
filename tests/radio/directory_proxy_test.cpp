// The directory goes through the proxy of the environment, as libcurl reads it
// (https_proxy, all_proxy, no_proxy), in front of a loopback HTTPS mirror.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "radio/directory.hpp"
#include "tests/peers/connect_proxy.hpp"
#include "tests/peers/https_fixture.hpp"
#include "tests/support/temp_env.hpp"

using namespace vemra::radio;
using vemra::test::ConnectProxy;
using vemra::test::HttpsServer;
using vemra::test::TempEnv;
using vemra::test::TestCa;

namespace {

// Both spellings are listed because a proxy or an exemption inherited from the machine that runs
// the tests would otherwise decide the route.
const char* const kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                       "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

const std::string kAnswer =
    R"([{"stationuuid":"u-1","name":"Jazz","url_resolved":"https://dir.test/jazz"}])";

// Two counters show the route of a search: the mirror's request count tells that the mirror
// answered, and the growth of the proxy's tunnel list tells whether the request passed through the
// proxy on its way.
TEST(DirectoryProxy, TheEnvironmentsProxyCarriesTheDirectoryRequests) {
    TestCa ca;
    HttpsServer mirror("127.0.9.31", ca.issue({"127.0.9.31"}));
    mirror.set_search_answer(kAnswer);
    ConnectProxy proxy;
    DirectoryConfig cfg;
    cfg.hosts = {mirror.host()};
    cfg.ca_file = ca.ca_file().string();

    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::string>> vars;
        bool tunnelled;
    };
    const Case cases[] = {
        {"no proxy set", {}, false},
        {"https_proxy", {{"https_proxy", proxy.url()}}, true},
        {"HTTPS_PROXY", {{"HTTPS_PROXY", proxy.url()}}, true},
        {"all_proxy", {{"all_proxy", proxy.url()}}, true},
        {"no_proxy names the mirror",
         {{"https_proxy", proxy.url()}, {"no_proxy", "127.0.9.31"}},
         false},
        {"NO_PROXY for everything", {{"https_proxy", proxy.url()}, {"NO_PROXY", "*"}}, false},
        {"only a proxy for plain http", {{"http_proxy", proxy.url()}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempEnv env;
        // Clearing has to come before the case's own values are set, or it would wipe them out
        // again.
        for (const char* name : kProxyVariables) env.set(name, std::nullopt);
        for (const auto& [name, value] : c.vars) env.set(name, value);
        // One proxy serves all the cases, so its tunnel list is compared with its length before
        // the search. The all_proxy case, for example, starts at 2 and must end at 3.
        const auto tunnels_before = proxy.tunnels().size();
        mirror.clear();

        const StationList got = Directory(cfg).search("jazz", "RU");
        // The assertion returns from the test on an empty list, before got[0] is read.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0]["url"], "https://dir.test/jazz");
        EXPECT_EQ(mirror.count("/json/stations/search"), 1u);
        const auto tunnels = proxy.tunnels();
        ASSERT_EQ(tunnels.size() - tunnels_before, c.tunnelled ? 1u : 0u);
        if (c.tunnelled) {
            EXPECT_EQ(tunnels.back(), mirror.host());
        }
        EXPECT_TRUE(proxy.refused().empty());
    }
}

TEST(DirectoryProxy, AProxyThatIsNotThereIsNotGoneAround) {
    TestCa ca;
    HttpsServer mirror("127.0.9.32", ca.issue({"127.0.9.32"}));
    mirror.set_search_answer(kAnswer);
    int dead_port = 0;
    {
        // The inner block destroys the proxy and keeps its port number, which gives an address
        // where a listener has just gone away.
        ConnectProxy gone;
        dead_port = gone.port();
    }
    TempEnv env;
    for (const char* name : kProxyVariables) env.set(name, std::nullopt);
    env.set("https_proxy", "http://127.0.0.1:" + std::to_string(dead_port));
    DirectoryConfig cfg;
    cfg.hosts = {mirror.host()};
    cfg.ca_file = ca.ca_file().string();
    try {
        Directory(cfg).search("jazz", "RU");
        // Reached when search() returns instead of throwing, which would mean that the request
        // took another route.
        ADD_FAILURE() << "the mirror was reached without the proxy";
    } catch (const DirectoryError& e) {
        // Searching backwards from position 0 can match at the very start alone, so this is a
        // prefix test; the detail after the bracket may vary.
        EXPECT_EQ(std::string(e.what()).rfind("каталог радио недоступен (", 0), 0u) << e.what();
    }
    // The exception by itself would not rule out a direct attempt, so the mirror must have seen no
    // request at all.
    EXPECT_EQ(mirror.requests().size(), 0u);
}

}  // namespace
