// The file source on real files made by the ffmpeg CLI.
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/file_source.hpp"
#include "tests/engine/media_files.hpp"

namespace vemra::engine::test {
namespace {

// The media files are made once for the whole suite and shared through a static pointer, because
// making them for every test would repeat all the ffmpeg runs. Tests must leave the existing files
// unchanged, since later tests read them too.
class FileSourceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        media = new MediaFiles();
        const std::string tags = "-metadata title=T1 -metadata artist=A1 ";
        media->tone("tone.wav", tags);
        media->tone("tone.mp3", tags + "-b:a 128k");
        media->tone("tone.flac", tags);
        media->tone("tone.ogg", tags + "-c:a libvorbis");
        media->tone("title_only.flac", "-metadata title=Only");
        media->tone("artist_only.flac", "-metadata artist=Someone");
        media->tone("other_case.flac", "-metadata Title=T2 -metadata Artist=A2");
        media->tone("plain.wav", "-map_metadata -1 -fflags +bitexact");
        media->ffmpeg("-f lavfi -i color=c=red:s=16x16:d=1 -c:v ffv1", "video.mkv");
        std::string junk(20000, '\0');
        // A fixed formula rather than random numbers, so the junk has the same bytes on every run.
        for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919u) >> 3);
        vemra::test::write_file(media->path("junk.mp3"), junk);
        media->truncated("tone.wav", "half.wav", 0.5);
        media->truncated("tone.mp3", "half.mp3", 0.5);
        media->ffmpeg("-f lavfi -i anullsrc=r=44100 -frames:a 0", "empty.wav");
        std::string flac = vemra::test::read_file(media->path("tone.flac"));
        // Overwrites 3000 bytes from the middle on and keeps the file's length, so the first half
        // still decodes and the failure comes during playback, not on opening.
        for (std::size_t i = flac.size() / 2; i < flac.size() / 2 + 3000; ++i)
            flac[i] = static_cast<char>((i * 7919u) >> 3);
        vemra::test::write_file(media->path("broken_middle.flac"), flac);
        media->tone("stereo.ogg", "-c:a libvorbis", 1.0);
        media->ffmpeg(
            "-f lavfi -i sine=frequency=1000:sample_rate=22050:duration=1 -ac 1 -c:a libvorbis",
            "mono.ogg");
        // Ogg allows whole streams to be joined end to end. Here one second of 44.1 kHz stereo is
        // followed by one second of 22.05 kHz mono, so the format changes inside a single file.
        vemra::test::write_file(media->path("chained.ogg"),
                                vemra::test::read_file(media->path("stereo.ogg")) +
                                    vemra::test::read_file(media->path("mono.ogg")));
    }
    static void TearDownTestSuite() {
        delete media;
        media = nullptr;
    }
    static MediaFiles* media;
};
MediaFiles* FileSourceTest::media = nullptr;

TEST_F(FileSourceTest, EachFormatDecodesToTheToneAt48kMono) {
    struct Case {
        const char* file;
        const char* title;  // ogg keeps its tags on the stream, not the container
    };
    for (const Case c : {Case{"tone.wav", "A1 - T1"}, Case{"tone.mp3", "A1 - T1"},
                         Case{"tone.flac", "A1 - T1"}, Case{"tone.ogg", ""}}) {
        SCOPED_TRACE(c.file);
        FileSource s(media->path(c.file));
        EXPECT_NEAR(s.duration(), 2.0, 0.1);
        // src_rate() reports the rate of the file, although the samples are handed out at SR.
        EXPECT_EQ(s.src_rate(), 44100);
        EXPECT_GT(s.bitrate(), 0);
        EXPECT_EQ(s.title(), c.title);
        EXPECT_FALSE(s.live());
        const Samples all = drain(s);
        EXPECT_NEAR(static_cast<double>(all.size()) / SR, 2.0, 0.1);
        EXPECT_EQ(s.position(), static_cast<double>(all.size()) / SR);
        // Stops here if too little was decoded, as the measurements below reach up to sample 24000
        // + 48000 = 72000.
        ASSERT_GT(all.size(), 72000u);
        EXPECT_NEAR(zero_crossing_hz(all, 24000, 48000), 1000.0, 2.0);
        EXPECT_GT(rms(all, 24000, 48000), 0.05);
    }
    // The integer division accepts 120 to 129.
    EXPECT_EQ(FileSource(media->path("tone.mp3")).bitrate() / 10, 12);  // about 128 kbit/s
    EXPECT_EQ(FileSource(media->path("tone.wav")).bitrate(), 1411);     // 44.1 kHz x 16 bit x 2
}

