// The network-free pieces of the two-way-audio exchange and the sink's failure texts.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "common/text.hpp"
#include "speakers/address.hpp"
#include "speakers/block_queue.hpp"
#include "speakers/channel.hpp"

namespace vemra::speakers {
namespace {

// Runs the text functions of the two-way-audio exchange and the block queue on fixed inputs, with
// no speaker involved. The reply functions find elements by scanning plain text, and the optional
// result of session_id goes straight into upload_path. The scan tests share a running counter of
// characters passed over, so they compare its value before and after a call. The queue tests use
// one thread, except where a taker has to wait while the test pushes. kMp3 is the element as the
// rewrite leaves it, and serves as input and as expected output.
const std::string kMp3 = "<audioCompressionType>MP3</audioCompressionType>";

// Two results mean "nothing rewritten" and must stay apart: nullopt when the element already reads
// exactly MP3, and the unchanged input when no plain element is found. Plain means an open tag
// without attributes, text without a less-than sign, and the matching close tag. Lower-case mp3,
// empty text and text with line breaks around it are all replaced. After a broken candidate the
// scan goes on, so in the AAC case the second element is still rewritten.
TEST(ChannelXml, RewritesEveryPlainElementAndLeavesTheRest) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {"<a>" + kMp3 + "</a>", std::nullopt},
        {"<a><audioCompressionType>G.711ulaw</audioCompressionType></a>", "<a>" + kMp3 + "</a>"},
        {"<audioCompressionType>G.726</audioCompressionType><x/>"
         "<audioCompressionType></audioCompressionType>",
         kMp3 + "<x/>" + kMp3},
        {"<audioCompressionType opt=\"1\">G.726</audioCompressionType>",
         "<audioCompressionType opt=\"1\">G.726</audioCompressionType>"},
        {"<audioCompressionType>A<B</audioCompressionType>",
         "<audioCompressionType>A<B</audioCompressionType>"},
        {"<channel/>", "<channel/>"},
        {"<audioCompressionType>AAC<x/><audioCompressionType>G.726</audioCompressionType>",
         "<audioCompressionType>AAC<x/>" + kMp3},
        {"<audioCompressionType>AAC", "<audioCompressionType>AAC"},
        {"G.726</audioCompressionType>", "G.726</audioCompressionType>"},
        {"<audioCompressionType>\nG.726 \n</audioCompressionType>", kMp3},
        {"<audioCompressionType>mp3</audioCompressionType>", kMp3},
    };
    for (const Case& k : cases) EXPECT_EQ(mp3_channel_xml(k.in), k.out) << k.in;
}

// An empty sessionId and a missing one both end in the bare path, without a dangling
// "?sessionId=".
TEST(ChannelXml, SessionIdAndUploadPath) {
    const std::string base = "/ISAPI/System/TwoWayAudio/channels/1/audioData";
    EXPECT_EQ(upload_path(session_id("<s><sessionId>abc-1</sessionId></s>")),
              base + "?sessionId=abc-1");
    EXPECT_EQ(upload_path(session_id("<s><sessionId></sessionId></s>")), base);
    EXPECT_EQ(upload_path(session_id("<s/>")), base);
    // With two filled elements the first one wins.
    EXPECT_EQ(session_id("<sessionId>1</sessionId><sessionId>2</sessionId>"), "1");
}

