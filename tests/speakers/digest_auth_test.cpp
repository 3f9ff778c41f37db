// Digest challenge parsing and Authorization values, against the RFC examples.
#include <gtest/gtest.h>

#include "speakers/digest_auth.hpp"

namespace vemra::speakers {
namespace {

// Checks how a server's Digest challenge becomes an Authorization value, mostly against known
// responses. parse_digest_challenge takes the header values and returns one usable challenge or
// nothing; set_challenge hands it to a DigestAuth, and authorization then builds the value for a
// method and a URI. That order matters, since authorization throws when no challenge has been set.
// DigestAuth keeps state between calls, namely the nonce count and, for session algorithms, the
// cnonce. The tests pick single parameters out of the value by name and get "<absent>" for those
// not sent.
std::string field(const std::string& auth, const std::string& name) {
    const std::string key = name + "=";
    // The leading space keeps a name from matching the tail of a longer one, as nonce would in
    // cnonce.
    auto pos = auth.find(" " + key);
    if (pos == std::string::npos) return "<absent>";
    pos += key.size() + 1;
    // A quoted value ends at the next quote, escaped or not, so this helper does not suit values
    // with escaped quotes. The test of escaping searches the whole value instead.
    if (auth[pos] == '"') return auth.substr(pos + 1, auth.find('"', pos + 1) - pos - 1);
    // For the last parameter there is no comma; the count is then larger than what is left, and
    // substr takes everything to the end.
    return auth.substr(pos, auth.find(',', pos) - pos);
}

TEST(DigestAuth, Rfc2617ExampleGivesItsResponse) {
    auto c = parse_digest_challenge({R"(Digest realm="testrealm@host.com", qop="auth,auth-int", )"
                                     R"(nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", )"
                                     R"(opaque="5ccc069c403ebaf9f0171e9517f40e41")"});
    ASSERT_TRUE(c);
    // The third argument supplies the cnonce. The response is a hash over it, so it has to be
    // fixed for the expected value to hold.
    DigestAuth auth("Mufasa", "Circle Of Life", [] { return std::string("0a4f113b"); });
    auth.set_challenge(*c);
    const std::string v = auth.authorization("GET", "/dir/index.html");
    // rfind with position 0 looks only at the start, so this is a test for the prefix.
    EXPECT_EQ(v.rfind("Digest ", 0), 0u);
    EXPECT_EQ(field(v, "response"), "6629fae49393a05397450978507c4ef1");
    EXPECT_EQ(field(v, "nc"), "00000001");
    // The challenge offers auth and auth-int; the answer must name the single one it used.
    EXPECT_EQ(field(v, "qop"), "auth");
    EXPECT_EQ(field(v, "opaque"), "5ccc069c403ebaf9f0171e9517f40e41");
    EXPECT_EQ(field(v, "uri"), "/dir/index.html");
    EXPECT_EQ(field(v, "username"), "Mufasa");
}

TEST(DigestAuth, Rfc7616ExamplesForMd5AndSha256) {
    // Here the qop list has a space after its comma, unlike in the example above, and must still
    // be read as holding auth.
    const std::string params = R"(realm="http-auth@example.org", qop="auth, auth-int", )"
                               R"(nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", )"
                               R"(opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")";
    struct Case {
        std::vector<std::string> headers;
        std::string algorithm, response;
    } cases[] = {
        {{"Digest " + params + ", algorithm=MD5"}, "MD5", "8ca523f5e9506fed4657c9700eebdbec"},
        // both offered, in two headers: SHA-256 is taken
        {{"Digest " + params + ", algorithm=MD5", "Digest " + params + ", algorithm=SHA-256"},
         "SHA-256",
         "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
        // the algorithm's letter case does not change the hash
        {{"Digest " + params + ", algorithm=sha-256"},
         "sha-256",
         "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
    };
    for (const Case& k : cases) {
        auto c = parse_digest_challenge(k.headers);
        ASSERT_TRUE(c);
        // The algorithm keeps the spelling of the header, so "sha-256" stays in lower case
        // although it hashes as SHA-256.
        EXPECT_EQ(c->algorithm, k.algorithm);
        // The password has a small "of" here, where the other examples have "Of". The responses
        // depend on that letter.
        DigestAuth auth("Mufasa", "Circle of Life",
                        [] { return std::string("f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ"); });
        auth.set_challenge(*c);
        EXPECT_EQ(field(auth.authorization("GET", "/dir/index.html"), "response"), k.response);
    }
}

// The count belongs to the challenge, not to the method or the path: a GET and then a PUT give 1
// and 2. Setting a challenge starts again at 1, even when it is the same one.
TEST(DigestAuth, NonceCountGrowsAndRestartsWithANewChallenge) {
    auto c = parse_digest_challenge({R"(Digest realm="r", nonce="n1", qop="auth")"});
    ASSERT_TRUE(c);
    // Without a third argument DigestAuth makes its own cnonces, and outside session algorithms
    // each call gets a new one.
    DigestAuth auth("admin", "pw");
    auth.set_challenge(*c);
    const std::string a1 = auth.authorization("GET", "/a");
    const std::string a2 = auth.authorization("PUT", "/a");
    EXPECT_EQ(field(a1, "nc"), "00000001");
    EXPECT_EQ(field(a2, "nc"), "00000002");
    EXPECT_NE(field(a1, "cnonce"), field(a2, "cnonce"));
    // A challenge without opaque must not lead to an empty opaque in the answer.
    EXPECT_EQ(field(a1, "opaque"), "<absent>");
    auth.set_challenge(*c);
    EXPECT_EQ(field(auth.authorization("GET", "/a"), "nc"), "00000001");
}

TEST(DigestAuth, ChallengeWithoutQopUsesTheOldForm) {
    auto c = parse_digest_challenge({R"(Digest realm="testrealm@host.com", )"
                                     R"(nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093")"});
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->qop_auth);
    // No cnonce source is needed, because the old form hashes only the key, the nonce, the method
    // and the URI.
    DigestAuth auth("Mufasa", "Circle Of Life");
    auth.set_challenge(*c);
    const std::string v = auth.authorization("GET", "/dir/index.html");
    EXPECT_EQ(field(v, "qop"), "<absent>");
    EXPECT_EQ(field(v, "nc"), "<absent>");
    // MD5(MD5(user:realm:pw):nonce:MD5(GET:uri))
    EXPECT_EQ(field(v, "response"), "670fd8c2df070c60b045671b8b24ff02");
}

TEST(DigestAuth, SessionAlgorithmSendsTheCnonceItsKeyHolds) {
    auto c = parse_digest_challenge({R"(Digest realm="testrealm@host.com", qop="auth", )"
                                     R"(nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", )"
                                     R"(algorithm=MD5-sess)"});
    ASSERT_TRUE(c);
    // The source gives the known cnonce once and "ffffffff" from then on, so a cnonce taken anew
    // for the second request would show up in its value.
    int calls = 0;
    DigestAuth auth("Mufasa", "Circle Of Life",
                    [&] { return std::string(calls++ ? "ffffffff" : "0a4f113b"); });
    auth.set_challenge(*c);
    // MD5(HA1:nonce:nc:cnonce:auth:MD5(method:uri)), HA1 = MD5(MD5(user:realm:pw):nonce:cnonce)
    const std::string first = auth.authorization("GET", "/dir/index.html");
    EXPECT_EQ(field(first, "response"), "8e3825c57e897f5a0dec6c2d4e5059d0");
    EXPECT_EQ(field(first, "cnonce"), "0a4f113b");
    EXPECT_EQ(field(first, "algorithm"), "MD5-sess");
    // the session key stays that of the first cnonce, and that cnonce goes on being sent
    const std::string second = auth.authorization("PUT", "/a");
    EXPECT_EQ(field(second, "cnonce"), "0a4f113b");
    EXPECT_EQ(field(second, "response"), "67460f7f2dccaead9b39230b6250df81");

    // one made by hand without qop is refused rather than answered with an unsent cnonce
    DigestChallenge bare = *c;
    bare.qop_auth = false;
    auth.set_challenge(bare);
    // The refusal comes from authorization; set_challenge itself takes the bare challenge without
    // throwing.
    EXPECT_THROW(auth.authorization("GET", "/"), std::runtime_error);
}

