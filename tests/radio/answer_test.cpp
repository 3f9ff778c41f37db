// Reading a directory search answer into station records.
#include <gtest/gtest.h>

#include "radio/answer.hpp"

using namespace vemra::radio;
using nlohmann::json;

namespace {

// `seen` is taken by value, so addresses added during the reading are lost to the caller; a test
// that wants to inspect them calls read_search_answer itself.
StationList read(const json& answer, std::set<std::string> seen = {}) {
    StationList out;
    read_search_answer(answer, seen, out);
    return out;
}

}  // namespace

// Shows which input wins and what is dropped: the name is trimmed, url_resolved goes before url,
// countrycode and stationuuid change their names, and changeuuid and votes disappear. Comparing
// the dumped text also fixes the order of the keys.
TEST(Answer, MapsTheFieldsOfAFullObject) {
    const auto out = read(json::parse(R"([{"changeuuid":"x","stationuuid":"u-1","name":" Jazz FM ",
        "url":"http://a.test/raw","url_resolved":"https://a.test/live","tags":"jazz,smooth",
        "countrycode":"RU","codec":"MP3","bitrate":128,"votes":3}])"));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].dump(), R"({"name":"Jazz FM","url":"https://a.test/live",)"
                             R"("tags":"jazz,smooth","codec":"MP3","bitrate":128,)"
                             R"("country":"RU","uuid":"u-1"})");
}