// The text comes back raw: entities stay encoded and white space is kept. Tag names match exactly,
// including letter case. In "<<model>>x</model>" the open tag is found at the second character, so
// the text starts with the spare ">". In the nested case the outer candidate meets a less-than
// sign before its close tag and fails, which leaves "inner".
TEST(ChannelXml, ElementTextIsTheFirstNonEmptyElementWithoutALessThanSign) {
    struct Case {
        std::string xml;
        std::optional<std::string> text;
    } cases[] = {
        {"<d><model>DS-QAZ1110G1-B</model></d>", "DS-QAZ1110G1-B"},
        {"<model> A&amp;B\n</model>", " A&amp;B\n"},
        {"<model></model><model>second</model>", "second"},
        {"<model>a<b>x</b></model><model>plain</model>", "plain"},
        {"<model>no close tag", std::nullopt},
        {"<model>x</modelName><model>y</model>", "y"},
        {"<model>x</Model>", std::nullopt},
        {"<model a=\"1\">x</model>", std::nullopt},
        {"<modelName>x</modelName>", std::nullopt},
        {"<<model>>x</model>", ">x"},
        {"<model><model>inner</model></model>", "inner"},
        {"", std::nullopt},
        {"<model>", std::nullopt},
        {"<model>\xd0\x96</model>", "\xd0\x96"},
    };
    for (const Case& k : cases) EXPECT_EQ(element_text(k.xml, "model"), k.text) << k.xml;
}

// A speaker (or anything at its address) may answer with one huge element; the scans must
// neither recurse per character nor go quadratic.
TEST(ChannelXml, HugeElementsAreScannedWithoutRecursion) {
    // 1 << 20 is 1,048,576 characters, enough for a scan that recursed once per character to risk
    // the stack.
    const std::string big(1 << 20, 'A');
    EXPECT_EQ(mp3_channel_xml("<c><audioCompressionType>" + big + "</audioCompressionType></c>"),
              "<c>" + kMp3 + "</c>");
    const std::string open_only = "<c><audioCompressionType>" + big;
    // An element that is not closed counts as no element, so the reply comes back as it was and
    // not as nullopt.
    EXPECT_EQ(mp3_channel_xml(open_only), open_only);
    // session_id sets no length limit of its own; the limit of 64 characters belongs to
    // is_plain_session_id.
    EXPECT_EQ(session_id("<s><sessionId>" + big + "</sessionId></s>"), big);
    EXPECT_EQ(session_id("<s><sessionId>" + big), std::nullopt);
    EXPECT_EQ(element_text("<model>" + big + "</model>", "model"), big);
    // many candidates that all fail: each is passed once
    std::string many;
    // Each unit opens an element and breaks it with a bare "<", so the scan has to give up 100,000
    // times before it reaches the good one.
    for (int i = 0; i < 100000; ++i) many += "<sessionId>x<";
    EXPECT_EQ(session_id(many + "<sessionId>ok</sessionId>"), "ok");
    std::string empties;
    for (int i = 0; i < 100000; ++i) empties += "<audioCompressionType></audioCompressionType>";
    std::string all_mp3;
    for (int i = 0; i < 100000; ++i) all_mp3 += kMp3;
    EXPECT_EQ(mp3_channel_xml(empties), all_mp3);
}

