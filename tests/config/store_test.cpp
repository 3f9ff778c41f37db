/*
 * Tests saving and loading the settings file on a real disk inside a temporary environment. Most
 * tests write a file by hand or with save, load it, and compare the record, the line printed to
 * standard output and the bytes on disk. State passes between the calls: a file that load could
 * not use is set aside by the next save, and a stored password that did not open travels through
 * the loaded record back into the file. The order of load and save, and of path resets after a
 * change of environment, therefore matters.
 */
#include "config/store.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "config/protect.hpp"
#include "platform/user_protect.hpp"
#include "tests/support/temp_env.hpp"

namespace {

namespace fs = std::filesystem;
using vemra::config::Json;
using vemra::test::read_file;
using vemra::test::write_file;

// The exact bytes of a default save: one space of indent per level, Cyrillic unescaped, whole
// volumes written as 1.0, and no line break at the end. In each speaker "password_enc" stands last
// and takes the place of "password". A change to the defaults or to the writer's format has to be
// repeated here.
const char* const kDefaultFile =
    "{\n"
    " \"speakers\": [\n"
    "  {\n   \"name\": \"Колонка 1\",\n   \"ip\": \"192.168.0.11\",\n   \"user\": \"admin\",\n"
    "   \"enabled\": true,\n   \"password_enc\": \"\"\n  },\n"
    "  {\n   \"name\": \"Колонка 2\",\n   \"ip\": \"192.168.0.12\",\n   \"user\": \"admin\",\n"
    "   \"enabled\": true,\n   \"password_enc\": \"\"\n  },\n"
    "  {\n   \"name\": \"Колонка 3\",\n   \"ip\": \"192.168.0.13\",\n   \"user\": \"admin\",\n"
    "   \"enabled\": true,\n   \"password_enc\": \"\"\n  },\n"
    "  {\n   \"name\": \"Колонка 4\",\n   \"ip\": \"192.168.0.14\",\n   \"user\": \"admin\",\n"
    "   \"enabled\": true,\n   \"password_enc\": \"\"\n  },\n"
    "  {\n   \"name\": \"Колонка 5\",\n   \"ip\": \"192.168.0.15\",\n   \"user\": \"admin\",\n"
    "   \"enabled\": true,\n   \"password_enc\": \"\"\n  }\n"
    " ],\n"
    " \"mic_device\": null,\n"
    " \"monitor_device\": null,\n"
    " \"monitor_target\": -1,\n"
    " \"master\": 0.8,\n"
    " \"spk_volume\": [\n  1.0,\n  1.0,\n  1.0,\n  1.0,\n  1.0\n ],\n"
    " \"duck_percent\": 15,\n"
    " \"mic_gain\": 1.5,\n"
    " \"live_duck\": \"voice\",\n"
    " \"chime\": true,\n"
    " \"playlist\": [],\n"
    " \"announcements\": [],\n"
    " \"stations\": [],\n"
    " \"source_tab\": 0,\n"
    " \"repeat\": true,\n"
    " \"shuffle\": false,\n"
    " \"skin\": \"classic\"\n"
    "}";

// Keeps the paths of the config module in step with the temporary environment. The member env is
// built before the constructor body and destroyed after the destructor body, so the first reset
// already sees the temporary folders, and the last one drops paths that are about to vanish.
class StoreTest : public testing::Test {
  protected:
    StoreTest() { vemra::config::reset_paths(); }
    ~StoreTest() override { vemra::config::reset_paths(); }

    // Put together from the environment, not asked from the config module, so that a wrong path
    // there shows up as a missing file here.
    fs::path settings() const { return env.appdata() / "VemraTesk" / "settings.json"; }
    // Runs load with standard output captured, since that is where it reports; `out` is
    // overwritten, not appended to.
    Json load_quietly(std::string* out = nullptr) {
        testing::internal::CaptureStdout();
        Json s = vemra::config::load();
        const std::string said = testing::internal::GetCapturedStdout();
        if (out) *out = said;
        return s;
    }
    // The same for save. An exception from save would skip the end of the capture, and GoogleTest
    // allows only one capture at a time, so tests that expect a throw call vemra::config::save
    // directly.
    void save_quietly(const Json& s, std::string* out = nullptr) {
        testing::internal::CaptureStdout();
        vemra::config::save(s);
        const std::string said = testing::internal::GetCapturedStdout();
        if (out) *out = said;
    }

