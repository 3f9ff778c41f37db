// The directory client against loopback HTTPS mirrors that trust only a CA made for this run.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "radio/builtin.hpp"
#include "radio/directory.hpp"
#include "tests/peers/https_fixture.hpp"

using namespace vemra::radio;
using vemra::test::HttpsServer;
using vemra::test::TestCa;
using Mode = HttpsServer::Mode;
using namespace std::chrono_literals;

namespace {

// Four stations, each for one rule of the client. u-1 is plain but has spaces around its name; u-2
// repeats the address of the first built-in station; u-3 has a file: address and is never listed;
// u-4 has an empty url_resolved, so its url is taken. A search without built-in stations therefore
// lists 3 (u-1, u-2, u-4), and one that lists that built-in station drops u-2 as well.
const std::string ANSWER = R"([
  {"stationuuid":"u-1","name":" Jazz ","url_resolved":"https://dir.test/jazz","tags":"jazz",
   "codec":"AAC","bitrate":96,"countrycode":"KG"},
  {"stationuuid":"u-2","name":"copy of a built-in","url_resolved":")" +
                           std::string(KG_BUILTIN[0].url) + R"("},
  {"stationuuid":"u-3","name":"local file","url_resolved":"file:///etc/passwd"},
  {"stationuuid":"u-4","name":"Bad \u00ff","url_resolved":"","url":"http://dir.test/b"}
])";

// The two authorities live for the whole suite, so openssl makes them once. The mirrors belong to
// the fixture object, which googletest builds anew for each test, so logs and modes don't carry
// over from one test to the next.
class DirectoryHttps : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ca_ = new TestCa();
        other_ca_ = new TestCa("Somebody Else");
    }
    static void TearDownTestSuite() {
        delete ca_;
        delete other_ca_;
    }

    // n mirrors on 127.0.8.1.. with certificates of our CA
    void make_mirrors(int n) {
        std::vector<std::string> ips;
        for (int i = 1; i <= n; ++i) ips.push_back("127.0.8." + std::to_string(i));
        // One certificate names all n addresses, so the mirrors share it and each still passes the
        // client's address check.
        const auto cert = ca_->issue(ips);
        for (const auto& ip : ips) {
            mirrors_.push_back(std::make_unique<HttpsServer>(ip, cert));
            mirrors_.back()->set_search_answer(ANSWER);
        }
    }

    // the client over all mirrors, tried in list order
    DirectoryConfig config(bool in_order = true) const {
        DirectoryConfig cfg;
        // host() includes the port, which the system picks, so the list can only be built once the
        // mirrors are running.
        for (const auto& m : mirrors_) cfg.hosts.push_back(m->host());
        cfg.ca_file = ca_->ca_file().string();
        // With in_order false the client keeps its own order, which is random. Tests that expect a
        // certain mirror to be asked first need the identity order: for n = 3 it gives 0, 1, 2.
        if (in_order)
            cfg.order = [](std::size_t n) {
                std::vector<std::size_t> idx;
                for (std::size_t i = 0; i < n; ++i) idx.push_back(i);
                return idx;
            };
        return cfg;
    }

    std::size_t total_requests() const {
        std::size_t n = 0;
        for (const auto& m : mirrors_) n += m->requests().size();
        return n;
    }

    static TestCa* ca_;
    static TestCa* other_ca_;
    std::vector<std::unique_ptr<HttpsServer>> mirrors_;
};