// A challenge is usable when it has a realm and a nonce, a known algorithm, no control characters,
// and either no qop or a list with auth in it. Session algorithms need qop as well. Scheme and
// parameter names match in any letter case. An unusable challenge is passed over and does not end
// the search, so in the last two cases the realm "m" is found behind a refused "s".
TEST(DigestAuth, OnlyUsableDigestChallengesAreTaken) {
    struct Case {
        std::vector<std::string> headers;
        bool usable;
        std::string realm;
    } cases[] = {
        {{R"(Basic realm="x")"}, false, ""},
        {{R"(Basic realm="b", Digest realm="d", nonce="n", qop="auth")"}, true, "d"},
        {{R"(Basic realm="b")", R"(digest REALM="d2", NONCE="n")"}, true, "d2"},
        {{R"(Digest realm="d", nonce="n", qop="auth-int")"}, false, ""},
        {{R"(Digest realm="d", nonce="n", algorithm=SHA-512-256)"}, false, ""},
        {{R"(Digest realm="d")"}, false, ""},
        {{R"(Digest nonce="n")"}, false, ""},
        {{"Digest realm=\"d\x01\", nonce=\"n\""}, false, ""},
        {{R"(Digest realm="a \"quoted\" realm", nonce="n", stale=TRUE, algorithm=MD5-sess, )"
          R"(qop="auth")"},
         true,
         "a \"quoted\" realm"},
        {{R"(Negotiate abc==, Digest realm="z", nonce="n")"}, true, "z"},
        // a session algorithm without qop: its key holds a cnonce that the old form never sends
        {{R"(Digest realm="d", nonce="n", algorithm=MD5-sess)"}, false, ""},
        {{R"(Digest realm="d", nonce="n", algorithm=md5-SESS)"}, false, ""},
        {{R"(Digest realm="d", nonce="n", algorithm=SHA-256-sess)"}, false, ""},
        {{R"(Digest realm="d", nonce="n", algorithm="MD5-sess", stale=true)"}, false, ""},
        {{R"(Digest realm="d", nonce="n", algorithm=MD5-sess, qop="auth-int")"}, false, ""},
        {{R"(Digest realm="s", nonce="n", algorithm=SHA-256-sess)",
          R"(Digest realm="m", nonce="n", algorithm=MD5)"},
         true,
         "m"},
        {{R"(Digest realm="s", nonce="n", algorithm=SHA-256-sess, )"
          R"(Digest realm="m", nonce="n", algorithm=MD5-sess, qop=auth)"},
         true,
         "m"},
    };
    for (const Case& k : cases) {
        auto c = parse_digest_challenge(k.headers);
        EXPECT_EQ(c.has_value(), k.usable) << k.headers[0];
        // The realm is compared only where a challenge was expected, so a wrongly accepted one
        // fails once, on has_value.
        if (c && k.usable) {
            EXPECT_EQ(c->realm, k.realm);
        }
    }
    // Index 8 is the case with the quoted realm and stale=TRUE. A case inserted before it moves
    // the index. It also shows that stale is read in any letter case.
    auto stale = parse_digest_challenge({cases[8].headers});
    ASSERT_TRUE(stale);
    EXPECT_TRUE(stale->stale);
    EXPECT_EQ(stale->algorithm, "MD5-sess");
}

