// Transport operations: the current source and its two flags, between ticks.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/stream_source.hpp"

#include "tests/engine/engine_fakes.hpp"
#include "tests/engine/media_files.hpp"

namespace vemra::engine::test {
namespace {

struct Transport : ::testing::Test {
    std::shared_ptr<ScriptedSource> put(std::shared_ptr<ScriptedSource> s) {
        e.load_source(s);
        return s;
    }
    ScriptedEngine e{1};
};

TEST_F(Transport, EveryOperationIsSafeWithoutASource) {
    e.play();
    EXPECT_FALSE(e.playing);
    e.pause();
    EXPECT_FALSE(e.paused);
    e.stop();
    e.seek(3);
    e.unload();
    EXPECT_EQ(e.track.get(), nullptr);
    EXPECT_FALSE(e.playing);
}

TEST_F(Transport, PlayPauseStopFollowTheStateTable) {
    auto s = put(ScriptedSource::constant(0.1f));
    e.pause();  // stopped: nothing
    EXPECT_FALSE(e.playing);
    EXPECT_FALSE(e.paused);
    e.play();
    EXPECT_TRUE(e.playing);
    e._tick();
    EXPECT_EQ(s->reads.load(), 1);
    e.pause();
    EXPECT_TRUE(e.paused);
    e._tick();
    EXPECT_EQ(s->reads.load(), 1);  // a paused source is not read
    e.pause();
    EXPECT_FALSE(e.paused);
    e.pause();
    e.play();  // play resumes from paused
    EXPECT_TRUE(e.playing);
    EXPECT_FALSE(e.paused);
    e.stop();
    EXPECT_FALSE(e.playing);
    EXPECT_EQ(s->seeks, std::vector<double>{0.0});
    EXPECT_EQ(e.track.get(), s);  // stop keeps the source
    e._tick();
    EXPECT_EQ(s->reads.load(), 1);  // a stopped source is not read
    e.seek(7.5);                    // seeking while stopped moves without starting
    EXPECT_EQ(s->seeks.back(), 7.5);
    EXPECT_FALSE(e.playing);
    EXPECT_EQ(s->trims.size(), 0u);  // a file source is not live
}

TEST_F(Transport, OnlyResumingALiveSourceByPauseTrimsIt) {
    auto s = ScriptedSource::constant(0.1f);
    s->live_ = true;
    put(s);
    e.play();
    e.pause();
    e.play();  // resume by play: no trim
    EXPECT_TRUE(s->trims.empty());
    e.pause();
    e.pause();
    EXPECT_EQ(s->trims, std::vector<double>{3.0});
}

TEST_F(Transport, LoadKeepsTheFlagsAndClosesTheOldSource) {
    auto a = put(ScriptedSource::constant(0.1f));
    e.play();
    e.pause();
    auto b = put(ScriptedSource::constant(0.2f));
    EXPECT_EQ(a->closes.load(), 1);
    EXPECT_TRUE(e.playing);
    EXPECT_TRUE(e.paused);  // the new source stays silent until play
    e._tick();
    EXPECT_EQ(b->reads.load(), 0);
    e.play();
    auto c = put(ScriptedSource::constant(0.3f));  // while running: heard from the next tick
    e._tick();
    EXPECT_EQ(c->reads.load(), 1);
    e.unload();
    EXPECT_EQ(c->closes.load(), 1);
    EXPECT_EQ(e.track.get(), nullptr);
    EXPECT_FALSE(e.playing);
}

TEST_F(Transport, PlayOnAFinishedTrackReportsTheEndOnceMore) {
    auto s = put(std::make_shared<ScriptedSource>(Samples(100, 0.1f)));
    std::atomic<int> ends{0};
    e.set_on_track_end([&] { ++ends; });
    e.play();
    e._tick();
    EXPECT_FALSE(e.playing);
    e.play();
    e._tick();
    EXPECT_FALSE(e.playing);
    EXPECT_TRUE(wait_for([&] { return ends.load() == 2; }));
    e.stop();  // rewinds, so play starts it again
    e.play();
    e._tick();
    EXPECT_FALSE(e.playing);
    EXPECT_TRUE(wait_for([&] { return ends.load() == 3; }));
}

// With real files made by ffmpeg.
struct FileTransport : ::testing::Test {
    static void SetUpTestSuite() {
        media = new MediaFiles();
        media->tone("a.flac", "-metadata title=First", 0.5);
        media->tone("b.ogg", "-c:a libvorbis", 1.0);
        vemra::test::write_file(media->path("broken.mp3"), std::string(5000, 'x'));
    }
    static void TearDownTestSuite() {
        delete media;
        media = nullptr;
    }
    static MediaFiles* media;
    ScriptedEngine e{2};
};
MediaFiles* FileTransport::media = nullptr;

TEST_F(FileTransport, AFileThatDoesNotOpenLeavesTheEngineAsItWas) {
    auto a = e.load(media->path("a.flac"));
    EXPECT_EQ(a->title(), "First");
    e.play();
    e._tick();
    const double pos = a->position();
    for (const char* bad : {"broken.mp3", "nothing-here.wav"}) {
        EXPECT_THROW(e.load(media->path(bad)), std::runtime_error) << bad;
        EXPECT_EQ(e.track.get(), a);
        EXPECT_TRUE(e.playing);
        EXPECT_FALSE(e.paused);
        EXPECT_EQ(a->position(), pos);
    }
    e._tick();  // the old track plays on
    EXPECT_NEAR(a->position(), pos + BLOCK_SEC, 1e-9);
}

TEST_F(FileTransport, AFileTrackRunsToItsEndWhichIsReportedOnce) {
    auto sinks = attach_sinks(e, 2);
    std::atomic<int> ends{0};
    e.set_on_track_end([&] { ++ends; });
    auto b = e.load(media->path("b.ogg"));
    e.play();
    int ticks = 0;
    while (e.playing && ticks < 500) {
        e._tick();
        ++ticks;
    }
    EXPECT_NEAR(ticks, 50, 3);  // one second of 20 ms blocks
    EXPECT_TRUE(b->finished());
    EXPECT_TRUE(wait_for([&] { return ends.load() == 1; }));
    e._tick();
    EXPECT_EQ(ends.load(), 1);
    // Stop rewinds the file: it plays again from the start.
    e.stop();
    EXPECT_EQ(b->position(), 0.0);
    e.play();
    e._tick();
    EXPECT_EQ(b->position(), BLOCK_SEC);
    EXPECT_GT(e.levels.get(0), 0.05);
}

TEST_F(FileTransport, AStationReplacesTheFileAndUnloadEndsItsConnection) {
    auto a = e.load(media->path("a.flac"));
    e.play();
    // Nothing listens there: the station keeps trying, which is all this needs.
    auto station = e.load_stream("http://127.0.0.1:9/stream", "Тест");
    EXPECT_EQ(e.track.get(), station);
    EXPECT_TRUE(station->live());
    EXPECT_EQ(station->name(), "Тест");
    EXPECT_TRUE(e.playing) << "a running transport stays running with the new source";
    EXPECT_TRUE(station->connection_running());
    e._tick();
    EXPECT_EQ(station->position(), 0.0) << "no sound before the buffer is full";

    e.unload();
    EXPECT_EQ(e.track.get(), nullptr);
    for (int i = 0; i < 200 && station->connection_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(station->connection_running()) << "unload closes the station";
}

}  // namespace
}  // namespace vemra::engine::test