TestCa* DirectoryHttps::ca_ = nullptr;
TestCa* DirectoryHttps::other_ca_ = nullptr;

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST_F(DirectoryHttps, SearchSendsItsParametersInOrderEncodedWithTheUserAgent) {
    make_mirrors(1);
    Directory dir(config());
    // The arguments hold a space, "&", "=", "/", "+" and Cyrillic letters. Sent raw, "&" and "="
    // would split the name into further parameters, and the decoded pairs below would not match.
    dir.search("Радио & jazz=1", "RU", "rock/pop+");
    ASSERT_EQ(mirrors_[0]->requests().size(), 1u);
    const auto req = mirrors_[0]->requests()[0];
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.path, "/json/stations/search");
    EXPECT_EQ(req.header("User-Agent"), "VemraTesk/0.2");
    EXPECT_EQ(req.params(), (Pairs{{"hidebroken", "true"},
                                   {"order", "clickcount"},
                                   {"reverse", "true"},
                                   {"limit", "150"},
                                   {"name", "Радио & jazz=1"},
                                   {"countrycode", "RU"},
                                   {"tag", "rock/pop+"}}));
    // params() decodes, so it can't show how the text travelled; the raw query is searched to
    // prove that spaces and slashes were encoded.
    EXPECT_EQ(req.query.find(' '), std::string::npos);
    EXPECT_EQ(req.query.find('/'), std::string::npos);

    mirrors_[0]->clear();
    // Empty filters are left out instead of being sent as empty values, so just the four fixed
    // parameters remain, with the caller's limit in place of 150.
    dir.search("", "", "", 7);
    ASSERT_EQ(mirrors_[0]->requests().size(), 1u);
    EXPECT_EQ(
        mirrors_[0]->requests()[0].params(),
        (Pairs{
            {"hidebroken", "true"}, {"order", "clickcount"}, {"reverse", "true"}, {"limit", "7"}}));

    // "kg" is not the built-in country: no built-in station, the code goes out unchanged
    mirrors_[0]->clear();
    const auto lower_kg = dir.search("", "kg", "поп");
    // The empty name is omitted, so the country follows the four fixed parameters at index 4 and
    // the tag at index 5.
    EXPECT_EQ(mirrors_[0]->requests()[0].params().at(4),
              (std::pair<std::string, std::string>("countrycode", "kg")));
    EXPECT_EQ(mirrors_[0]->requests()[0].params().at(5),
              (std::pair<std::string, std::string>("tag", "поп")));
    // u-2 stays here: no built-in station is listed that it could repeat.
    EXPECT_EQ(lower_kg.size(), 3u);
}

TEST_F(DirectoryHttps, KgSearchPutsTheBuiltInStationsFirstAndKeepsOnlySafeNewAddresses) {
    make_mirrors(1);
    Directory dir(config());
    const StationList got = dir.search("", "KG", "поп");
    // 11 built-in stations plus u-1 and u-4; u-2 is a duplicate and u-3 has a refused address.
    ASSERT_EQ(got.size(), 13u);
    for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(got[i]["name"], std::string(KG_BUILTIN[i].name));
    // Comparing the dumped text fixes the order of the keys as well as their values, and shows the
    // name trimmed from " Jazz " to "Jazz".
    EXPECT_EQ(got[11].dump(), R"({"name":"Jazz","url":"https://dir.test/jazz","tags":"jazz",)"
                              R"("codec":"AAC","bitrate":96,"country":"KG","uuid":"u-1"})");
    EXPECT_EQ(got[12]["url"], "http://dir.test/b");
    EXPECT_EQ(got[12]["name"], "Bad \u00ff");
}

// A directory that ignores the limit it was sent is held to it: the first `limit` of its
// stations are listed, after the built-in ones.
TEST_F(DirectoryHttps, ADirectoryThatSendsMoreThanAskedIsCutToTheLimit) {
    make_mirrors(1);
    nlohmann::json many = nlohmann::json::array();
    for (int i = 0; i < 400; ++i)
        many.push_back(
            {{"name", "S" + std::to_string(i)}, {"url", "http://dir.test/" + std::to_string(i)}});
    mirrors_[0]->set_search_answer(many.dump());
    Directory dir(config());
    // The limit counts the directory's stations alone. For KG with limit 150 the list has 11 + 150
    // = 161 entries: index 11 is S0 and the last one is S149. With limit 1000 all 400 stations
    // come through.
    const struct {
        const char* country;
        int limit;
        std::size_t builtin, listed;
    } cases[] = {{"RU", 150, 0, 150}, {"KG", 150, 11, 150}, {"", 20, 0, 20}, {"", 1000, 0, 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.country) + " limit " + std::to_string(c.limit));
        const StationList got = dir.search("", c.country, "", c.limit);
        ASSERT_EQ(got.size(), c.builtin + c.listed);
        EXPECT_EQ(got[c.builtin]["name"], "S0");
        EXPECT_EQ(got.back()["name"], "S" + std::to_string(c.listed - 1));
    }
}