TEST_F(FileSourceTest, TitleComesFromContainerTagsWithExactKeyCase) {
    EXPECT_EQ(FileSource(media->path("title_only.flac")).title(), "Only");
    // An artist without a title gives no text at all, just as track_title("A", "") does below.
    EXPECT_EQ(FileSource(media->path("artist_only.flac")).title(), "");
    EXPECT_EQ(FileSource(media->path("other_case.flac")).title(), "");
    EXPECT_EQ(FileSource(media->path("plain.wav")).title(), "");
    EXPECT_EQ(track_title("A", "B"), "A - B");
    EXPECT_EQ(track_title("", "B"), "B");
    EXPECT_EQ(track_title("A", ""), "");
}

TEST_F(FileSourceTest, LastReadIsPaddedAndFinishesTheSourceAtOnce) {
    FileSource s(media->path("tone.wav"));
    // Asking for nothing yields nothing and leaves the position alone.
    EXPECT_TRUE(s.read(0).empty());
    EXPECT_EQ(s.position(), 0.0);
    double before = 0;
    while (true) {
        before = s.position();
        const Samples b = s.read(BLOCK);
        ASSERT_EQ(b.size(), static_cast<std::size_t>(BLOCK));
        // Checked straight after the read: the source must report its end together with the last,
        // partly filled block, not one read later.
        if (s.finished()) {
            // The position advances by real samples only, so the difference tells where the
            // padding starts. It is rounded because it comes from subtracting two fractions of a
            // second.
            const auto real = static_cast<std::size_t>(std::llround((s.position() - before) * SR));
            EXPECT_LT(real, static_cast<std::size_t>(BLOCK));
            for (std::size_t i = real; i < b.size(); ++i) ASSERT_EQ(b[i], 0.f);
            break;
        }
        ASSERT_EQ(std::llround((s.position() - before) * SR), BLOCK);
        // Ends the loop if a two-second file never reports its end.
        ASSERT_LT(s.position(), 3.0);
    }
    const double end = s.position();
    const Samples after = s.read(BLOCK);
    for (float x : after) ASSERT_EQ(x, 0.f);
    EXPECT_EQ(s.position(), end);
    EXPECT_TRUE(s.finished());

    // Rewinding a finished file plays it again from the start.
    s.seek(0);
    EXPECT_FALSE(s.finished());
    EXPECT_EQ(s.position(), 0.0);
    const Samples again = drain(s);
    EXPECT_NEAR(static_cast<double>(again.size()) / SR, end, 0.01);
}

TEST_F(FileSourceTest, SeekClampsAndSetsThePosition) {
    FileSource s(media->path("tone.wav"));
    // With a duration of 2.0, seeking to 1000 lands half a second before the end, at 1.5 s or
    // sample 72000. Negative times go to 0, and 1.00001 s, which is 48000.48 samples, is cut to
    // 48000.
    const double d = s.duration();
    struct Case {
        double to;
        std::int64_t pos;
    };
    for (const Case c : {Case{-5, 0}, Case{1000, static_cast<std::int64_t>((d - 0.5) * SR)},
                         Case{1.00001, 48000}, Case{0.5, 24000}}) {
        s.seek(c.to);
        EXPECT_EQ(s.position(), static_cast<double>(c.pos) / SR) << "seek " << c.to;
    }
}

TEST_F(FileSourceTest, SeekLandsWhereLinearPlaybackWouldBe) {
    FileSource linear(media->path("tone.wav"));
    const Samples all = drain(linear);
    FileSource s(media->path("tone.wav"));
    // Reading first means the seek has to deal with a decoder and resampler already in use, not a
    // freshly opened file.
    s.read(BLOCK);
    s.seek(1.0);
    const Samples part = s.read(4800);
    // An exact comparison works because the position is a whole number of samples divided by SR:
    // 48000 + 4800 = 52800, and 52800 / 48000 is 1.1.
    EXPECT_EQ(s.position(), 1.1);
    double worst = 0;
    for (std::size_t i = 500; i < part.size(); ++i)  // past the fresh resampler's warm-up
        worst = std::max(worst, double(std::abs(part[i] - all[48000 + i])));
    EXPECT_LT(worst, 0.01);
}

TEST_F(FileSourceTest, Mp3SeekPlaysTheRestOfTheFile) {
    FileSource s(media->path("tone.mp3"));
    s.seek(1.0);
    // The reported position is exactly the requested one, while the amount of audio that follows
    // is only checked to within 0.1 s.
    EXPECT_EQ(s.position(), 1.0);
    const Samples rest = drain(s);
    EXPECT_NEAR(static_cast<double>(rest.size()) / SR, s.duration() - 1.0, 0.1);
    ASSERT_GT(rest.size(), 30000u);
    EXPECT_NEAR(zero_crossing_hz(rest, 4800, 24000), 1000.0, 4.0);
}