// Work counted, not timed: the characters the scans pass over stay within a few times the
// size of the reply, however its candidates fail.
TEST(ChannelXml, ScansPassOverEachCharacterAFewTimesAtMost) {
    // Repeats a unit n times, so that a reply grows with the number of candidates in it.
    const auto times = [](const std::string& unit, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += unit;
        return s;
    };
    const std::string big(1 << 20, 'A');
    const int n = 20000;
    // Names the function a case goes through; the switch below maps it to the call.
    enum class Scan { session_id, model, mp3 };
    struct Case {
        const char* what;
        Scan scan;
        std::string reply;
        std::optional<std::string> result;
    } cases[] = {
        {"failed candidates before the one element", Scan::session_id,
         times("<sessionId>x<", n) + "<sessionId>ok</sessionId>", "ok"},
        {"failed candidates and no element", Scan::session_id, times("<sessionId>x<", n),
         std::nullopt},
        {"candidates closed by another tag, then the element", Scan::model,
         times("<model>a</modelName>", n) + "<model>b</model>", "b"},
        {"empty elements before the one with text", Scan::model,
         times("<model></model>", n) + "<model>y</model>", "y"},
        {"open tags nested deep", Scan::model, times("<model>", n) + "x</model>", "x"},
        {"one huge element", Scan::model, "<model>" + big + "</model>", big},
        {"one huge element never closed", Scan::session_id, "<s><sessionId>" + big, std::nullopt},
        {"many elements to rewrite", Scan::mp3,
         times("<audioCompressionType>G.711</audioCompressionType>", n),
         times("<audioCompressionType>MP3</audioCompressionType>", n)},
        {"failed candidates before the element to rewrite", Scan::mp3,
         times("<audioCompressionType>G<", n) + "<audioCompressionType>G</audioCompressionType>",
         times("<audioCompressionType>G<", n) + "<audioCompressionType>MP3</audioCompressionType>"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The counter keeps running across calls, so only the difference belongs to this case.
        const std::size_t before = reply_scan_count();
        std::optional<std::string> got;
        switch (k.scan) {
            case Scan::session_id:
                got = session_id(k.reply);
                break;
            case Scan::model:
                got = element_text(k.reply, "model");
                break;
            case Scan::mp3:
                got = mp3_channel_xml(k.reply);
                break;
        }
        const std::size_t work = reply_scan_count() - before;
        EXPECT_EQ(got, k.result);
        EXPECT_GE(work, k.reply.size() / 2);  // the count sees the scan at all
        // The bound is linear. For 20,000 units of "<sessionId>x<", 13 characters each, the reply
        // has 260,000 characters and the limit is 1,300,000. A scan that searched the whole rest
        // for a close tag at each candidate would pass over billions.
        EXPECT_LE(work, 5 * k.reply.size()) << work << " characters for " << k.reply.size();
    }
}

// A session id may hold letters, digits and ". _ ~ -", which need no escaping in a query, and must
// be 1 to 64 characters long. Line breaks have to be refused because the id ends up in the request
// line, where they would start a new header line.
TEST(ChannelXml, OnlyPlainSessionIdsAndIpv4AddressesPass) {
    EXPECT_TRUE(is_plain_session_id("aZ09._~-"));
    EXPECT_TRUE(is_plain_session_id(std::string(64, 'a')));
    for (const std::string& bad : std::vector<std::string>{"", "a b", "a\r\nX: y", "a/b", "a?b",
                                                           "a&b", "a%20", std::string(65, 'a')})
        EXPECT_FALSE(is_plain_session_id(bad)) << bad;
    EXPECT_TRUE(is_ipv4("192.168.0.11"));
    EXPECT_TRUE(is_ipv4("127.0.0.1"));
    // The last address is built with an explicit length of 10, so the NUL and the "x" after it are
    // part of the string. A check that went through a C string would stop at the NUL and see a
    // good address.
    for (const std::string& bad :
         std::vector<std::string>{"", "speaker.local", "10.0.0.1:80", " 10.0.0.1", "10.0.0.1\r\n",
                                  "10.0.0.256", "::1", "10.0.0", std::string("10.0.0.1\0x", 10)})
        EXPECT_FALSE(is_ipv4(bad)) << bad;
}

TEST(ChannelXml, UploadHeadLines) {
    // The whole head is compared, so the order of the lines and the blank line at the end count
    // too.
    EXPECT_EQ(upload_head("/p?sessionId=1", "10.1.2.3", "Digest x"),
              "PUT /p?sessionId=1 HTTP/1.1\r\nHost: 10.1.2.3\r\nAuthorization: Digest x\r\n"
              "Content-Type: application/octet-stream\r\nContent-Length: 0\r\n"
              "Connection: keep-alive\r\n\r\n");
    // no challenge seen: no Authorization line at all
    EXPECT_EQ(upload_head("/p", "10.1.2.3", "").find("Authorization"), std::string::npos);
}

// Both texts are limited to 80 characters, not bytes. An empty reason gives a fixed phrase for a
// connect failure, but empty brackets for a send failure.
TEST(SinkTexts, ConnectAndSendFailuresAreCutByCharacters) {
    EXPECT_EQ(connect_failure_text(""), "нет связи");
    EXPECT_EQ(connect_failure_text(std::string(100, 'x')), std::string(80, 'x'));
    std::string cyr;
    for (int i = 0; i < 100; ++i) cyr += "ж";
    // Each of these letters takes two bytes in UTF-8, so a cut at 80 bytes would leave only 40
    // characters.
    EXPECT_EQ(count_chars(connect_failure_text(cyr)), 80u);
    EXPECT_TRUE(is_valid_utf8(connect_failure_text(cyr)));

    EXPECT_EQ(send_failure_text(""), "связь оборвалась ()");
    const std::string ten = send_failure_text("abcdefghij");
    // The phrase with its opening bracket is 18 characters, so 18 + 10 + 1 makes 29.
    EXPECT_EQ(count_chars(ten), 29u);
    EXPECT_EQ(ten.back(), ')');
    const std::string seventy = send_failure_text(std::string(70, 'y'));
    // 18 + 70 + 1 would be 89. The cut comes after the closing bracket is added, so the bracket is
    // lost and 62 of the 70 letters stay.
    EXPECT_EQ(count_chars(seventy), 80u);
    EXPECT_NE(seventy.back(), ')');
    EXPECT_EQ(seventy, "связь оборвалась (" + std::string(62, 'y'));
}

TEST(BlockQueueTest, KeepsTheNewestAndHandsThemOutInOrder) {
    BlockQueue q;
    // The second argument is the most blocks the queue may hold. The 26th push drops the oldest
    // block, number 1, so the blocks handed out are 2 to 26.
    for (int i = 1; i <= 26; ++i) q.push_newest(engine::make_block({float(i)}), 25);
    EXPECT_EQ(q.size(), 25u);
    for (int i = 2; i <= 26; ++i) {
        auto b = q.try_pop();
        ASSERT_TRUE(b);
        EXPECT_EQ((*b)[0], float(i));
    }
    EXPECT_FALSE(q.try_pop());
    // On an empty queue pop_wait gives back an empty block once its time has run out.
    EXPECT_FALSE(q.pop_wait(std::chrono::milliseconds(10)));
}

TEST(BlockQueueTest, BlocksAreNotCopied) {
    BlockQueue q;
    auto b = engine::make_block(engine::Samples(960, 0.5f));
    q.push_newest(b, 25);
    // Comparing the pointers shows that the very same block comes out, not an equal one.
    EXPECT_EQ(q.pop_wait(std::chrono::milliseconds(10)).get(), b.get());
}

TEST(BlockQueueTest, TakerWaitsForTheBlocksItAskedForAndKeepsTheOrderAcrossTheRing) {
    BlockQueue q;
    // Blocks carry consecutive numbers, so a lost, doubled or swapped block makes next_out
    // disagree. No more than 7 blocks are queued at a time here, so the limit of 25 drops none.
    float next_in = 0, next_out = 0;
    auto push = [&](int n) {
        for (int i = 0; i < n; ++i) q.push_newest(engine::make_block({next_in++}), 25);
    };
    std::atomic<std::size_t> got{0};
    std::array<engine::Block, 4> out;
    const auto t0 = std::chrono::steady_clock::now();
    // The taker asks for three blocks with a long time-out. got is atomic because the test reads
    // it while the taker may still be running; out is read only after the join.
    std::thread taker([&] { got = q.pop_batch(out.data(), 3, std::chrono::seconds(20)); });
    push(2);
    // Gives a taker that was woken too early the time to return and show itself in got.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(got.load(), 0u);  // two blocks do not wake it
    push(1);
    taker.join();
    // Staying under 10 seconds shows that the third block ended the wait, not the 20-second
    // time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    ASSERT_EQ(got.load(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ((*out[i])[0], next_out++);

    // round the ring several times; a time-out hands out what there is, oldest first
    for (int round = 0; round < 20; ++round) {
        // Seven go in, four leave as a batch and three one by one, so each round starts empty and
        // 140 blocks pass through in all.
        push(7);
        const std::size_t n = q.pop_batch(out.data(), 4, std::chrono::milliseconds(10));
        ASSERT_EQ(n, 4u);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ((*out[i])[0], next_out++);
        while (auto b = q.try_pop()) EXPECT_EQ((*b)[0], next_out++);
    }
    push(2);
    // Only two of the four blocks asked for exist, so the call returns them when the time is up.
    // With none it returns 0.
    EXPECT_EQ(q.pop_batch(out.data(), 4, std::chrono::milliseconds(50)), 2u);
    EXPECT_EQ((*out[0])[0], next_out++);
    EXPECT_EQ((*out[1])[0], next_out++);
    EXPECT_EQ(q.pop_batch(out.data(), 4, std::chrono::milliseconds(10)), 0u);
}

// The sink's queue over ticks of the engine's clock: each tick pushes one numbered block, then
// the taker takes as the case says and trims a queue that stood above 5 blocks for 50 pushes.
TEST(BlockQueueTest, AStandingQueueIsTrimmedToItsNewestBlocksAndABurstThatDrainsIsKept) {
    struct Case {
        std::string name;
        std::size_t (*takes)(int tick, std::size_t size);  // blocks taken at this tick
        std::size_t dropped;                               // by the trim, over 200 ticks
    } cases[] = {
        // a 0.3 s pause of the link, then the speaker catches up four blocks a tick
        {"burst that drains", [](int t, std::size_t) -> std::size_t { return t < 15 ? 0 : 4; }, 0},
        // 0.5 s behind after a stall, then taken at the pace of the pushes: never drains
        {"standing backlog", [](int t, std::size_t) -> std::size_t { return t < 25 ? 0 : 1; }, 20},
        // high most of the time, yet down to the target every 0.9 s: not standing
        {"drains to the target each 0.9 s",
         [](int t, std::size_t size) -> std::size_t { return t % 45 == 44 ? size : 0; }, 0},
        // one block a tick short of the pushes every other tick: trimmed each time it stood
        {"slowly growing", [](int t, std::size_t) -> std::size_t { return t % 2; }, 60},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BlockQueue q(5);
        float next_in = 0, next_out = 0;
        std::size_t trimmed = 0;
        for (int tick = 0; tick < 200; ++tick) {
            next_out += static_cast<float>(q.push_newest(engine::make_block({next_in++}), 25));
            const std::size_t got = q.trim_standing(50);
            if (got > 0) {
                EXPECT_EQ(q.size(), 5u);  // the newest 0.1 s stays
                EXPECT_EQ(q.standing(), 0u);
                next_out += static_cast<float>(got);
            }
            trimmed += got;
            for (std::size_t n = std::min(k.takes(tick, q.size()), q.size()); n > 0; --n) {
                const engine::Block b = q.try_pop();
                EXPECT_EQ((*b)[0], next_out++);  // whole blocks, oldest first, none skipped
            }
        }
        EXPECT_EQ(trimmed, k.dropped);
    }
}

TEST(BlockQueueTest, StandingCountStartsAnewAfterADrainOrARestart) {
    BlockQueue q(5);
    for (int i = 0; i < 30; ++i) q.push_newest(engine::make_block({0.f}), 25);
    EXPECT_EQ(q.standing(), 25u);  // pushes 6 to 30 found it above 5
    EXPECT_EQ(q.trim_standing(26), 0u);
    q.restart_standing();
    EXPECT_EQ(q.standing(), 0u);
    q.push_newest(engine::make_block({0.f}), 25);
    EXPECT_EQ(q.standing(), 1u);
    for (int i = 0; i < 20; ++i) q.try_pop();
    EXPECT_EQ(q.standing(), 0u);  // down to 5: drained
    EXPECT_EQ(q.trim_standing(0), 0u);
}

}  // namespace
}  // namespace vemra::speakers