TEST_F(DirectoryHttps, InvalidUtf8InAnAnswerIsRepaired) {
    make_mirrors(1);
    mirrors_[0]->set_search_answer(
        "[{\"name\":\"Bad \xff\xfe name\",\"url\":\"http://dir.test/x\"}]");
    Directory dir(config());
    const StationList got = dir.search("x");
    ASSERT_EQ(got.size(), 1u);
    // Each of the two bad bytes becomes its own replacement character U+FFFD (EF BF BD), and the
    // text around them is kept.
    EXPECT_EQ(got[0]["name"], "Bad \xef\xbf\xbd\xef\xbf\xbd name");
    // dump() of the JSON library throws on invalid UTF-8 by default, so this shows that the
    // repaired station can be written out again.
    EXPECT_NO_THROW((void)got[0].dump());
}

TEST_F(DirectoryHttps, AFailedMirrorIsSkippedForTheNextOne) {
    struct Case {
        const char* what;
        Mode mode;
        int status;
    };
    const std::vector<Case> cases = {{"status 503", Mode::status, 503},
                                     {"status 404", Mode::status, 404},
                                     {"not JSON", Mode::bad_json, 0},
                                     {"hangs up", Mode::drop, 0}};
    make_mirrors(3);
    Directory dir(config());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same mirrors serve every case, so the logs are emptied first; otherwise the counts
        // of 1 below would add up from case to case.
        for (auto& m : mirrors_) m->clear();
        mirrors_[0]->set_mode(c.mode, c.status);
        const StationList got = dir.search("jazz", "RU");
        EXPECT_EQ(got.size(), 3u);
        // Exactly one request: a failed mirror is left at once, not asked again.
        EXPECT_EQ(mirrors_[0]->count("/json/stations/search"), 1u);
        EXPECT_EQ(mirrors_[1]->count("/json/stations/search"), 1u);
        EXPECT_EQ(mirrors_[2]->requests().size(), 0u);  // the first good answer ends the call
    }
}

TEST_F(DirectoryHttps, AnAnswerNestedDeeperThanAnyStationIsAFailedMirror) {
    // 100 000 levels (200 KB): refused before it is parsed, like an answer that is no JSON.
    make_mirrors(2);
    mirrors_[0]->set_search_answer(std::string(100000, '[') + std::string(100000, ']'));
    Directory dir(config());
    EXPECT_EQ(dir.search("jazz", "RU").size(), 3u);
    EXPECT_EQ(mirrors_[1]->count("/json/stations/search"), 1u);

    DirectoryConfig only_deep = config();
    // With the second mirror in the list its good answer would hide the failure. Alone, the deep
    // answer becomes the error whose text is checked.
    only_deep.hosts = {mirrors_[0]->host()};
    try {
        Directory(only_deep).search("jazz", "RU");
        ADD_FAILURE() << "no error";
    } catch (const DirectoryError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "каталог радио недоступен (ответ каталога вложен слишком "
                  "глубоко)");
    }
}