    vemra::test::TempEnv env;
};

// APPDATA comes first, and an empty value counts as not set. Then XDG_CONFIG_HOME decides when it
// is given, otherwise the .config folder under the home. Each change of a variable is followed by
// reset_paths before the next question.
TEST_F(StoreTest, PathsFollowAppdataElseTheConfigFolder) {
    EXPECT_EQ(vemra::config::SETTINGS(), settings().string());
    env.set("APPDATA", "");
    vemra::config::reset_paths();
    EXPECT_EQ(vemra::config::APP_DIR(), (env.home() / ".config" / "VemraTesk").string());
    env.set("XDG_CONFIG_HOME", (env.root() / "xdg").string());
    vemra::config::reset_paths();
    EXPECT_EQ(vemra::config::APP_DIR(), (env.root() / "xdg" / "VemraTesk").string());
}

TEST_F(StoreTest, DefaultRecordIsWrittenByteForByte) {
    save_quietly(vemra::config::default_settings());
    const std::string text = read_file(settings());
    EXPECT_EQ(text, kDefaultFile);
    // 60 line breaks plus one, because the last line has none.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n') + 1, 61);
    // No temporary file may stay beside the settings after a save that succeeded.
    EXPECT_FALSE(fs::exists(settings().string() + ".tmp"));
}

// A first start is not a fault: load prints nothing and does not even create the folder.
TEST_F(StoreTest, NoFileGivesDefaultsSilentlyAndCreatesNothing) {
    std::string said;
    const Json s = load_quietly(&said);
    Json expected = vemra::config::default_settings();
    EXPECT_EQ(s, expected);
    EXPECT_EQ(said, "");
    EXPECT_FALSE(fs::exists(settings().parent_path()));
}

TEST_F(StoreTest, SaveThenLoadKeepsEverythingAndPasswordsStandLast) {
    Json s = vemra::config::default_settings();
    s["speakers"][0]["password"] = "пароль 1";
    s["speakers"][1]["password"] = "🔑 key";
    s["speakers"][2]["extra"] = "kept";
    s["playlist"] = Json::array({"/музыка/a.mp3", "b \"q\".wav", "tab\there"});
    s["stations"] = Json::array({Json{{"name", "Радио"},
                                      {"url", "http://127.0.0.1/x"},
                                      {"tags", ""},
                                      {"codec", "MP3"},
                                      {"bitrate", 128},
                                      {"country", "KG"},
                                      {"uuid", ""}}});
    s["monitor_target"] = "all";
    // Pins the short exponent form in the file, checked as text below.
    s["master"] = 1e-05;
    s["skin"] = "graphite";
    const Json before = s;
    save_quietly(s);
    EXPECT_EQ(s, before) << "save must not touch the caller's record";
    const std::string text = read_file(settings());
    EXPECT_EQ(text.find("пароль"), std::string::npos);
    EXPECT_EQ(text.find("\"password\""), std::string::npos);
    EXPECT_NE(text.find("\"master\": 1e-05"), std::string::npos);
    EXPECT_NE(text.find("tab\\there"), std::string::npos);

    const Json loaded = load_quietly();
    EXPECT_EQ(loaded["speakers"][0]["password"], "пароль 1");
    EXPECT_EQ(loaded["speakers"][1]["password"], "🔑 key");
    // back() is the value of the object's last member. Here "extra" was added after "password"
    // before the save, and after the load the password has moved behind it.
    EXPECT_EQ(loaded["speakers"][2].back(), "");
    EXPECT_EQ((--loaded["speakers"][2].end()).key(), "password");
    EXPECT_EQ(loaded["speakers"][2]["extra"], "kept");
    // The passwords are compared above and taken out here, because they stand at another place in
    // the loaded record and the order of members counts in this comparison.
    Json s_cmp = before, l_cmp = loaded;
    for (auto& sp : s_cmp["speakers"]) sp.erase("password");
    for (auto& sp : l_cmp["speakers"]) sp.erase("password");
    EXPECT_EQ(l_cmp, s_cmp);
}

// The content is a std::string with its own length, so that it can hold NUL bytes.
struct BrokenCase {
    const char* what;
    std::string bytes;
};

TEST_F(StoreTest, UnusableFilesGiveDefaultsSayWhyAndAreKeptAsideAtTheNextSave) {
    // The cases with NUL bytes give their length in full, as a plain literal would be cut at the
    // first NUL. For example, the object {"duck_percent": 55} takes 20 bytes, so 21 includes one
    // NUL after it.
    const BrokenCase cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF{\"master\": 0.5}"},
        {"array", "[1, 2, 3]"},
        {"not JSON", "master = 0.5"},
        {"truncated", "{\"speakers\": [{\"name\": \"A\", \"ip\": \"127.0.0.5\""},
        {"not UTF-8", "{\"skin\": \"\xff\xfe\"}"},
        {"empty", ""},
        // the parser would stop at the NUL and take the object before it
        {"a NUL byte after the object", std::string("{\"duck_percent\": 55}\0}}} not JSON", 33)},
        {"a NUL byte after the last member", std::string("{\"duck_percent\": 55\0}", 21)},
        {"a NUL byte inside a text", std::string("{\"skin\": \"a\0b\"}", 15)},
        {"a NUL byte before the object", std::string("\0{\"duck_percent\": 55}", 21)},
        {"nesting past the limit after a NUL byte",
         std::string("{\"duck_percent\": 55}\0", 21) + std::string(100, '[')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the ".bad" copy of the previous case too; with that name still taken, the next
        // copy would go to another one and the check would read old bytes.
        fs::remove_all(settings().parent_path());
        write_file(settings(), c.bytes);
        std::string said;
        const Json s = load_quietly(&said);
        EXPECT_EQ(s, vemra::config::default_settings());
        // rfind with position 0 tests only the start of the text, so this means "begins with".
        EXPECT_EQ(said.rfind("load: ", 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(read_file(settings()), c.bytes) << "load never writes";

        // load leaves the unusable file where it is. The save that would replace it is what moves
        // its bytes to ".bad", before the defaults take its place.
        save_quietly(s);
        EXPECT_EQ(read_file(settings().string() + ".bad"), c.bytes);
        EXPECT_EQ(read_file(settings()), kDefaultFile);
        save_quietly(s);
        EXPECT_EQ(read_file(settings().string() + ".bad"), c.bytes) << "kept only once";
    }
}

// When ".bad" is taken, the new copy goes to a name with a further suffix. The test accepts any
// suffix, but exactly one such copy.
TEST_F(StoreTest, AnEarlierBadFileIsNotOverwritten) {
    write_file(settings().string() + ".bad", "older");
    write_file(settings(), "{broken");
    const Json s = load_quietly();
    save_quietly(s);
    EXPECT_EQ(read_file(settings().string() + ".bad"), "older");
    int copies = 0;
    for (const auto& e : fs::directory_iterator(settings().parent_path()))
        if (e.path().filename().string().rfind("settings.json.bad.", 0) == 0) {
            ++copies;
            EXPECT_EQ(read_file(e.path()), "{broken");
        }
    EXPECT_EQ(copies, 1);
}

// Each value is judged alone, so one wrong kind does not cost the rest of the file. A speaker that
// is no object still keeps its place and gets a name by position, which leaves the volumes lined
// up with the speakers.
TEST_F(StoreTest, WrongKindsFromAHandEditedFileFallBackToDefaults) {
    write_file(settings(), R"({
 "speakers": [5, {"name": 7, "ip": ["x"], "user": null, "enabled": "yes", "password_enc": 12},
              {"name": "Ок", "ip": "127.0.0.3", "password": "plain"}],
 "mic_device": {"a": 1}, "monitor_device": 3, "monitor_target": "none",
 "master": "loud", "spk_volume": ["x", 0.5, true], "duck_percent": 22.6, "mic_gain": null,
 "live_duck": "sometimes", "chime": 1, "playlist": ["a.mp3", 3, null], "announcements": "x",
 "stations": [1, {"name": "S", "url": "http://127.0.0.1/"}], "source_tab": "1",
 "repeat": "no", "shuffle": null, "skin": 3, "unknown": true})");
    std::string said;
    const Json s = load_quietly(&said);
    EXPECT_EQ(said, "") << "a readable file is not reported";
    ASSERT_EQ(s["speakers"].size(), 3u);
    EXPECT_EQ(s["speakers"][0]["name"], "Колонка 1");
    EXPECT_EQ(s["speakers"][0]["ip"], "") << "never a made-up address";
    EXPECT_EQ(s["speakers"][1]["name"], "Колонка 2");
    EXPECT_EQ(s["speakers"][1]["ip"], "");
    EXPECT_EQ(s["speakers"][1]["user"], "admin");
    EXPECT_EQ(s["speakers"][1]["enabled"], true);
    EXPECT_EQ(s["speakers"][1]["password"], "");
    EXPECT_EQ(s["speakers"][2]["password"], "") << "a plain password in the file is never taken";
    EXPECT_TRUE(s["mic_device"].is_null());
    // A device may be given as a number, so 3 stays, while the object given for the microphone
    // becomes null.
    EXPECT_EQ(s["monitor_device"], 3);
    EXPECT_EQ(s["monitor_target"], -1);
    EXPECT_EQ(s["master"], 0.8);
    // Wrong entries are replaced in place, not removed: 0.5 stays with the second speaker.
    EXPECT_EQ(s["spk_volume"], Json::array({1.0, 0.5, 1.0}));
    // A fraction is rounded to a whole percent, 22.6 to 23.
    EXPECT_EQ(s["duck_percent"], 23);
    EXPECT_EQ(s["mic_gain"], 1.5);
    // Text of the right kind but with an unknown value also falls back.
    EXPECT_EQ(s["live_duck"], "voice");
    EXPECT_EQ(s["chime"], true);
    // In the playlist and the stations a wrong entry is dropped, since nothing is lined up with
    // its position.
    EXPECT_EQ(s["playlist"], Json::array({"a.mp3"}));
    EXPECT_EQ(s["announcements"], Json::array());
    EXPECT_EQ(s["stations"].size(), 1u);
    EXPECT_EQ(s["source_tab"], 0);
    EXPECT_EQ(s["repeat"], true);
    EXPECT_EQ(s["shuffle"], false);
    EXPECT_EQ(s["skin"], "classic");
    // Unknown keys are dropped at the top level only; inside a speaker they are kept, as "extra"
    // in the round-trip test shows.
    EXPECT_FALSE(s.contains("unknown"));
    EXPECT_EQ(s.size(), 17u);
}

// An empty or unusable list gives the five default speakers, and a long one is cut at 100. The
// volumes are then fitted to the resulting count, not to the count in the file.
TEST_F(StoreTest, SpeakerListsAreCutFilledAndNeverEmpty) {
    struct Case {
        const char* what;
        Json speakers;
        Json volumes;
        std::size_t n;
    } cases[] = {
        {"empty list", Json::array(), Json::array({0.3}), 5},
        {"not a list", Json("speakers"), nullptr, 5},
        {"150 speakers", nullptr, Json::array({0.5}), 100},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json file = Json::object();
        // A null list in the table is only a mark for "build 150 speakers here"; it is not written
        // to the file as null.
        if (c.speakers.is_null()) {
            c.speakers = Json::array();
            for (int i = 0; i < 150; ++i)
                c.speakers.push_back({{"name", "S" + std::to_string(i)}, {"ip", "127.0.0.1"}});
        }
        file["speakers"] = c.speakers;
        file["spk_volume"] = c.volumes;
        file["master"] = 0.25;
        write_file(settings(), file.dump());
        const Json s = load_quietly();
        ASSERT_EQ(s["speakers"].size(), c.n);
        ASSERT_EQ(s["spk_volume"].size(), c.n);
        EXPECT_EQ(s["master"], 0.25) << "the file's other keys are taken";
        if (c.n == 5) {
            EXPECT_EQ(s["speakers"][4]["ip"], "192.168.0.15");
        }
        if (c.n == 100) {
            EXPECT_EQ(s["speakers"][99]["name"], "S99");
            // The single volume from the file stays with the first speaker and the other 99 get
            // 1.0.
            EXPECT_EQ(s["spk_volume"][0], 0.5);
            EXPECT_EQ(s["spk_volume"][99], 1.0);
        }
    }
}

TEST_F(StoreTest, RefusedProtectionIsSaidNamesTheSpeakerAndStoresNothingInClear) {
    const fs::path key_dir = vemra::platform::default_key_dir();
    fs::create_directories(key_dir.parent_path());
    write_file(key_dir.parent_path() / "not-a-folder", "x");
    // Makes the key folder a link to a plain file, so no key can be read or created in it. Unlike
    // removed permissions, this also stops a test run by root.
    fs::create_symlink(key_dir.parent_path() / "not-a-folder", key_dir);
    Json s = vemra::config::default_settings();
    s["speakers"][1]["password"] = "Секрет42";
    std::string said;
    save_quietly(s, &said);
    // The save itself goes through. The one line it prints names the speaker whose password was
    // not stored, but not the password.
    EXPECT_NE(said.find("save: "), std::string::npos);
    EXPECT_NE(said.find("Колонка 2"), std::string::npos) << said;
    EXPECT_EQ(said.find("Секрет42"), std::string::npos);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    const std::string text = read_file(settings());
    EXPECT_EQ(text.find("Секрет42"), std::string::npos);
    EXPECT_EQ(load_quietly()["speakers"][1]["password"], "");
}

TEST_F(StoreTest, SaveCreatesMissingParentsAndReportsAFolderItCannotMake) {
    env.set("APPDATA", (env.root() / "a" / "b" / "c").string());
    vemra::config::reset_paths();
    save_quietly(vemra::config::default_settings());
    EXPECT_TRUE(fs::exists(env.root() / "a" / "b" / "c" / "VemraTesk" / "settings.json"));

    write_file(env.root() / "file", "x");
    // A plain file stands where a folder is needed, so the settings folder cannot be created below
    // it and save throws.
    env.set("APPDATA", (env.root() / "file").string());
    vemra::config::reset_paths();
    EXPECT_ANY_THROW(vemra::config::save(vemra::config::default_settings()));
}

// The record cannot be turned into text, because the JSON writer throws on invalid UTF-8. The
// failure must come before the old file is touched.
TEST_F(StoreTest, AFailedWriteLeavesTheOldFileWhole) {
    save_quietly(vemra::config::default_settings());
    Json bad = vemra::config::default_settings();
    bad["skin"] = std::string("\xff\xfe broken text");
    EXPECT_ANY_THROW(vemra::config::save(bad));
    EXPECT_EQ(read_file(settings()), kDefaultFile);
}

// A number and a text that is no base64 both read as an empty password, while the speaker's other
// fields are taken as usual.
TEST_F(StoreTest, PasswordEncOfAnotherKindLoadsAsEmpty) {
    write_file(settings(), R"({"speakers": [{"name": "A", "ip": "127.0.0.9", "user": "u",
        "enabled": true, "password_enc": 5}, {"name": "B", "ip": "127.0.0.8", "user": "u",
        "enabled": false, "password_enc": "@@@"}]})");
    const Json s = load_quietly();
    EXPECT_EQ(s["speakers"][0]["password"], "");
    EXPECT_EQ(s["speakers"][1]["password"], "");
    EXPECT_EQ(s["speakers"][1]["enabled"], false);
    // The loaded record has only the opened form, "password"; the stored form does not stay beside
    // it.
    EXPECT_FALSE(s["speakers"][0].contains("password_enc"));
}

