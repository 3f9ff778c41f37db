// Rules of the radio connection that need no network: addresses, playlists, bit rate, texts.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

#include "engine/cp1251.hpp"
#include "engine/playlist_fetch.hpp"
#include "engine/stream_rules.hpp"
#include "engine/stream_source.hpp"

namespace {

using namespace vemra::engine;

// An address counts only when the scheme starts the string, in either case, and a host follows it.
// Finding "http" somewhere in the text is not enough.
TEST(StreamAddress, OnlyHttpAndHttpsAreStationAddresses) {
    for (const char* ok : {"http://a/b", "https://a/b", "HTTP://A/B", "Https://x"})
        EXPECT_TRUE(is_http_url(ok)) << ok;
    for (const char* bad : {"file:///etc/passwd", "FILE:///etc/passwd", "concat:http://a|b",
                            "pipe:0", "subfile:,,start,0,end,0,,:http://a", "httpproxy://a",
                            "http:/a", "ftp://a", "data:text/plain,x", "/etc/passwd", "", "http://",
                            "https:///etc/passwd", " http://a", "http://a b"})
        EXPECT_FALSE(is_http_url(bad)) << bad;
}

// The ending is judged on what stands before the "?": "X.PLS?sid=1&q=.mp3" is a playlist, while
// "s.mp3?file=.pls" is not. ".m3u8" must not match as ".m3u", and "/pls" lacks the dot.
TEST(StreamAddress, PlaylistIsTheEndOfThePathInAnyCase) {
    struct Case {
        const char* url;
        bool playlist;
    };
    for (const Case& c : {Case{"http://a/x.pls", true}, Case{"http://a/X.PLS?sid=1&q=.mp3", true},
                          Case{"http://a/list.M3U", true}, Case{"http://a/live.m3u8", false},
                          Case{"http://a/s.mp3?file=.pls", false}, Case{"http://a/pls", false}})
        EXPECT_EQ(is_playlist_url(c.url), c.playlist) << c.url;
}

TEST(StreamAddress, StreamLineIsTheFirstHttpLine) {
    struct Case {
        const char* what;
        const char* body;
        const char* line;
    };
    // Unlike is_http_url, the scheme is matched here in lower case only, so sharing that check
    // would break the second row. Spaces around a line or around the value after "File2=" are cut.
    // An empty result means no line fitted.
    const Case cases[] = {
        {"pls: ftp entry passed over",
         "[playlist]\r\nNumberOfEntries=2\r\nFile1=ftp://a/s\r\n"
         "Title1=x\r\nFile2= http://b/s \r\n",
         "http://b/s"},
        {"pls: capital HTTP value passed over", "[playlist]\nFile1=HTTP://a/s\nfile2=http://b/s\n",
         "http://b/s"},
        {"m3u: comments first", "#EXTM3U\n#EXTINF:-1,Radio\n  http://c/s?x=1  \n#x\nhttp://d\n",
         "http://c/s?x=1"},
        {"bare carriage returns end lines", "#a\rhttps://e/s\r", "https://e/s"},
        {"FILE entry value counts", "FILE1=http://f/s", "http://f/s"},
        {"no http line", "[playlist]\nFile1=file:///etc/passwd\n/local/path.mp3\n", ""},
        {"empty body", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(pick_stream_line(c.body), c.line) << c.what;
}

TEST(StreamAddress, PlainAddressIsOpenedWithoutAnyFetch) {
    std::atomic<bool> run{true};
    // Port 9 on loopback is closed: a fetch would throw.
    EXPECT_EQ(resolve_station("http://127.0.0.1:9/live.m3u8", run), "http://127.0.0.1:9/live.m3u8");
    // Host and port are the same as above, so the ".pls" ending alone leads to the fetch and its
    // exception.
    EXPECT_THROW(resolve_station("http://127.0.0.1:9/x.pls", run), std::runtime_error);
}

TEST(StreamBitrate, IcyBrFirstElseTheInputRate) {
    struct Case {
        std::optional<std::string> icy_br;
        long long input;
        int kbps;
    };
    // The header is in kilobits and the input rate in bits per second, divided by 1000 and cut
    // down: 127999 gives 127. A list yields its first number, and the header wins over the input,
    // so "128,128" with 64000 gives 128. "12x" is rejected whole, not read as 12, and "0" counts
    // as no header. With neither source the result is 0.
    const Case cases[] = {
        {"128", 0, 128},    {"128,128", 64000, 128},   {" 64 ", 0, 64},
        {"0", 127999, 127}, {std::nullopt, 96000, 96}, {"abc", 56000, 56},
        {"", 0, 0},         {"12x", 32000, 32},        {"0", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pick_bitrate(c.icy_br, c.input), c.kbps) << c.icy_br.value_or("(none)");
}

TEST(StreamFormat, ContentTypeNamesMp3OrAacOnly) {
    struct Case {
        const char* content_type;
        const char* demuxer;
    };
    // Parameters after ";" and outer spaces are dropped, then the whole type is compared without
    // regard to case. A prefix match would be wrong: "audio/mpegurl" begins with "audio/mpeg" but
    // names a playlist.
    const Case cases[] = {
        {"audio/mpeg", "mp3"},
        {"Audio/MPEG; charset=binary", "mp3"},
        {" audio/mp3 ", "mp3"},
        {"audio/x-mpeg", "mp3"},
        {"audio/aacp", "aac"},
        {"audio/AAC", "aac"},
        {"audio/x-aac;q=1", "aac"},
        {"application/ogg", ""},
        {"audio/ogg", ""},
        {"audio/mpegurl", ""},
        {"application/octet-stream", ""},
        {"text/html", ""},
        {"", ""},
        {";audio/mpeg", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(demuxer_of_content_type(c.content_type), c.demuxer) << c.content_type;
}

TEST(StreamText, Windows1251TableCoversCyrillicAndMarks) {
    EXPECT_EQ(cp1251_to_utf8("\xCF\xF0\xE8\xE2\xE5\xF2"), "Привет");
    // These letters and marks lie outside the unbroken run 0xC0 to 0xFF, so they need table
    // entries of their own.
    EXPECT_EQ(cp1251_to_utf8("\xA8\xB8 \xB9 \x88 \x96 \xAB\xBB"), "Ёё № € – «»");
    // Both ends of each case's run: 0xC0 is U+0410, and 0xFF, 63 places on, is U+044F.
    EXPECT_EQ(cp1251_to_utf8("\xC0\xDF\xE0\xFF"), "АЯая");
    EXPECT_EQ(cp1251_to_utf8("plain"), "plain");
    // 0x98 has no character in Windows-1251. One such byte voids the whole result, though 0xCF
    // before it is valid, and that lets a caller tell a failed decoding from a text.
    EXPECT_EQ(cp1251_to_utf8("\xCF\x98"), std::nullopt);
}

TEST(StreamText, FixTextDecodesAndJoinsLines) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    };
    // UTF-8 is tried first, then Windows-1251. "A\x98\xCF" fails both, so each of its two bad
    // bytes becomes U+FFFD, written EF BF BD. Lines are trimmed, empty ones dropped and the rest
    // joined with " - ".
    const Case cases[] = {
        {"UTF-8 stays", "Кино - Группа крови", "Кино - Группа крови"},
        {"Windows-1251 becomes Cyrillic", "\xCA\xE8\xED\xEE - \xC3\xF0\xF3\xEF\xEF\xE0",
         "Кино - Группа"},
        {"neither: replacement where UTF-8 fails", "A\x98\xCF", "A\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"trailing CRLF goes", "Song\r\n", "Song"},
        {"two lines joined", " Artist \r\n\r\n Title ", "Artist - Title"},
        {"bare CR splits too", "A\rB", "A - B"},
        {"ends trimmed, inner spaces kept", "  a  b  ", "a  b"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(StreamSource::_fix_text(c.bytes), c.text) << c.what;
}

TEST(StreamText, TitleOfSpacesAndHyphensSaysNothing) {
    for (const char* empty : {"", " ", " - ", "--", "- -"})
        EXPECT_FALSE(title_says_something(empty));
    // One other character is enough, even between hyphens.
    for (const char* some : {"a", " - a", "-1-"}) EXPECT_TRUE(title_says_something(some));
}

TEST(StreamPackets, FiftyBadPacketsAreSkippedTheFiftyFirstFails) {
    BadPacketRun run;
    for (int i = 0; i < 50; ++i) ASSERT_FALSE(run.bad()) << i;
    EXPECT_TRUE(run.bad());

    BadPacketRun again;
    // Stops one short of the limit, so the run is still tolerated when the good packet arrives.
    for (int i = 0; i < 49; ++i) again.bad();
    again.good();  // one good packet starts the count again
    // Without the reset, the second pass here would be the 51st bad packet and fail.
    for (int i = 0; i < 50; ++i) ASSERT_FALSE(again.bad()) << i;
    EXPECT_TRUE(again.bad());
}

TEST(StreamPackets, WhatEndsTheStreamAndWhatIsOneBadPacket) {
    constexpr int kNoKnownError = -50531338;  // FFmpeg 5.1's AAC decoder on some cut frames
    // The same code is judged twice, since its meaning depends on the call that returned it: EIO
    // ends the stream when reading but is one bad packet when decoding. An unknown code also
    // counts as a refused packet, so a list of known errors would not do. Lack of memory and "try
    // again" are neither.
    const struct Case {
        const char* what;
        int code;
        bool ended;    // as a read failure
        bool refused;  // as a decoding failure
    } cases[] = {
        {"end of the input", AVERROR_EOF, true, false},
        {"closed stream of no length", AVERROR(EIO), true, true},
        {"reset by the peer", AVERROR(ECONNRESET), false, true},
        {"timed out", AVERROR(ETIMEDOUT), false, true},
        {"invalid data", AVERROR_INVALIDDATA, false, true},
        {"not yet implemented", AVERROR_PATCHWELCOME, false, true},
        {"a code of no known error", kNoKnownError, false, true},
        {"no memory", AVERROR(ENOMEM), false, false},
        {"try again", AVERROR(EAGAIN), false, false},
        {"success", 0, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stream_ended(c.code), c.ended) << c.what;
        EXPECT_EQ(decoder_refused_packet(c.code), c.refused) << c.what;
    }
}

TEST(StreamTlsText, CertificateFailuresOfEitherTlsLayerAreKnown) {
    // The wording differs between GnuTLS and OpenSSL, and the lines keep their trailing newline,
    // so the match must work on part of the text.
    for (const char* line :
         {"The certificate is NOT trusted. The certificate issuer is unknown.\n",
          "Peer certificate failed verification\n", "Error in the certificate verification.\n",
          "error:0A000086:SSL routines::certificate verify failed\n"})
        EXPECT_TRUE(certificate_refused(line)) << line;
    // Other handshake failures must not be reported as a certificate problem.
    for (const char* line :
         {"", "An unexpected TLS packet was received.\n", "Unable to negotiate TLS/SSL session\n"})
        EXPECT_FALSE(certificate_refused(line)) << line;
}

}  // namespace