TEST_F(DirectoryHttps, CertificatesAreVerified) {
    make_mirrors(1);
    // 127.0.8.2: a certificate of a CA the client does not trust; 127.0.8.3: one of our CA,
    // but made out for another address
    mirrors_.push_back(std::make_unique<HttpsServer>("127.0.8.2", other_ca_->issue({"127.0.8.2"})));
    // These two are added after make_mirrors(1), so they stand at indexes 1 and 2, the values the
    // loop runs over; index 0 stays the good mirror.
    mirrors_.push_back(std::make_unique<HttpsServer>("127.0.8.3", ca_->issue({"127.0.8.99"})));
    for (std::size_t bad : {1u, 2u}) {
        SCOPED_TRACE(bad);
        DirectoryConfig cfg = config();
        cfg.hosts = {mirrors_[bad]->host()};
        try {
            Directory(cfg).search("", "RU");
            ADD_FAILURE() << "an untrusted mirror was accepted";
        } catch (const DirectoryError& e) {
            // A prefix test: rfind from position 0 yields 0 only if the text starts that way. The
            // reason in the brackets is left open and printed on failure.
            EXPECT_EQ(std::string(e.what()).rfind("каталог радио недоступен (", 0), 0u) << e.what();
        }
        EXPECT_EQ(mirrors_[bad]->requests().size(), 0u);  // nothing was sent over that link
        // behind the untrusted one, the good mirror answers
        cfg.hosts = {mirrors_[bad]->host(), mirrors_[0]->host()};
        EXPECT_EQ(Directory(cfg).search("", "RU").size(), 3u);
    }
    // without the test CA the system store is used, which does not know our CA
    DirectoryConfig plain = config();
    plain.ca_file.clear();
    EXPECT_THROW(Directory(plain).search("", "RU"), DirectoryError);
    // One request from each of the two loop passes, where the good mirror stood second. The client
    // without the test CA had this mirror in its list too, yet added none.
    EXPECT_EQ(mirrors_[0]->count("/json"), 2u);
}

TEST_F(DirectoryHttps, EveryMirrorFailingIsAConnectionErrorUnlessBuiltInStationsAreListed) {
    make_mirrors(5);
    for (auto& m : mirrors_) m->set_mode(Mode::status, 500);
    // The random order doesn't matter here: all five mirrors fail with the same status, so the
    // message is the same whichever comes last.
    Directory dir(config(false));
    try {
        dir.search("", "RU");
        ADD_FAILURE() << "no error";
    } catch (const DirectoryError& e) {
        EXPECT_EQ(std::string(e.what()), "каталог радио недоступен (HTTP 500)");
    }
    for (const auto& m : mirrors_) EXPECT_EQ(m->requests().size(), 1u);  // each once, no retry

    const StationList kg = dir.search("", "KG");
    ASSERT_EQ(kg.size(), 11u);
    EXPECT_EQ(kg[0]["name"], "Европа Плюс Кыргызстан");
    // The name filter applies to the built-in stations too. One match is enough to return a list
    // despite the dead mirrors; with no match, as in the next line, the connection error comes
    // through.
    EXPECT_EQ(dir.search("фолк", "KG").size(), 1u);
    EXPECT_THROW(dir.search("нет такой", "KG"), DirectoryError);
}

TEST_F(DirectoryHttps, MirrorsAreTriedInANewRandomOrderForEachCall) {
    make_mirrors(5);
    Directory dir(config(false));
    for (int i = 0; i < 30; ++i) dir.search("jazz");
    int used = 0;
    for (const auto& m : mirrors_) used += m->requests().empty() ? 0 : 1;
    // Every mirror answers well, so each call ends after one request and 30 calls make 30
    // requests.
    EXPECT_EQ(total_requests(), 30u);
    EXPECT_GE(used, 2);  // 30 calls on one mirror by chance: 5 * 0.2^30
}

TEST_F(DirectoryHttps, OversizeAndEndlessAnswersAreCut) {
    make_mirrors(1);
    DirectoryConfig cfg = config();
    // 64 KiB against a 4 MiB body that comes without Content-Length, so the client can't refuse it
    // by a header and has to count what it receives.
    cfg.max_body = 64 * 1024;
    cfg.total_timeout = 1500ms;
    Directory dir(cfg);
    mirrors_[0]->set_mode(Mode::oversize);
    mirrors_[0]->set_big_bytes(4u << 20);
    try {
        dir.search("jazz");
        ADD_FAILURE() << "a 4 MiB answer was taken";
    } catch (const DirectoryError& e) {
        EXPECT_EQ(std::string(e.what()), "каталог радио недоступен (ответ слишком велик)");
    }
    // At one byte per 200 ms about 7 bytes arrive within the 1.5 s total limit, far below
    // max_body, so the size limit can't be what ends this call.
    mirrors_[0]->set_mode(Mode::slow);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(dir.search("jazz"), DirectoryError);
    // the answer would take hours; the total limit ends it
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
}

