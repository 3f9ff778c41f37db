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

class StoreTest : public testing::Test {
  protected:
    StoreTest() { vemra::config::reset_paths(); }
    ~StoreTest() override { vemra::config::reset_paths(); }

    fs::path settings() const { return env.appdata() / "VemraTesk" / "settings.json"; }
    Json load_quietly(std::string* out = nullptr) {
        testing::internal::CaptureStdout();
        Json s = vemra::config::load();
        const std::string said = testing::internal::GetCapturedStdout();
        if (out) *out = said;
        return s;
    }
    void save_quietly(const Json& s, std::string* out = nullptr) {
        testing::internal::CaptureStdout();
        vemra::config::save(s);
        const std::string said = testing::internal::GetCapturedStdout();
        if (out) *out = said;
    }

    vemra::test::TempEnv env;
};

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
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n') + 1, 61);
    EXPECT_FALSE(fs::exists(settings().string() + ".tmp"));
}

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
    EXPECT_EQ(loaded["speakers"][2].back(), "");
    EXPECT_EQ((--loaded["speakers"][2].end()).key(), "password");
    EXPECT_EQ(loaded["speakers"][2]["extra"], "kept");
    Json s_cmp = before, l_cmp = loaded;
    for (auto& sp : s_cmp["speakers"]) sp.erase("password");
    for (auto& sp : l_cmp["speakers"]) sp.erase("password");
    EXPECT_EQ(l_cmp, s_cmp);
}

struct BrokenCase {
    const char* what;
    std::string bytes;
};

TEST_F(StoreTest, UnusableFilesGiveDefaultsSayWhyAndAreKeptAsideAtTheNextSave) {
    const BrokenCase cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF{\"master\": 0.5}"},
        {"array", "[1, 2, 3]"},
        {"not JSON", "master = 0.5"},
        {"truncated", "{\"speakers\": [{\"name\": \"A\", \"ip\": \"127.0.0.5\""},
        {"not UTF-8", "{\"skin\": \"\xff\xfe\"}"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(settings().parent_path());
        write_file(settings(), c.bytes);
        std::string said;
        const Json s = load_quietly(&said);
        EXPECT_EQ(s, vemra::config::default_settings());
        EXPECT_EQ(said.rfind("load: ", 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(read_file(settings()), c.bytes) << "load never writes";

        save_quietly(s);
        EXPECT_EQ(read_file(settings().string() + ".bad"), c.bytes);
        EXPECT_EQ(read_file(settings()), kDefaultFile);
        save_quietly(s);
        EXPECT_EQ(read_file(settings().string() + ".bad"), c.bytes) << "kept only once";
    }
}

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
    EXPECT_EQ(s["monitor_device"], 3);
    EXPECT_EQ(s["monitor_target"], -1);
    EXPECT_EQ(s["master"], 0.8);
    EXPECT_EQ(s["spk_volume"], Json::array({1.0, 0.5, 1.0}));
    EXPECT_EQ(s["duck_percent"], 23);
    EXPECT_EQ(s["mic_gain"], 1.5);
    EXPECT_EQ(s["live_duck"], "voice");
    EXPECT_EQ(s["chime"], true);
    EXPECT_EQ(s["playlist"], Json::array({"a.mp3"}));
    EXPECT_EQ(s["announcements"], Json::array());
    EXPECT_EQ(s["stations"].size(), 1u);
    EXPECT_EQ(s["source_tab"], 0);
    EXPECT_EQ(s["repeat"], true);
    EXPECT_EQ(s["shuffle"], false);
    EXPECT_EQ(s["skin"], "classic");
    EXPECT_FALSE(s.contains("unknown"));
    EXPECT_EQ(s.size(), 17u);
}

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
            EXPECT_EQ(s["spk_volume"][0], 0.5);
            EXPECT_EQ(s["spk_volume"][99], 1.0);
        }
    }
}

TEST_F(StoreTest, RefusedProtectionIsSaidNamesTheSpeakerAndStoresNothingInClear) {
    const fs::path key_dir = vemra::platform::default_key_dir();
    fs::create_directories(key_dir.parent_path());
    write_file(key_dir.parent_path() / "not-a-folder", "x");
    fs::create_symlink(key_dir.parent_path() / "not-a-folder", key_dir);
    Json s = vemra::config::default_settings();
    s["speakers"][1]["password"] = "Секрет42";
    std::string said;
    save_quietly(s, &said);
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
    env.set("APPDATA", (env.root() / "file").string());
    vemra::config::reset_paths();
    EXPECT_ANY_THROW(vemra::config::save(vemra::config::default_settings()));
}

TEST_F(StoreTest, AFailedWriteLeavesTheOldFileWhole) {
    save_quietly(vemra::config::default_settings());
    Json bad = vemra::config::default_settings();
    bad["skin"] = std::string("\xff\xfe broken text");
    EXPECT_ANY_THROW(vemra::config::save(bad));
    EXPECT_EQ(read_file(settings()), kDefaultFile);
}

TEST_F(StoreTest, PasswordEncOfAnotherKindLoadsAsEmpty) {
    write_file(settings(), R"({"speakers": [{"name": "A", "ip": "127.0.0.9", "user": "u",
        "enabled": true, "password_enc": 5}, {"name": "B", "ip": "127.0.0.8", "user": "u",
        "enabled": false, "password_enc": "@@@"}]})");
    const Json s = load_quietly();
    EXPECT_EQ(s["speakers"][0]["password"], "");
    EXPECT_EQ(s["speakers"][1]["password"], "");
    EXPECT_EQ(s["speakers"][1]["enabled"], false);
    EXPECT_FALSE(s["speakers"][0].contains("password_enc"));
}

}  // namespace