// Challenge shapes seen from speakers, cameras and web servers: every parameter must land
// where it belongs, whatever the quoting, spacing and order.
TEST(DigestAuth, RealWorldChallengeShapes) {
    // Where usable is false the remaining fields are blanks that are not compared. Where a header
    // names no algorithm, "MD5" is expected. An unquoted qop list shares its commas with the
    // parameters: in "qop=auth,auth-int, realm=..." the bare word auth-int still belongs to qop,
    // while realm, having an equals sign, starts a new parameter. A word such as Basic or
    // Negotiate after the list begins the next challenge and must not be taken for a qop value.
    struct Case {
        std::vector<std::string> headers;
        bool usable;
        std::string realm, nonce, algorithm;
        bool qop_auth, stale;
    } cases[] = {
        {{R"(Digest qop="auth", realm="DS-QAZ1110G1-B", nonce="4e4d5a6b3a31", stale="FALSE")"},
         true,
         "DS-QAZ1110G1-B",
         "4e4d5a6b3a31",
         "MD5",
         true,
         false},
        {{R"(Digest qop=auth,auth-int, realm="r", nonce="n1")"},
         true,
         "r",
         "n1",
         "MD5",
         true,
         false},
        {{R"(Digest qop=auth,auth-int,realm="r",nonce="n1",algorithm=MD5)"},
         true,
         "r",
         "n1",
         "MD5",
         true,
         false},
        {{R"(Digest realm="r", qop=auth-int, auth , nonce="n2", algorithm=MD5)"},
         true,
         "r",
         "n2",
         "MD5",
         true,
         false},
        {{R"(Digest realm="r", nonce="n", qop=auth-int)"}, false, "", "", "", false, false},
        {{R"(Digest realm="r", qop=auth-int,auth-int, nonce="n")"},
         false,
         "",
         "",
         "",
         false,
         false},
        {{R"(Digest realm="r", nonce="n", qop="auth-int, auth")"},
         true,
         "r",
         "n",
         "MD5",
         true,
         false},
        {{R"(Digest realm="a, b", nonce="x,y=z", qop="auth")"},
         true,
         "a, b",
         "x,y=z",
         "MD5",
         true,
         false},
        {{R"(Digest realm="r",nonce="n",qop="auth",algorithm="MD5")"},
         true,
         "r",
         "n",
         "MD5",
         true,
         false},
        {{R"(Digest  realm = "r" ,  nonce = "n" , qop = auth)"},
         true,
         "r",
         "n",
         "MD5",
         true,
         false},
        {{R"(Digest ,realm="r",, nonce="n",)"}, true, "r", "n", "MD5", false, false},
        {{R"(Digest realm=r, nonce=abc123, qop=auth)"}, true, "r", "abc123", "MD5", true, false},
        {{R"(DIGEST Realm="R", Nonce="N", QOP="AUTH", Algorithm=sha-256, STALE=true)"},
         true,
         "R",
         "N",
         "sha-256",
         true,
         true},
        // several challenges in one header, the qop list unquoted before the next one
        {{R"(Digest realm="d", nonce="n1", qop=auth,auth-int, Basic realm="b")"},
         true,
         "d",
         "n1",
         "MD5",
         true,
         false},
        {{R"(Basic realm="b", Digest realm="d", nonce="n", qop=auth, Negotiate)"},
         true,
         "d",
         "n",
         "MD5",
         true,
         false},
        {{R"(Digest realm="d", nonce="n", algorithm=SHA-512-256, qop="auth", )"
          R"(Digest realm="d", nonce="m", algorithm=MD5, qop="auth")"},
         true,
         "d",
         "m",
         "MD5",
         true,
         false},
        // several headers
        {{"Negotiate", R"(Digest realm="d", nonce="n", algorithm=MD5, qop=auth)",
          R"(Basic realm="b")"},
         true,
         "d",
         "n",
         "MD5",
         true,
         false},
        {{R"(Digest realm="d", nonce="n", algorithm=MD5, qop=auth)",
          R"(Digest realm="d", nonce="s", algorithm=SHA-256, qop=auth,auth-int, stale="TRUE")"},
         true,
         "d",
         "s",
         "SHA-256",
         true,
         true},
        {{R"(Digest realm="d", nonce="n", qop="auth-int")",
          R"(Digest realm="d", nonce="u", algorithm=SHA-512-256)"},
         false,
         "",
         "",
         "",
         false,
         false},
    };
    for (const Case& k : cases) {
        // Names the case by its last header, so headers must not be empty.
        SCOPED_TRACE(k.headers.back());
        const auto c = parse_digest_challenge(k.headers);
        EXPECT_EQ(c.has_value(), k.usable);
        if (!c || !k.usable) continue;
        EXPECT_EQ(c->realm, k.realm);
        // Where several Digest challenges share the realm "d", only the nonce tells which one was
        // taken: "m" after an unknown algorithm was skipped, "s" when SHA-256 was preferred to
        // MD5.
        EXPECT_EQ(c->nonce, k.nonce);
        EXPECT_EQ(c->algorithm, k.algorithm);
        // Having no qop at all is allowed and gives false here; a list without auth makes the
        // challenge unusable instead.
        EXPECT_EQ(c->qop_auth, k.qop_auth);
        EXPECT_EQ(c->stale, k.stale);
    }
}

