// check_login against the fake speaker: every result text.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "speakers/login_check.hpp"
#include "tests/peers/fake_speaker.hpp"

namespace vemra::speakers {
namespace {

using test::FakeSpeaker;
using Result = std::pair<bool, std::string>;
const std::string kInfo = "/ISAPI/System/deviceInfo";
// One text for several refusals: the tests below expect it for a wrong password, for a nonce that
// stays stale, and for a refusal that carries no challenge.
const std::string kBadLogin = "неверный логин/пароль (или вход заблокирован)";

// Each case gets its own fake on its own loopback address, so replies set for one cannot leak into
// the next. A reply without a usable model still counts as a good login and leaves "OK " with its
// trailing blank.
TEST(CheckLogin, ResultsForEachAnswerOfTheSpeaker) {
    struct Case {
        std::string name;
        std::function<void(FakeSpeaker&)> setup;
        std::string password;
        // Both the flag and the exact text are compared. The model is the first such element,
        // neither trimmed nor unescaped: " A&amp;B " comes out as "OK  A&amp;B " with two blanks
        // after OK.
        Result want;
    } cases[] = {
        {"model", [](FakeSpeaker&) {}, "secret", {true, "OK DS-QAZ1110G1-B"}},
        {"no model",
         [](FakeSpeaker& f) { f.set_device_info("<DeviceInfo/>"); },
         "secret",
         {true, "OK "}},
        {"empty model",
         [](FakeSpeaker& f) { f.set_device_info("<DeviceInfo><model></model></DeviceInfo>"); },
         "secret",
         {true, "OK "}},
        {"model as it stands",
         [](FakeSpeaker& f) { f.set_device_info("<model> A&amp;B </model><model>2</model>"); },
         "secret",
         {true, "OK  A&amp;B "}},
        {"wrong password", [](FakeSpeaker&) {}, "wrong", {false, kBadLogin}},
        {"empty password",
         [](FakeSpeaker& f) { f.set_password(""); },
         "",
         {true, "OK DS-QAZ1110G1-B"}},
        {"403",
         [](FakeSpeaker& f) { f.set("GET", kInfo, FakeSpeaker::Act::status, 403); },
         "secret",
         {false, "ошибка 403"}},
        {"404",
         [](FakeSpeaker& f) { f.set("GET", kInfo, FakeSpeaker::Act::status, 404); },
         "secret",
         {false, "ошибка 404"}},
        {"500",
         [](FakeSpeaker& f) { f.set("GET", kInfo, FakeSpeaker::Act::status, 500); },
         "secret",
         {false, "ошибка 500"}},
        {"dropped",
         [](FakeSpeaker& f) { f.set("GET", kInfo, FakeSpeaker::Act::drop); },
         "secret",
         {false, "не отвечает"}},
        {"sha-256",
         [](FakeSpeaker& f) { f.set_algorithm("SHA-256"); },
         "secret",
         {true, "OK DS-QAZ1110G1-B"}},
    };
    int n = 80;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeSpeaker fake("127.0.4." + std::to_string(n++));
        // The set-up has to come before start(), so that the very first request already meets the
        // reply of this case.
        k.setup(fake);
        fake.start();
        EXPECT_EQ(check_login(fake.ip(), "admin", k.password), k.want);
        // Looks at every recorded request, including the ones that were refused: the check may
        // read nothing but the device information, and must not offer Basic, which would carry the
        // password in readable form.
        for (const auto& r : fake.requests()) {
            EXPECT_EQ(r.method + " " + r.target, "GET " + kInfo);
            EXPECT_EQ(r.header("Authorization").find("Basic"), std::string::npos);
        }
    }
}

TEST(CheckLogin, NoAddressNoNetworkAndDeadSpeakers) {
    EXPECT_EQ(check_login("", "admin", "x"), Result(false, "нет IP-адреса"));
    // The line break would start a header line of its own if the address were copied into a
    // request. The expected text is the one for a speaker that does not answer.
    EXPECT_EQ(check_login("127.0.4.99\r\nX: 1", "admin", "x"), Result(false, "не отвечает"));
    // nothing listens: refused at once
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(check_login("127.0.4.98", "admin", "x"), Result(false, "не отвечает"));
    // The bound lies under the 4 s wait for data, so a refused connection that sat out that wait
    // would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    // accepts but never answers: the 4 s wait for data runs out
    FakeSpeaker silent("127.0.4.97");
    silent.set("GET", kInfo, FakeSpeaker::Act::stall);
    silent.start();
    const auto t1 = std::chrono::steady_clock::now();
    EXPECT_EQ(check_login(silent.ip(), "admin", "secret"), Result(false, "не отвечает"));
    const auto took = std::chrono::steady_clock::now() - t1;
    // Half a second under the 4 s wait: an earlier return would mean that the check gave up for
    // another reason.
    EXPECT_GT(took, std::chrono::milliseconds(3500));
    EXPECT_LT(took, std::chrono::seconds(20));
}

// Device information with one element filling the whole reply the check takes (1 MiB).
TEST(CheckLogin, HugeModelElements) {
    const std::size_t mib = 1 << 20;
    const std::string head = "<DeviceInfo>", tail = "</DeviceInfo>";
    // The 15 bytes are "<model>" (7) and "</model>" (8). With 12 for the head and 13 for the tail,
    // 1048536 letters remain and the document is exactly 1048576 bytes. In the unclosed case eight
    // digits stand in for the close tag, keeping that size.
    const std::string model(mib - head.size() - tail.size() - 15, 'A');
    struct Case {
        std::string name, info;
        Result want;
    } cases[] = {
        {"huge model", head + "<model>" + model + "</model>" + tail, {true, "OK " + model}},
        {"huge model without its close tag",
         head + "<model>" + model + "12345678" + tail,
         {true, "OK "}},
        {"one byte over the limit",
         head + "<model>" + model + "A</model>" + tail,
         {false, "не отвечает"}},
    };
    int n = 220;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeSpeaker fake("127.0.4." + std::to_string(n++));
        fake.set_device_info(k.info);
        fake.start();
        EXPECT_EQ(check_login(fake.ip(), "admin", "secret"), k.want);
    }
}