TEST(Answer, AddressRules) {
    // each case: one object's url fields, and the address it gives ("" = skipped)
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("url_resolved":"","url":"http://b.test/s")", "http://b.test/s"},
        {R"("url":"http://b.test/s")", "http://b.test/s"},
        {R"("url_resolved":null,"url":"http://b.test/s")", "http://b.test/s"},
        {R"("url_resolved":"","url":"")", ""},
        {R"("name":"no address")", ""},
        {R"("url_resolved":"file:///etc/passwd","url":"file:///etc/passwd")", ""},
        {R"("url_resolved":"pipe:0")", ""},
        {R"("url":"http://b.test/a b")", ""},
        {R"("url":42)", ""},
        // an unusable resolved address leaves the station's own one
        {R"("url_resolved":"file:///etc/passwd","url":"http://b.test/s")", "http://b.test/s"},
        {R"("url_resolved":"rtmp://b.test/s","url":"https://b.test/s")", "https://b.test/s"},
        {R"("url_resolved":"http://b.test/a b","url":"http://b.test/s")", "http://b.test/s"},
        {R"("url_resolved":"http://","url":"http://b.test/s")", "http://b.test/s"},
        {R"("url_resolved":"https:///x","url":"http://b.test/s")", "http://b.test/s"},
        // no host: FFmpeg would connect to this machine
        {R"("url_resolved":"http://:18765/x","url":"http://b.test/s")", "http://b.test/s"},
        {R"("url_resolved":"http://?x","url":"http://#f")", ""},
        {R"("url_resolved":"http://@/","url":"http://[]:8000/")", ""},
        {R"("url_resolved":"HTTP://user:pw@:80/","url":"https://@b.test/s")", "https://@b.test/s"},
        {R"("url_resolved":42,"url":"http://b.test/s")", "http://b.test/s"},
        {R"("url_resolved":["http://a.test/"],"url":"http://b.test/s")", "http://b.test/s"},
        {R"("url_resolved":"http://b.test/r","url":"file:///etc/passwd")", "http://b.test/r"},
        {R"("url_resolved":"pipe:0","url":"file:///etc/passwd")", ""},
        {R"("url_resolved":"pipe:0","url":"")", ""},
        // a scheme ignores letter case and goes on in lower case, the rest as given
        {R"("url":"HTTP://B.TEST/S")", "http://B.TEST/S"},
        {R"("url_resolved":"HTTPS://B.test/Live?X=1")", "https://B.test/Live?X=1"},
        {R"("url_resolved":"FILE:///etc/passwd","url":"Http://b.test/s")", "http://b.test/s"},
    };
    for (const auto& [fields, want] : cases) {
        const auto out = read(json::parse("[{" + fields + "}]"));
        // An object without a usable address is left out altogether, not listed with an empty url.
        if (want.empty()) {
            EXPECT_TRUE(out.empty()) << fields;
        } else {
            ASSERT_EQ(out.size(), 1u) << fields;
            EXPECT_EQ(out[0]["url"], want) << fields;
        }
    }
}

// Two of the six objects remain. "copy" is dropped for its resolved address although its own url
// is new: a duplicate does not fall back the way an unusable address does. The capital schemes are
// lowered before the comparison, so those two count as repeats as well.
TEST(Answer, EachAddressOnceAndNoneAlreadySeen) {
    const auto answer = json::parse(R"([
        {"name":"first","url_resolved":"http://c.test/1"},
        {"name":"copy","url":"http://x.test/","url_resolved":"http://c.test/1"},
        {"name":"builtin copy","url_resolved":"https://kg.test/europa64"},
        {"name":"same in capitals","url_resolved":"HTTP://c.test/1"},
        {"name":"builtin in capitals","url_resolved":"HTTPS://kg.test/europa64"},
        {"name":"second","url_resolved":"http://c.test/2"}])");
    std::set<std::string> seen = {"https://kg.test/europa64"};
    StationList out;
    read_search_answer(answer, seen, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]["name"], "first");
    EXPECT_EQ(out[1]["name"], "second");
    // `seen` is also an output: accepted addresses are added, so a later answer read with the same
    // set would skip them.
    EXPECT_EQ(seen.count("http://c.test/2"), 1u);
}

TEST(Answer, MissingAndOddFieldsTakeDefaults) {
    // One-byte and two-byte letters alternate, so 80 characters take 120 bytes. The expected cut
    // at 60 characters is 90 bytes long; a cut at 60 bytes would keep only 40 characters.
    std::string tags80;
    for (int i = 0; i < 80; ++i) tags80 += (i % 2 ? "ж" : "z");
    std::string tags60;
    for (int i = 0; i < 60; ++i) tags60 += (i % 2 ? "ж" : "z");
    const json answer = json::array({
        {{"url", "http://d.test/1"}},
        {{"url", "http://d.test/2"},
         {"name", nullptr},
         {"tags", 5},
         {"codec", false},
         {"bitrate", "96"},
         {"countrycode", nullptr},
         {"stationuuid", 7}},
        {{"url", "http://d.test/3"}, {"name", "   "}, {"tags", tags80}, {"bitrate", 127.9}},
        {{"url", "http://d.test/4"}, {"bitrate", -5}},
        {{"url", "http://d.test/5"}, {"bitrate", "abc"}},
        {{"url", "http://d.test/6"}, {"bitrate", 1e300}},
    });
    const auto out = read(answer);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0].dump(), R"({"name":"?","url":"http://d.test/1","tags":"","codec":"",)"
                             R"("bitrate":0,"country":"","uuid":""})");
    // A null name counts as missing and gives "?", like the absent one in the first object.
    EXPECT_EQ(out[1]["name"], "?");
    EXPECT_EQ(out[1]["tags"], "");
    EXPECT_EQ(out[1]["codec"], "");
    // Digits in a string are accepted as a number.
    EXPECT_EQ(out[1]["bitrate"], 96);
    EXPECT_EQ(out[1]["uuid"], "");
    // A name of blanks is present, so trimming leaves it empty and "?" does not step in.
    EXPECT_EQ(out[2]["name"], "");
    EXPECT_EQ(out[2]["tags"], tags60);
    // The fraction is cut off, not rounded: 127.9 gives 127.
    EXPECT_EQ(out[2]["bitrate"], 127);
    EXPECT_EQ(out[3]["bitrate"], 0);
    EXPECT_EQ(out[4]["bitrate"], 0);
    // The upper limit has to apply before any conversion to an integer, because converting 1e300
    // to int is undefined in C++.
    EXPECT_EQ(out[5]["bitrate"], 100000);
}

TEST(Answer, AnswerOfTheWrongShapeFails) {
    EXPECT_THROW(read(json::parse(R"({"error":"x"})")), std::runtime_error);
    // One element that is no object fails the whole answer, even after a good station; an empty
    // array is a valid answer with no stations.
    EXPECT_THROW(read(json::parse(R"([{"url":"http://e.test/"}, "text"])")), std::runtime_error);
    EXPECT_TRUE(read(json::array()).empty());
}

// The body as the directory client reads it: one rule with the settings file for where the
// text ends, so a NUL byte makes it no JSON, whatever stands before it.
TEST(Answer, BodiesThatAreNotJsonOrNestTooDeepAreRefused) {
    const std::string not_json = "ответ не в формате JSON";
    const std::string too_deep = "ответ каталога вложен слишком глубоко";
    // Built by count, because a string made from the literal "\0" would stop at the terminator and
    // be empty.
    const std::string nul(1, '\0');
    struct Case {
        const char* what;
        std::string body;
        std::string failure;  // "" when the body parses
    } cases[] = {
        {"an array", R"([{"url":"http://a.test/"}])", ""},
        {"bad UTF-8 mended", "[{\"name\":\"\xff\"}]", ""},
        {"a NUL byte after the array", R"([{"url":"http://a.test/"}])" + nul + "]]] not JSON",
         not_json},
        {"a NUL byte after the value", "[]" + nul, not_json},
        {"a NUL byte before the value", nul + "[]", not_json},
        {"a NUL byte inside a text", "[{\"name\":\"a" + nul + "\"}]", not_json},
        {"a NUL byte between members", "[{\"name\":\"a\"" + nul + ",\"url\":\"http://a.test/\"}]",
         not_json},
        {"nesting past the limit", std::string(100, '[') + std::string(100, ']'), too_deep},
        {"nesting past the limit after a NUL byte", "[]" + nul + std::string(100, '['), not_json},
        {"two values", "[1] [2]", not_json},
        {"empty", "", not_json},
    };
    // The row with a NUL byte before 100 open brackets expects the not-JSON text, so the NUL byte
    // decides before the depth does. A body that parses must leave `failure` empty, which ties the
    // two checks in this loop together.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::string failure;
        const auto value = parse_answer(k.body, failure);
        EXPECT_EQ(value.has_value(), k.failure.empty());
        EXPECT_EQ(failure, k.failure);
    }
    std::string failure;
    EXPECT_EQ(parse_answer("[{\"name\":\"\xff\"}]", failure),
              json::parse(R"([{"name":"\ufffd"}])"));
}