// A value nested `levels` deep: arrays, or objects under the key "a".
std::string nested(int levels, bool objects = false) {
    std::string text;
    // An object level costs six bytes, five to open and one to close, so the text is built without
    // growing; the arrays need less.
    text.reserve(static_cast<std::size_t>(levels) * 6 + 8);
    // For two levels this gives [[1]] or {"a":{"a":1}}.
    for (int i = 0; i < levels; ++i) text += objects ? "{\"a\":" : "[";
    text += "1";
    for (int i = 0; i < levels; ++i) text += objects ? "}" : "]";
    return text;
}

// The limit is 64 levels, counted from the top. In the fourth case the speaker is level 3 and its
// field adds 62, which makes 65. The cases with 100 000 levels also show that the refusal comes
// before anything walks the value recursively and runs out of stack.
TEST_F(StoreTest, DeeplyNestedFilesAreUnusableNotFatal) {
    // The top-level object is level 1, a speaker object level 3.
    const BrokenCase cases[] = {
        {"100 000 arrays under a known key (about 200 KB)",
         "{\"stations\": " + nested(100000) + "}"},
        {"100 000 objects under an unknown key", "{\"x\": " + nested(100000, true) + "}"},
        {"in a speaker record",
         "{\"speakers\": [{\"name\": \"A\", \"deep\": " + nested(100000) + "}]}"},
        {"one level past the limit", "{\"speakers\": [{\"deep\": " + nested(62) + "}]}"},
        {"a top-level array past the limit", nested(65)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(settings().parent_path());
        write_file(settings(), c.bytes);
        std::string said;
        const Json s = load_quietly(&said);
        EXPECT_EQ(s, vemra::config::default_settings());
        // The line begins with the path of the file, so the user can tell which file was refused.
        EXPECT_EQ(said.rfind("load: " + settings().string() + " ", 0), 0u) << said;
        EXPECT_NE(said.find("64 levels"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        save_quietly(s);
        EXPECT_EQ(read_file(settings().string() + ".bad"), c.bytes) << "kept aside as it was";
        EXPECT_EQ(read_file(settings()), kDefaultFile);
    }
}

TEST_F(StoreTest, NestingUpToTheLimitAndBracketsInTextsAreFine) {
    // 64 levels in all: top level, speakers, the speaker, then 61 levels of its own field.
    const std::string brackets(100000, '[');
    write_file(settings(), "{\"speakers\": [{\"name\": \"A\", \"deep\": " + nested(61) +
                               "}], \"skin\": \"" + brackets + "\\\"{{{\"}");
    std::string said;
    const Json s = load_quietly(&said);
    EXPECT_EQ(said, "");
    EXPECT_EQ(s["speakers"][0]["deep"], Json::parse(nested(61)));
    EXPECT_EQ(s["skin"], brackets + "\"{{{");
    save_quietly(s);
    // Compares whole records, so the deep field has to survive the writer as well as the reader.
    EXPECT_EQ(load_quietly(), s);
}

TEST_F(StoreTest, BigFilesRoundTripInTimeLinearInTheirSize) {
    // About 14 MB: 500 000 extra fields of one speaker, 20 000 stations and a 1 MB text. Any
    // step that looked up every new key among the ones before it (as an ordered parse does)
    // would take a quarter of an hour here, far past the test's time-out; a linear one takes a
    // moment. The text is made by hand for that reason.
    constexpr int kFields = 500000;
    std::string text = R"({"speakers": [{"name": "A", "ip": "127.0.0.1", "user": "u", )"
                       R"("enabled": true)";
    for (int i = 0; i < kFields; ++i)
        text += ", \"f" + std::to_string(i) + "\": " + std::to_string(i);
    text += R"(, "password_enc": ""}], "stations": [)";
    for (int i = 0; i < 20000; ++i)
        text += std::string(i ? ", " : "") + R"({"name": "S", "url": "http://127.0.0.1/)" +
                std::to_string(i) + "\"}";
    text += R"(], "playlist": [")" + std::string(1 << 20, 'x') + "\"]}";
    write_file(settings(), text);

    std::string said;
    const Json once = load_quietly(&said);
    EXPECT_EQ(said, "");
    // A reference, as a copy would duplicate half a million fields.
    const Json& sp = once["speakers"][0];
    // The five others are name, ip, user, enabled and password; "password_enc" from the file is
    // not among them.
    ASSERT_EQ(sp.size(), static_cast<std::size_t>(kFields) + 5);
    auto it = sp.begin();
    for (const char* key : {"name", "ip", "user", "enabled", "f0", "f1"}) {
        EXPECT_EQ(it.key(), key) << "fields stay in their order";
        ++it;
    }
    EXPECT_EQ((--sp.end()).key(), "password");
    EXPECT_EQ(sp.find("f123456").value(), 123456);
    EXPECT_EQ(once["stations"].size(), 20000u);
    EXPECT_EQ(once["stations"][19999]["url"], "http://127.0.0.1/19999");
    EXPECT_EQ(once["playlist"][0].get_ref<const std::string&>().size(), 1u << 20);

    save_quietly(once);
    // The last extra field must stand directly before "password_enc", which shows the order at the
    // far end of the record too.
    const std::string first = read_file(settings());
    EXPECT_NE(first.find("\n   \"f499999\": 499999,\n   \"password_enc\": \"\"\n"),
              std::string::npos);
    // Another load and save must give the same bytes, so saving again does not slowly change the
    // file.
    save_quietly(load_quietly());
    EXPECT_EQ(read_file(settings()), first);
}

// "name" stays first but becomes "B", and "x" stays before "y" but becomes 3. The missing "user"
// and "enabled" are added behind the file's own fields, and "password" comes after them.
TEST_F(StoreTest, ARepeatedKeyKeepsItsFirstPlaceAndTakesTheLastValue) {
    write_file(settings(), R"({"speakers": [{"name": "A", "ip": "127.0.0.1", "x": 1,
        "name": "B", "y": 2, "x": 3}], "skin": "light", "skin": "graphite"})");
    const Json s = load_quietly();
    EXPECT_EQ(s["skin"], "graphite");
    EXPECT_EQ(s["speakers"][0].dump(),
              R"({"name":"B","ip":"127.0.0.1","x":3,"y":2,"user":"admin","enabled":true,)"
              R"("password":""})");
}

