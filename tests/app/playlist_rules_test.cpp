// Rules of the playlist and the station list that need no window.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/playlist_rules.hpp"
#include "tests/support/temp_env.hpp"

namespace vemra::app {
namespace {

namespace fs = std::filesystem;
using config::Json;

// Runs the playlist and station rules on tables of input and checks the exact text, row or path
// list that comes back. The folder tests share a fixture that builds a small tree on disk anew for
// each test, and this helper turns its paths into the QString form the rules take and return. Row
// arguments count from 0 while labels count from 1, and -1 stands for no row. Labels are both
// joined and split here, so a change to the number prefix or the three-space gap has to be made on
// both sides. The row choice gets its random source as an argument, which lets a test script the
// draws or forbid them.
QString q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// The extension needs a dot before it and must end the last path part: a bare "mp3", "a.mp3.txt"
// and a file "x" inside a folder "dir.mp3" are all refused.
TEST(PlaylistNames, AudioExtensionsAnyCase) {
    const struct {
        const char* path;
        bool audio;
    } cases[] = {
        {"Track.MP3", true}, {"track.mp3", true},
        {"a.wav", true},     {"a.flac", true},
        {"a.ogg", true},     {"a.m4a", true},
        {"a.AAC", true},     {"a.wma", true},
        {"a.Opus", true},    {"notes.txt", false},
        {"mp3", false},      {"a.mp3.txt", false},
        {"a.mp4", false},    {"/music/dir.mp3/x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_audio_name(QString::fromUtf8(c.path)), c.audio) << c.path;
    // Long names decide by their tail, also after letters that lower-case to two characters.
    EXPECT_TRUE(is_audio_name(QString::fromUtf8("/Музыка/Очень длинное название песни.FLAC")));
    // The bytes C4 B0 are the UTF-8 form of U+0130, which lower-cases to two characters. Three of
    // them make the lowered text three characters longer, so a position counted in the original
    // would miss ".opus" in the lowered copy.
    EXPECT_TRUE(is_audio_name(QString::fromUtf8("/m/\xC4\xB0\xC4\xB0\xC4\xB0.OPUS")));
    // The name holds ".mp3" but ends in a space and another letter, so finding the extension
    // somewhere inside the name is not enough.
    EXPECT_FALSE(is_audio_name(QString::fromUtf8("/m/\xC4\xB0.mp3 \xC4\xB0")));
}

// Both slash and backslash separate folders, whatever the platform. Only the last extension is
// dropped, so "a.b.mp3" shows as "a.b". Leading dots do not start an extension: ".mp3" and "..mp3"
// keep their whole name rather than show as nothing or as a lone dot. A dot in a folder name, as
// in "/m.d/noext", plays no part.
TEST(PlaylistNames, NameWithoutFolderAndExtension) {
    const struct {
        const char* path;
        const char* file;
        const char* shown;
    } cases[] = {
        {"/m/Song.mp3", "Song.mp3", "Song"}, {"C:\\m\\a.b.mp3", "a.b.mp3", "a.b"},
        {"/m/.mp3", ".mp3", ".mp3"},         {"/m/..mp3", "..mp3", "..mp3"},
        {"/m.d/noext", "noext", "noext"},    {"mix/x\\y/Песня.flac", "Песня.flac", "Песня"},
        {"plain.ogg", "plain.ogg", "plain"}, {"/m/a.", "a.", "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_name(QString::fromUtf8(c.path)), QString::fromUtf8(c.file)) << c.path;
        EXPECT_EQ(display_name(QString::fromUtf8(c.path)), QString::fromUtf8(c.shown)) << c.path;
    }
}

// The tree mixes audio names with others at two levels and adds an empty folder and a link to a
// folder outside the root. An entry added here can change the exact lists that several tests
// expect.
class FolderWalk : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = env_.root() / "music";
        for (const char* f : {"B.mp3", "a.mp3", "10.mp3", "2.mp3", "notes.txt", "cover.jpg"})
            touch(root_ / f);
        touch(root_ / "sub" / "deep" / "z.opus");
        touch(root_ / "sub" / "x.FLAC");
        touch(root_ / "sub" / "readme");
        fs::create_directories(root_ / "empty");
        touch(env_.root() / "elsewhere" / "linked.mp3");
        // The link's target holds an audio file, so a walk that followed links would show it as an
        // extra path in the result for the root.
        fs::create_directory_symlink(env_.root() / "elsewhere", root_ / "link");
    }
    // Creates the parent folders first, so the nested paths need no setup of their own. The
    // content is a plain "x", not audio, so the walk can only go by names.
    static void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        test::write_file(p, "x");
    }
    test::TempEnv env_;
    fs::path root_;
};

// Code point order puts "10" before "2" and "B" before "a", unlike a numeric or case-blind sort.
// "sub/x.FLAC" comes before "sub/deep/z.opus" although "deep" sorts before "x", because a folder's
// own files precede its subfolders. The file behind "link" is absent: a link met during the walk
// is not entered.
TEST_F(FolderWalk, OwnFilesByCodePointThenSubfoldersTopDown) {
    const QString top = q(root_);
    const QStringList want = {top + "/10.mp3", top + "/2.mp3",      top + "/B.mp3",
                              top + "/a.mp3",  top + "/sub/x.FLAC", top + "/sub/deep/z.opus"};
    EXPECT_EQ(audio_files_in(top), want);
}

// A doubled slash would give the same file a second spelling, and paths are compared as plain
// strings.
TEST_F(FolderWalk, TrailingSeparatorIsNotDoubled) {
    const QStringList got = audio_files_in(q(root_ / "sub") + "/");
    EXPECT_EQ(got, (QStringList{q(root_ / "sub") + "/x.FLAC", q(root_ / "sub") + "/deep/z.opus"}));
}

TEST_F(FolderWalk, UnlistableOrMissingFolderGivesNothing) {
    EXPECT_TRUE(audio_files_in(q(root_ / "empty")).isEmpty());
    EXPECT_TRUE(audio_files_in(q(root_ / "gone")).isEmpty());
}

// The folder is replaced by its files at its own place in the batch, and the second "2.mp3" stays
// as a row of its own. A path that is not a folder is judged by name alone, so "missing.wav" is
// kept though no such file exists, while the existing "notes.txt" is dropped.
TEST_F(FolderWalk, BatchKeepsOrderAndDuplicatesAndTestsFilesByName) {
    const QString sub = q(root_ / "sub");
    const QStringList got =
        expand_paths({q(root_ / "2.mp3"), q(root_ / "notes.txt"), "/nowhere/missing.wav", sub,
                      q(root_ / "2.mp3"), q(root_ / "empty"), ""});
    EXPECT_EQ(got, (QStringList{q(root_ / "2.mp3"), "/nowhere/missing.wav", sub + "/x.FLAC",
                                sub + "/deep/z.opus", q(root_ / "2.mp3")}));
}

// A link named by the caller is entered, unlike one found inside a walked folder, and the result
// keeps the link's path instead of the target's.
TEST_F(FolderWalk, LinkGivenDirectlyIsWalked) {
    EXPECT_EQ(expand_paths({q(root_ / "link")}), QStringList{q(root_ / "link") + "/linked.mp3"});
}

TEST(PlaylistLabels, RowsAndSummary) {
    // Seconds are cut, not rounded: 247.6 is 4 minutes and 7.6 seconds, shown as 04:07.
    EXPECT_EQ(playlist_label(2, "/m/Song.mp3", 247.6), QString::fromUtf8("3. Song   04:07"));
    EXPECT_EQ(playlist_label(2, "/m/Song.mp3", std::nullopt), QString::fromUtf8("3. Song"));
    // A duration of 0.0 gets no time, just like an unknown one, but 0.4 below is a real length and
    // shows 00:00.
    EXPECT_EQ(playlist_label(0, "/m/Song.mp3", 0.0), QString::fromUtf8("1. Song"));
    // Minutes run past 59 in a row label: 3725 seconds is 62 * 60 + 5.
    EXPECT_EQ(playlist_label(0, "/m/Long.wav", 3725), QString::fromUtf8("1. Long   62:05"));
    EXPECT_EQ(playlist_label(9, "/m/Short.wav", 0.4), QString::fromUtf8("10. Short   00:00"));

    // The total switches to hours and minutes at exactly 3600 seconds. Leftover seconds are
    // dropped there: 7319.9 less two hours is 119.9 seconds, which gives 1 minute, not 2. Hours
    // are not turned into days, so 90000 seconds reads 25 hours.
    const struct {
        int rows;
        double total;
        const char* text;
    } cases[] = {
        {0, 0.0, "0 шт. / 00:00"},          {3, 3599.9, "3 шт. / 59:59"},
        {4, 3600.0, "4 шт. / 1 ч 0 мин"},   {5, 7260.0, "5 шт. / 2 ч 1 мин"},
        {6, 90000.0, "6 шт. / 25 ч 0 мин"}, {7, 7319.9, "7 шт. / 2 ч 1 мин"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playlist_summary(c.rows, c.total), QString::fromUtf8(c.text)) << c.total;
}

// A label splits back into its number, name and tail exactly as it was joined, also for names
// that hold what looks like a number, a time or the three spaces, which only the row's own
// name tells apart.
TEST(PlaylistLabels, SplitBackIntoNumberNameAndTail) {
    // Here "name" is what the row is really called and goes in with the label, while "lead",
    // "shown" and "tail" are the parts expected back.
    const struct {
        const char* label;
        const char* name;
        const char* lead;
        const char* shown;
        const char* tail;
    } cases[] = {
        {"3. Song   04:07", "Song", "3. ", "Song", "04:07"},
        {"3. Song", "Song", "3. ", "Song", ""},
        {"12. Radio A   [AAC 64k]", "Radio A", "12. ", "Radio A", "[AAC 64k]"},
        {"1.    [MP3]", "", "1. ", "", "[MP3]"},
        {"1. ", "", "1. ", "", ""},
        // A name that ends like a duration, with no duration known.
        {"2. Mix   01:00", "Mix   01:00", "2. ", "Mix   01:00", ""},
        {"2. Mix   01:00   03:00", "Mix   01:00", "2. ", "Mix   01:00", "03:00"},
        {"4. 5. Five", "5. Five", "4. ", "5. Five", ""},
        {"7. שלום Mixed   01:00", "שלום Mixed", "7. ", "שלום Mixed", "01:00"},
        // A label that does not hold the row's name (not relabelled yet) is all name.
        {"9. Old   01:00", "New", "9. ", "Old   01:00", ""},
        {"", "Song", "", "", ""},
        {"x. Song", "Song", "", "x. Song", ""},
    };
    for (const auto& c : cases) {
        const LabelParts p = label_parts(QString::fromUtf8(c.label), QString::fromUtf8(c.name));
        EXPECT_EQ(p.lead, QString::fromUtf8(c.lead)) << c.label;
        EXPECT_EQ(p.name, QString::fromUtf8(c.shown)) << c.label;
        EXPECT_EQ(p.tail, QString::fromUtf8(c.tail)) << c.label;
    }
    // Whatever the rules join, the split gives back.
    for (const char* name : {"Song", "", "a   b", "10. x", "Трек   12:00"}) {
        // The hard pair is the name "Трек   12:00" with no tail: its label ends just like one with
        // a duration, and the split must still leave the tail empty.
        for (const char* tail : {"", "04:07", "[AAC 64k]"}) {
            const QString n = QString::fromUtf8(name);
            const LabelParts p = label_parts(row_label(41, n, QString::fromUtf8(tail)), n);
            EXPECT_EQ(p.lead, QString::fromUtf8("42. "));
            EXPECT_EQ(p.name, n);
            EXPECT_EQ(p.tail, QString::fromUtf8(tail));
        }
    }
}

// Each half falls back to "--" on its own when its value is 0. The sample rate comes in hertz and
// is shown in whole kilohertz.
TEST(PlaylistLabels, InfoLine) {
    EXPECT_EQ(info_line(320, 44100), QString::fromUtf8("320 кбит/с   44 кГц"));
    EXPECT_EQ(info_line(0, 22050), QString::fromUtf8("-- кбит/с   22 кГц"));
    EXPECT_EQ(info_line(128, 0), QString::fromUtf8("128 кбит/с   -- кГц"));
}

// Stepping back from row 0 wraps to the last row even without repeat, whereas stepping forward
// from the last row then gives -1. With no current row, forward starts at 0 and back at the last
// row. An empty list gives -1 even when a stale current row is passed.
TEST(NextRow, TableWithoutChance) {
    // Fails the test if a row is drawn at all. Two cases have shuffle on with a single row, where
    // there is no other row to draw and repeat alone decides between 0 and -1.
    const RandomPick never = [](int) -> int {
        ADD_FAILURE() << "drew a random row";
        return 0;
    };
    const struct {
        int n, current, step;
        bool shuffle, repeat;
        int want;
    } cases[] = {
        {0, -1, 1, false, true, -1}, {0, 3, -1, true, true, -1},  {1, 0, 1, true, true, 0},
        {1, 0, 1, true, false, -1},  {5, 4, 1, false, true, 0},   {5, 4, 1, false, false, -1},
        {5, 0, -1, false, true, 4},  {5, 0, -1, false, false, 4}, {5, -1, 1, false, false, 0},
        {5, -1, -1, false, true, 4}, {5, 1, 1, false, false, 2},  {5, 3, -1, false, false, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(next_row(c.n, c.current, c.step, c.shuffle, c.repeat, never), c.want)
            << "n=" << c.n << " current=" << c.current << " step=" << c.step;
}

TEST(NextRow, ShuffleSkipsThePlayingRowAndReachesEveryOther) {
    // A scripted draw maps 0..n-2 onto the rows around `current`.
    int next = 0;
    // The bound is 4 for five rows because the current one is left out. Draws below it stand for
    // themselves and the rest move up by one, so with current 2 the draws 0, 1, 2, 3 give rows 0,
    // 1, 3, 4. The step of -1 has no effect under shuffle.
    const RandomPick scripted = [&](int bound) {
        EXPECT_EQ(bound, 4);
        return next++ % bound;
    };
    std::vector<int> got;
    for (int k = 0; k < 4; ++k) got.push_back(next_row(5, 2, -1, true, false, scripted));
    EXPECT_EQ(got, (std::vector<int>{0, 1, 3, 4}));

    // With no current row there is nothing to leave out, so the bound is the full row count and
    // the draw is the row itself.
    const RandomPick all = [](int bound) {
        EXPECT_EQ(bound, 3);
        return 2;
    };
    EXPECT_EQ(next_row(3, -1, 1, true, false, all), 2);

    std::set<int> seen;
    const RandomPick real = system_random();
    // With three rows to reach, 400 draws make it practically impossible for an even random source
    // to miss one.
    for (int k = 0; k < 400; ++k) {
        const int r = next_row(4, 1, 1, true, false, real);
        ASSERT_NE(r, 1);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 4);
        seen.insert(r);
    }
    EXPECT_EQ(seen, (std::set<int>{0, 2, 3}));
}

// Stations wrap in both directions with no repeat setting. From -1 a step back is taken literally:
// -2 wraps to row 2 of 4, not to the last row as in the playlist. The result must not be negative,
// though the C++ remainder of -2 by 4 is. An empty list gives -1 before any division by its size.
TEST(StationStep, WrapsBothWays) {
    const struct {
        int n, index, step, want;
    } cases[] = {
        {0, -1, 1, -1}, {0, 0, -1, -1}, {4, 3, 1, 0}, {4, 0, -1, 3},  {4, 1, 1, 2},
        {4, -1, 1, 0},  {4, -1, -1, 2}, {1, 0, 1, 0}, {1, -1, -1, 0}, {2, -1, -1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(station_step_row(c.n, c.index, c.step), c.want)
            << "n=" << c.n << " index=" << c.index << " step=" << c.step;
}

// The bracket holds only what is known: a blank codec or a bitrate of 0 is left out, and with
// neither the bracket and its three spaces go too. Missing keys count the same as blank ones, and
// a record without a name still gets its number.
TEST(StationRows, LabelFromCodecAndBitrate) {
    const struct {
        Json st;
        const char* text;
    } cases[] = {
        {{{"name", "Radio A"}, {"codec", "AAC"}, {"bitrate", 64}}, "1. Radio A   [AAC 64k]"},
        {{{"name", "Radio A"}, {"codec", "MP3"}, {"bitrate", 128}}, "1. Radio A   [MP3 128k]"},
        {{{"name", "Radio A"}, {"codec", ""}, {"bitrate", 128}}, "1. Radio A   [128k]"},
        {{{"name", "Radio A"}, {"codec", "MP3"}, {"bitrate", 0}}, "1. Radio A   [MP3]"},
        {{{"name", "Radio A"}, {"codec", ""}, {"bitrate", 0}}, "1. Radio A"},
        {{{"name", "Radio A"}}, "1. Radio A"},
        {{{"url", "http://x/"}}, "1. "},
    };
    for (const auto& c : cases) EXPECT_EQ(station_label(0, c.st), QString::fromUtf8(c.text));
    EXPECT_EQ(station_label(11, {{"name", "Б"}}), QString::fromUtf8("12. Б"));
}

// Addresses match character by character, so a trailing slash or a capital scheme makes a
// different station. Rows 0 and 3 share an address and the first one wins. An entry that is not an
// object must be passed over without an error.
TEST(StationRows, FoundByExactUrl) {
    const std::vector<Json> list = {{{"url", "http://a/x"}},
                                    {{"name", "no url"}},
                                    {{"url", "http://a/x/"}},
                                    {{"url", "http://a/x"}},
                                    Json("not a record")};
    EXPECT_EQ(find_station(list, "http://a/x"), 0);
    EXPECT_EQ(find_station(list, "http://a/x/"), 2);
    EXPECT_EQ(find_station(list, "HTTP://a/x"), -1);
    EXPECT_EQ(find_station(list, ""), 1);
    EXPECT_EQ(station_url(Json("text")), "");
}

// The scheme may be in any case, but "://" must follow it and something must follow that. Leading
// spaces are not trimmed here, so typed text has to go through typed_station first.
TEST(StationRows, OnlyHttpAddressesOpen) {
    const struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"http://radio.test/live", true},
        {"https://radio.test/", true},
        {"HTTPS://r.test", true},
        {"http://", false},
        {"httpx://r.test", false},
        {"http:/r.test", false},
        {"file:///etc/passwd", false},
        {"rtmp://r.test", false},
        {"", false},
        {"/local/file.mp3", false},
        {" http://r.test", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_stream_address(c.url), c.ok) << c.url;
}

TEST(StationRows, TypedStationIsTrimmedAndNamedByItsAddressWhenBlank) {
    const Json st = typed_station("  http://r.test/a  ", "  ");
    // Comparing the dumped text also fixes the order of the keys, which therefore have to stay in
    // insertion order, and the presence of every field, including those a typed station leaves
    // blank.
    EXPECT_EQ(st.dump(), R"({"name":"http://r.test/a","url":"http://r.test/a","tags":"",)"
                         R"("codec":"","bitrate":0,"country":"","uuid":""})");
    // Only the outer spaces go; the one inside the name stays.
    EXPECT_EQ(typed_station("http://r.test/a", " Моё радио ")["name"], "Моё радио");
}

}  // namespace
}  // namespace vemra::app