// A quote in the user name can be escaped inside a quoted string, but a line break would end the
// header line and start another, so such a name is refused. The constructor and set_challenge
// accept it; authorization is what throws.
TEST(DigestAuth, QuotesAreEscapedAndControlCharactersRefused) {
    auto c = parse_digest_challenge({R"(Digest realm="r", nonce="n", qop="auth")"});
    DigestAuth odd("ad\"min", "pw");
    odd.set_challenge(*c);
    EXPECT_NE(odd.authorization("GET", "/").find(R"(username="ad\"min")"), std::string::npos);
    DigestAuth split("admin\r\nX-Injected: 1", "pw");
    split.set_challenge(*c);
    EXPECT_THROW(split.authorization("GET", "/"), std::runtime_error);
    // No challenge is set on this one, so there is no realm or nonce to answer with.
    DigestAuth none("admin", "pw");
    EXPECT_THROW(none.authorization("GET", "/"), std::runtime_error);
}

TEST(DigestAuth, ThePasswordNeverAppearsInTheValue) {
    auto c = parse_digest_challenge({R"(Digest realm="r", nonce="n", qop="auth")"});
    DigestAuth auth("admin", "Sup3rSecret");
    auth.set_challenge(*c);
    // The search runs over the whole value and not one parameter, so the password in clear would
    // be found wherever it stood.
    EXPECT_EQ(auth.authorization("GET", "/").find("Sup3rSecret"), std::string::npos);
}

}  // namespace
}  // namespace vemra::speakers