TEST_F(DirectoryHttps, AMirrorThatSendsNothingIsGivenUpAfterTheWaitLimit) {
    make_mirrors(2);
    DirectoryConfig cfg = config();
    // The two limits lie far apart on purpose. If the total limit of 120 s had to end the stalled
    // call, the 60 s bound below would fail, so passing shows that the 1 s wait limit did it.
    cfg.timeout = 1s;
    cfg.total_timeout = 120s;
    Directory dir(cfg);
    mirrors_[0]->set_mode(Mode::stall);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(dir.search("jazz").size(), 3u);  // the second mirror answers
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 60s);
    EXPECT_EQ(mirrors_[0]->requests().size(), 1u);
}

TEST_F(DirectoryHttps, AnAnswerOfTheWrongShapeFailsTheSearch) {
    make_mirrors(1);
    Directory dir(config());
    mirrors_[0]->set_search_answer(R"({"error":"rate limited"})");
    EXPECT_THROW(dir.search("jazz"), std::runtime_error);
    // A list, but with an entry that has no name and a bare number in it: the search throws
    // instead of returning part of the list.
    mirrors_[0]->set_search_answer(R"([{"url":"http://a.test/"}, 5])");
    EXPECT_THROW(dir.search("jazz"), std::runtime_error);
    mirrors_[0]->set_search_answer(R"({"error":"rate limited"})");
    // not a connection error: the built-in stations do not stand in for it
    EXPECT_THROW(dir.search("", "KG"), std::runtime_error);
}

TEST_F(DirectoryHttps, ListenReportReachesTheStationsUrlCall) {
    make_mirrors(2);
    Directory dir(config());
    // An empty identifier sends nothing at all, to either mirror.
    dir.count_click("");
    EXPECT_EQ(total_requests(), 0u);

    dir.count_click("96062a7b-0601-11e8-ae97-52543be04c81");
    ASSERT_EQ(mirrors_[0]->requests().size(), 1u);
    EXPECT_EQ(mirrors_[1]->requests().size(), 0u);
    const auto req = mirrors_[0]->requests()[0];
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.target, "/json/url/96062a7b-0601-11e8-ae97-52543be04c81");
    EXPECT_EQ(req.header("User-Agent"), "VemraTesk/0.2");

    // an identifier stays one path segment
    mirrors_[0]->clear();
    // Slashes, "?" and "=" go out as %2F, %3F and %3D. Left raw, the dots and slashes would lead
    // out of /json/url/ and the rest would become a query.
    dir.count_click("../../json/stations/search?x=1");
    ASSERT_EQ(mirrors_[0]->requests().size(), 1u);
    EXPECT_EQ(mirrors_[0]->requests()[0].target,
              "/json/url/..%2F..%2Fjson%2Fstations%2Fsearch%3Fx%3D1");

    // failures are swallowed, every mirror tried once
    for (auto& m : mirrors_) {
        m->clear();
        m->set_mode(Mode::status, 502);
    }
    // An exception from this call would fail the test, so reaching the counts shows that the
    // errors stay inside.
    dir.count_click("u-1");
    EXPECT_EQ(mirrors_[0]->requests().size(), 1u);
    EXPECT_EQ(mirrors_[1]->requests().size(), 1u);
}

TEST_F(DirectoryHttps, BackgroundListenReportUsesTheProgramsDirectory) {
    make_mirrors(1);
    // The free function count_click has no directory argument and uses the one set here for the
    // whole program.
    set_default_directory(std::make_shared<const Directory>(config()));
    count_click("");
    const auto t0 = std::chrono::steady_clock::now();
    count_click("u-42");
    // The report is sent in the background, so its arrival is polled for, at most 20 s.
    while (mirrors_[0]->count("/json/url/") == 0 && std::chrono::steady_clock::now() - t0 < 20s)
        std::this_thread::sleep_for(20ms);
    // Reset before the assertions, because a failing ASSERT leaves the test at once and later code
    // would keep a directory that points to a mirror already gone.
    set_default_directory(nullptr);
    // A single request also shows that the earlier call with the empty identifier sent none.
    ASSERT_EQ(mirrors_[0]->requests().size(), 1u);
    EXPECT_EQ(mirrors_[0]->requests()[0].target, "/json/url/u-42");
}

}  // namespace