// Digest challenges of other firmware and expiring nonces, as the check reports them.
TEST(CheckLogin, ChallengeShapesAndStaleNonces) {
    using Shape = FakeSpeaker::ChallengeShape;
    const std::string unsupported = "колонка требует неподдерживаемую авторизацию";
    const Result ok{true, "OK DS-QAZ1110G1-B"};
    struct Case {
        std::string name;
        Shape shape;
        // How many answers the fake turns down as stale; 1000 is far more than the check sends, so
        // there every answer fails.
        int stale;
        Result want;
        // Two are the bare request and its answer to the challenge. Three add one more answer with
        // the new nonce, after which the check stops even if that is stale too. One means that it
        // had no challenge it could answer.
        std::size_t requests;  // what the fake saw
        bool password_tried;   // some request carried an Authorization header
    } cases[] = {
        {"unquoted qop list", Shape::unquoted_qop_list, 0, ok, 2, true},
        {"nonce stale at the first answer", Shape::normal, 1, ok, 3, true},
        {"stale again after the new nonce", Shape::normal, 1000, {false, kBadLogin}, 3, true},
        {"auth-int only", Shape::auth_int_only, 0, {false, unsupported}, 1, false},
        {"unknown algorithm", Shape::unknown_algorithm, 0, {false, unsupported}, 1, false},
        // no challenge at all says nothing about what the speaker wants: a refusal as before
        {"no challenge", Shape::none, 0, {false, kBadLogin}, 1, false},
    };
    int n = 225;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeSpeaker fake("127.0.4." + std::to_string(n++));
        fake.set_challenge_shape(k.shape);
        fake.set_stale_next(k.stale);
        fake.start();
        EXPECT_EQ(check_login(fake.ip(), "admin", "secret"), k.want);
        const auto reqs = fake.requests();
        EXPECT_EQ(reqs.size(), k.requests);
        // For the cases with false this shows that nothing derived from the password left the
        // check.
        EXPECT_EQ(std::any_of(reqs.begin(), reqs.end(),
                              [](const test::FakeRequest& r) {
                                  return !r.header("Authorization").empty();
                              }),
                  k.password_tried);
    }
}

}  // namespace
}  // namespace vemra::speakers