TEST_F(FileSourceTest, FilesThatCannotServeFailInTheConstructor) {
    // Three different reasons to refuse: no such file, bytes that are not media, and a valid file
    // holding video but no audio.
    for (const char* f : {"missing.mp3", "junk.mp3", "video.mkv"}) {
        SCOPED_TRACE(f);
        try {
            FileSource s(media->path(f));
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_STRNE(e.what(), "");
        }
    }
    EXPECT_THROW(FileSource(""), std::runtime_error);
    // The C call would open the file named before the NUL.
    EXPECT_THROW(FileSource(media->path("plain.wav") + std::string(1, '\0') + ".mp3"),
                 std::runtime_error);
}

TEST_F(FileSourceTest, TruncatedFilesPlayWhatTheyHoldThenFinish) {
    for (const char* f : {"half.wav", "half.mp3"}) {
        SCOPED_TRACE(f);
        FileSource s(media->path(f));
        const Samples all = drain(s);
        EXPECT_TRUE(s.finished());
        // Half of a two-second file, with room for what is lost at the cut.
        EXPECT_NEAR(static_cast<double>(all.size()) / SR, 1.0, 0.15);
        EXPECT_NEAR(zero_crossing_hz(all, 4800, 24000), 1000.0, 4.0);
    }
}

TEST_F(FileSourceTest, AFileWithoutSamplesIsFinishedAfterItsFirstRead) {
    FileSource s(media->path("empty.wav"));
    EXPECT_EQ(s.duration(), 0.0);
    // Even with nothing to decode, the caller gets a full block of zeros, and the position does
    // not count them.
    EXPECT_EQ(s.read(BLOCK), Samples(BLOCK, 0.f));
    EXPECT_TRUE(s.finished());
    EXPECT_EQ(s.position(), 0.0);
    s.seek(30);  // without a duration every seek goes to the start
    EXPECT_EQ(s.position(), 0.0);
}

TEST_F(FileSourceTest, ADecodingFailureMidwayEndsTheFileQuietly) {
    FileSource s(media->path("broken_middle.flac"));
    ::testing::internal::CaptureStdout();
    // Standard output is captured around the drain to show that the damage ends playback without
    // any message.
    const Samples all = drain(s);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(s.finished());
    EXPECT_GT(all.size(), 24000u);  // what came before the damage is played
    // The upper bound is 2.1 s: playback may stop at the damage or get past it, but must not run
    // longer than the undamaged file.
    EXPECT_LT(all.size(), 2u * 48000u + 4800u);
    EXPECT_NEAR(zero_crossing_hz(all, 4800, 19200), 1000.0, 4.0);
    EXPECT_EQ(s.read(BLOCK), Samples(BLOCK, 0.f));
}

TEST_F(FileSourceTest, AChainedFileThatChangesChannelsAndRateMidwayPlaysOn) {
    FileSource s(media->path("chained.ogg"));
    const Samples all = drain(s);
    EXPECT_NEAR(static_cast<double>(all.size()) / SR, 2.0, 0.1);
    ASSERT_GT(all.size(), 90000u);
    // This window ends at sample 43200, before the join at about 48000.
    EXPECT_NEAR(zero_crossing_hz(all, 4800, 38400), 1000.0, 4.0);   // stereo, 44.1 kHz
    // Starts about 0.1 s after the join. If the 22.05 kHz part were still converted as 44.1 kHz,
    // it would play twice as fast and measure 2000 Hz.
    EXPECT_NEAR(zero_crossing_hz(all, 52800, 38400), 1000.0, 4.0);  // mono, 22.05 kHz
}

TEST_F(FileSourceTest, APathIsNeverTakenForAnotherProtocol) {
    std::filesystem::copy_file(media->path("tone.wav"), media->path("http:local.wav"));
    const auto cwd = std::filesystem::current_path();
    // The name has to be passed as a relative path, since with a directory in front it would no
    // longer begin with "http:".
    std::filesystem::current_path(media->dir());
    EXPECT_EQ(FileSource("http:local.wav").title(), "A1 - T1");
    try {
        FileSource s("http://127.0.0.1:9/stream.mp3");
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
        // This is the error for a missing local file, which shows that the text was looked up as a
        // path and no connection was tried.
        EXPECT_STREQ(e.what(), "No such file or directory");
    }
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    std::filesystem::current_path(cwd);
}

}  // namespace
}  // namespace vemra::engine::test
