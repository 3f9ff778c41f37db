/*
 * Checks the base64 codec and, on top of it, the protection of passwords with a per-user key. The
 * codec tests work on plain values, while the ProtectTest cases run in a temporary environment,
 * because protect needs a key file under the user's home. The usual path is protect, then a look
 * at the base64 text or a change to it, then unprotect, which answers with an empty string for
 * whatever it cannot open.
 */
#include "config/protect.hpp"

#include <gtest/gtest.h>

#include "platform/user_protect.hpp"
#include "tests/support/temp_env.hpp"

namespace {

using vemra::config::base64_decode;
using vemra::config::base64_encode;
using vemra::config::Json;
using vemra::config::protect;
using vemra::config::unprotect;

// In "QQ=x=" the first fill character does not complete the group, so it is skipped and x (value
// 49) becomes the third digit: the second byte is 49 >> 2 = 12, or 0x0c. The final fill then
// closes the group.
TEST(Base64, LenientDecodingTable) {
    // Expected values follow the ordinary lenient decoders (skip foreign characters, require
    // the fill, stop at the fill that completes a group).
    struct Case {
        const char* in;
        std::optional<std::string> out;
    } cases[] = {
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QQ==", "A"},
        {"QU\nJD", "ABC"},
        {"Q U*J!D", "ABC"},
        {"QUI", std::nullopt},
        {"QQ", std::nullopt},
        {"QUJDR", std::nullopt},
        {"QQ==QUJD", "A"},
        {"=QQ==", "A"},
        {"", ""},
        {"QQ=x=", std::string("A\x0c")},
    };
    for (const auto& c : cases) EXPECT_EQ(base64_decode(c.in), c.out) << c.in;
    // Bytes outside ASCII refuse the whole text, unlike the stray ASCII characters above, which
    // are skipped.
    EXPECT_EQ(base64_decode("QUJD\xd0\x96"), std::nullopt);
}

// The lengths 0 to 3 cover each remainder of a division by three. 57 bytes make 76 characters, a
// full MIME line, so 58 is where a line-breaking encoder would put its first break.
TEST(Base64, EncodesWithFillAndWithoutBreaks) {
    std::string bytes;
    for (int i = 0; i < 200; ++i) bytes += static_cast<char>(i * 7);
    for (std::size_t len : {0u, 1u, 2u, 3u, 57u, 58u, 200u}) {
        const std::string enc = base64_encode(bytes.substr(0, len));
        EXPECT_EQ(enc.size() % 4, 0u);
        EXPECT_EQ(enc.find('\n'), std::string::npos);
        EXPECT_EQ(base64_decode(enc), bytes.substr(0, len));
    }
    EXPECT_EQ(base64_encode("A"), "QQ==");
}

// GoogleTest builds a new fixture for each test, so each one starts with its own environment and
// shares no key with the others.
class ProtectTest : public testing::Test {
  protected:
    vemra::test::TempEnv env;
};

TEST_F(ProtectTest, RoundTripsPasswordsAndStoresOnlyAsciiBase64) {
    for (const std::string pw : {"12345", "пароль-Колонки", "😀 emoji ✓", "a\"b\\c", "x"}) {
        const std::string enc = protect(pw);
        ASSERT_FALSE(enc.empty()) << pw;
        // A password as short as "x" may turn up in base64 text by chance, so the search for
        // leaked text is made only from five bytes up.
        if (pw.size() >= 5) {
            EXPECT_EQ(enc.find(pw), std::string::npos);
            EXPECT_EQ(enc.find(base64_encode(pw).substr(0, 4)), std::string::npos);
        }
        for (unsigned char c : enc) EXPECT_TRUE(c < 0x80 && c != '\n' && c != '\r');
        EXPECT_EQ(unprotect(enc), pw);
        EXPECT_NE(protect(pw), enc) << "a fresh nonce every time";
    }
}

TEST_F(ProtectTest, EmptyStandsForEmptyAndTouchesNoKey) {
    EXPECT_EQ(protect(""), "");
    EXPECT_EQ(unprotect(std::string_view("")), "");
    // Holds only while nothing earlier in the test protects a real password, since that would
    // create the key folder.
    EXPECT_FALSE(std::filesystem::exists(vemra::platform::default_key_dir()));
}

TEST_F(ProtectTest, AnythingThatCannotBeOpenedReadsAsEmpty) {
    const std::string enc = protect("secret");
    std::string no_fill = enc;
    while (!no_fill.empty() && no_fill.back() == '=') no_fill.pop_back();
    std::string broken_lines = enc;
    broken_lines.insert(4, "\r\n");
    EXPECT_EQ(unprotect(broken_lines), "secret") << "foreign characters are skipped";
    // The amount of fill depends on the blob's length; a multiple of three bytes has none, and
    // then there is nothing to test.
    if (no_fill != enc) {
        EXPECT_EQ(unprotect(no_fill), "");
    }
    EXPECT_EQ(unprotect(Json(42)), "");
    EXPECT_EQ(unprotect(Json::array({1, 2})), "");
    EXPECT_EQ(unprotect(Json(nullptr)), "");
    // Well-formed base64 alone is not enough: the decoded bytes must be a blob that the user's key
    // opens.
    EXPECT_EQ(unprotect(std::string_view("bm90IGEgYmxvYg==")), "");
    std::string tampered = *base64_decode(enc);
    // One bit is flipped in the decoded bytes, not in the text, so the base64 stays valid and the
    // refusal comes from the blob itself.
    tampered[tampered.size() / 2] ^= 0x01;
    EXPECT_EQ(unprotect(base64_encode(tampered)), "");
}

TEST_F(ProtectTest, BlobOfAnotherUserKeyReadsAsEmpty) {
    const std::string enc = protect("secret");
    vemra::test::TempEnv other;  // another HOME: another key file
    EXPECT_EQ(unprotect(enc), "");
}

TEST_F(ProtectTest, InvalidUtf8InsideTheBlobComesBackWithReplacementCharacters) {
    // The literal is split because "\xfe" followed directly by "end" would take the "e" as another
    // hex digit.
    const std::string enc = protect(
        "ok\xff\xfe"
        "end\xe2\x82");
    // 0xff and 0xfe give one replacement character each, while the cut-off sequence e2 82 gives a
    // single one for its two bytes.
    EXPECT_EQ(unprotect(enc),
              "ok\xEF\xBF\xBD\xEF\xBF\xBD"
              "end\xEF\xBF\xBD");
}

}  // namespace