// The printed line may end up where others read it, so it must not hold any of the file's content,
// only the kind of fault and its place.
TEST_F(StoreTest, TheLoadLineNamesTheFaultAndPlaceButNeverQuotesTheFile) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* secret;
        const char* place;  // "line L, column C" where the parser stopped, or nullptr
    };
    // Columns count characters, not bytes: in the first case the opening quote is column 14, 13
    // characters follow, and the line break is column 28, where a count of bytes would give 39. In
    // the nesting cases 23 characters come before the first bracket and the object itself is level
    // 1, so the 64th bracket, at column 23 + 64 = 87, is the one too deep. A NUL byte after that
    // point does not change the report.
    const Case cases[] = {
        {"a line break inside the password",
         "{\"speakers\": [{\"name\": \"A\",\n \"password\": \"Пароль-Тайна1\n\"}]}",
         "Пароль-Тайна1", "line 2, column 28"},
        {"a bare word", "{\"speakers\": [{\"password\": tSecret2word}]}", "Secret2", nullptr},
        {"a bad escape", "{\"x\": \"Secret3\\q\"}", "Secret3", "line 1, column 16"},
        {"a bad unicode escape", "{\"x\": \"Secret4\\u12zz\"}", "Secret4", nullptr},
        {"the file ends inside the password", "{\"password_enc\": \"Secret5", "Secret5", nullptr},
        {"the file ends inside a key", "{\"Secret6", "Secret6", nullptr},
        {"a number too large", "{\"x\": 31415926e99999}", "31415926", nullptr},
        {"a missing comma", "{\"x\": \"Secret7\" \"y\": 1}", "Secret7", nullptr},
        {"a control character", std::string("{\"x\": \"Secret8\x01\"}"), "Secret8", nullptr},
        {"not UTF-8", "{\"x\": \"Secret9\xff\"}", "Secret9", nullptr},
        {"too deep", "{\"x\": \"Secret10\", \"y\": " + nested(70) + "}", "Secret10",
         "line 1, column 87"},
        {"a NUL byte after the object", std::string("{\"x\": \"Secret11\"}\n\0}}", 21), "Secret11",
         "line 2, column 1"},
        {"too deep before a NUL byte",
         "{\"x\": \"Secret12\", \"y\": " + nested(70) + std::string(1, '\0'), "Secret12",
         "line 1, column 87"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(settings(), c.bytes);
        std::string said;
        EXPECT_EQ(load_quietly(&said), vemra::config::default_settings());
        EXPECT_EQ(said.rfind("load: " + settings().string() + " ", 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(said.find(c.secret), std::string::npos) << said;
        if (c.place) {
            EXPECT_NE(said.find(c.place), std::string::npos) << said;
        }
        // A complaint about the encoding may come without a place; every other fault has to name
        // its line and column.
        if (said.find("UTF-8") == std::string::npos) {
            EXPECT_NE(said.find("line "), std::string::npos) << said;
            EXPECT_NE(said.find("column "), std::string::npos) << said;
        }
    }
}

// Three speakers, the first and third with passwords.
Json two_passwords() {
    Json s = vemra::config::default_settings();
    // After the first call the fifth speaker has moved to index 3, so the same call twice leaves
    // indexes 0 to 2.
    s["speakers"].erase(3);
    s["speakers"].erase(3);
    // The list must match the three speakers. Otherwise load would cut it and the byte comparisons
    // after a load and a save would fail.
    s["spk_volume"] = Json::array({1.0, 1.0, 1.0});
    s["speakers"][0]["password"] = "первый-пароль";
    s["speakers"][2]["password"] = "third one";
    return s;
}

// Reads the stored text straight from the file, past load. It throws if the field is missing or is
// not text, which fails the test.
std::string password_enc(const std::string& file_text, int speaker) {
    return Json::parse(file_text)["speakers"][speaker]["password_enc"].get<std::string>();
}

// A key file with too wide permissions is refused as a whole, so two passwords fail for one reason
// and load prints one line, not one per speaker.
TEST_F(StoreTest, ARefusedKeyFileIsNamedOnceAndTheStoredPasswordsAreKept) {
    const Json s = two_passwords();
    save_quietly(s);
    const std::string stored = read_file(settings());
    ASSERT_FALSE(password_enc(stored, 0).empty());
    const fs::path key = vemra::platform::default_key_dir() / "user.key";
    ASSERT_EQ(::chmod(key.c_str(), 0644), 0);  // as a restore from a backup may leave it

    std::string said;
    const Json loaded = load_quietly(&said);
    EXPECT_EQ(said.rfind("load: ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(key.string()), std::string::npos) << said;
    EXPECT_NE(said.find("0644"), std::string::npos) << said;
    EXPECT_NE(said.find("readable by others"), std::string::npos) << said;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(loaded["speakers"][i]["password"], "") << i;

    std::string said_at_save;
    save_quietly(loaded, &said_at_save);
    EXPECT_EQ(said_at_save, "");
    // protect gives a different text each time, so equal bytes prove that the stored text was
    // carried over and not made anew from the empty password.
    EXPECT_EQ(read_file(settings()), stored) << "every stored password is written back unchanged";
    // A fresh load takes the carried texts from the file again, so they do not depend on the first
    // loaded record.
    save_quietly(load_quietly());
    EXPECT_EQ(read_file(settings()), stored) << "also by the saves of a later run";

    ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
    said.clear();
    const Json mended = load_quietly(&said);
    EXPECT_EQ(said, "");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(mended["speakers"][i]["password"], s["speakers"][i]["password"]) << i;
    // A password that opens leaves no "password_kept" in its speaker.
    EXPECT_FALSE(mended["speakers"][0].contains("password_kept"));
}

TEST_F(StoreTest, PasswordsThatDoNotOpenAreKeptUntilANewOneIsEntered) {
    const Json s = two_passwords();
    save_quietly(s);
    const std::string stored = read_file(settings());
    // Another user's key in place of ours: the stored texts no longer open.
    const fs::path key = vemra::platform::default_key_dir() / "user.key";
    fs::remove(key);
    // protect creates a key when there is none, so from here on there is a working key that does
    // not fit the stored texts.
    ASSERT_FALSE(vemra::config::protect("makes a new key").empty());

    std::string said;
    Json loaded = load_quietly(&said);
    // The line starts with the number of passwords that did not open; the second speaker has none
    // and is not counted.
    EXPECT_EQ(said.rfind("load: 2 ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(loaded["speakers"][0]["password"], "");
    EXPECT_EQ(loaded["speakers"][2]["password"], "");
    save_quietly(loaded);
    EXPECT_EQ(read_file(settings()), stored);

    // Entering a password replaces the kept text of this speaker only. The third speaker's stored
    // text must come through the same save unchanged.
    loaded["speakers"][0]["password"] = "новый";
    save_quietly(loaded);
    const std::string after = read_file(settings());
    EXPECT_NE(password_enc(after, 0), password_enc(stored, 0));
    EXPECT_EQ(password_enc(after, 1), "");
    EXPECT_EQ(password_enc(after, 2), password_enc(stored, 2));
    // The field that carries a kept text belongs to the record in memory and must not reach the
    // file.
    EXPECT_EQ(after.find("password_kept"), std::string::npos);
    said.clear();
    const Json again = load_quietly(&said);
    EXPECT_EQ(again["speakers"][0]["password"], "новый");
    EXPECT_EQ(again["speakers"][2]["password"], "");
    // Down from two: the new password opens with the present key, the third speaker's still does
    // not.
    EXPECT_EQ(said.rfind("load: 1 ", 0), 0u) << said;
}

TEST_F(StoreTest, AMissingKeyFileIsNamedAndNotCreatedByALoad) {
    const Json s = two_passwords();
    save_quietly(s);
    const std::string stored = read_file(settings());
    const fs::path key = vemra::platform::default_key_dir() / "user.key";
    fs::remove(key);
    std::string said;
    const Json loaded = load_quietly(&said);
    EXPECT_NE(said.find(key.string()), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // A new key made during the load could not open the old texts and would take the place where
    // the right key may be restored.
    EXPECT_FALSE(fs::exists(key));
    save_quietly(loaded);
    EXPECT_EQ(read_file(settings()), stored);
    EXPECT_FALSE(fs::exists(key)) << "nothing to protect, so no new key either";
}

// If load took this field from the file, the next save would write its content out as a stored
// password. The empty "password_enc" decides instead and stays empty.
TEST_F(StoreTest, AKeptFieldInTheFileIsNeverTaken) {
    write_file(settings(), R"({"speakers": [{"name": "A", "ip": "127.0.0.2", "user": "u",
        "enabled": true, "password_kept": "QUJD", "password_enc": ""}]})");
    const Json s = load_quietly();
    EXPECT_FALSE(s["speakers"][0].contains("password_kept"));
    save_quietly(s);
    EXPECT_EQ(password_enc(read_file(settings()), 0), "");
}

}  // namespace
