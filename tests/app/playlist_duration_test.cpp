// Measuring files for the playlist: real files made by the ffmpeg CLI.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <utility>

#include "app/duration_scan.hpp"
#include "tests/engine/media_files.hpp"

namespace vemra::app {
namespace {

using engine::test::MediaFiles;

TEST(Duration, ContainerLengthOrZero) {
    MediaFiles media;
    const std::string wav = media.tone("two.wav", "", 2.0);
    const std::string mp3 = media.tone("three.mp3", "-b:a 128k", 3.0);
    vemra::test::write_file(media.path("notes.mp3"), "this is not audio at all\n");
    std::filesystem::create_directories(media.path("folder.mp3"));

    EXPECT_NEAR(measure_duration(wav), 2.0, 0.05);
    EXPECT_NEAR(measure_duration(mp3), 3.0, 0.1);
    EXPECT_EQ(measure_duration(media.path("missing.mp3")), 0.0);
    EXPECT_EQ(measure_duration(media.path("notes.mp3")), 0.0);
    EXPECT_EQ(measure_duration(media.path("folder.mp3")), 0.0);
    EXPECT_EQ(measure_duration(""), 0.0);
}

TEST(Duration, ScanReportsEveryPathInOrderOnItsOwnThread) {
    MediaFiles media;
    const std::string wav = media.tone("one.wav", "", 1.0);
    const std::vector<std::string> todo = {wav, media.path("gone.wav"), wav};

    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<std::string, double>> got;
    std::thread::id reporter;
    start_duration_scan(todo, [&](const std::string& p, double d) {
        std::lock_guard g(m);
        reporter = std::this_thread::get_id();
        got.emplace_back(p, d);
        cv.notify_all();
    });
    // The wait releases the mutex so that the callback can store results, and its size check also
    // counts reports made before the wait began. The lock is held again afterwards, while got and
    // reporter are read.
    std::unique_lock lk(m);
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(60), [&] { return got.size() == 3; }));
    EXPECT_TRUE(reporter != std::this_thread::get_id());
    EXPECT_EQ(got[0].first, wav);
    EXPECT_NEAR(got[0].second, 1.0, 0.05);
    EXPECT_EQ(got[1], std::make_pair(media.path("gone.wav"), 0.0));
    // A path listed twice is reported twice, with an equal length.
    EXPECT_EQ(got[2], got[0]);
}

}  // namespace
}  // namespace vemra::app
