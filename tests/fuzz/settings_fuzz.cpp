// The settings file as a user may leave it: load, save, load again must give the same record,
// and the record must have the shape the program relies on. Each input is written as
// settings.json in a private temporary APPDATA (a tmpfs when there is one).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "config/paths.hpp"
#include "config/settings.hpp"
#include "config/store.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

namespace fs = std::filesystem;

fs::path make_root() {
    std::string base = "/tmp";
    if (const char* t = getenv("TMPDIR"); t && *t) base = t;
    if (::access("/dev/shm", W_OK) == 0) base = "/dev/shm";
    std::string tmpl = base + "/vemra-settings-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    const fs::path root = tmpl;
    // the key folder and every configuration path stay inside the temporary root
    setenv("APPDATA", (root / "appdata").c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    vemra::config::reset_paths();
    // the loader reports unusable files on stdout; a million of those lines help nobody
    std::cout.setstate(std::ios::badbit);
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(fs::path(getenv("APPDATA")).parent_path(), ec);
    });
    return root;
}

void check_shape(const vemra::config::Json& s) {
    const vemra::config::Json defaults = vemra::config::default_settings();
    FUZZ_CHECK(s.size() == defaults.size());
    auto d = defaults.begin();
    for (auto it = s.begin(); it != s.end(); ++it, ++d) FUZZ_CHECK(it.key() == d.key());
    const auto& speakers = s["speakers"];
    FUZZ_CHECK(speakers.is_array() && !speakers.empty());
    FUZZ_CHECK(speakers.size() <= static_cast<std::size_t>(vemra::config::MAX_SPEAKERS));
    for (const auto& sp : speakers) {
        FUZZ_CHECK(sp.is_object());
        for (const char* key : {"name", "ip", "user", "password"})
            FUZZ_CHECK(sp.contains(key) && sp[key].is_string());
        FUZZ_CHECK(sp.contains("enabled") && sp["enabled"].is_boolean());
        FUZZ_CHECK(!sp.contains("password_enc"));
    }
    FUZZ_CHECK(s["spk_volume"].is_array() && s["spk_volume"].size() == speakers.size());
    for (const auto& v : s["spk_volume"]) FUZZ_CHECK(v.is_number());
    for (const char* key : {"master", "mic_gain"}) FUZZ_CHECK(s[key].is_number());
    for (const char* key : {"duck_percent", "source_tab"}) FUZZ_CHECK(s[key].is_number_integer());
    for (const char* key : {"chime", "repeat", "shuffle"}) FUZZ_CHECK(s[key].is_boolean());
    for (const char* key : {"playlist", "announcements"}) {
        FUZZ_CHECK(s[key].is_array());
        for (const auto& e : s[key]) FUZZ_CHECK(e.is_string());
    }
    FUZZ_CHECK(s["stations"].is_array());
    for (const auto& st : s["stations"]) FUZZ_CHECK(st.is_object());
    FUZZ_CHECK(s["skin"].is_string() && s["live_duck"].is_string());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path root = make_root();
    const fs::path dir = fs::path(vemra::config::APP_DIR());
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    {
        std::ofstream out(vemra::config::SETTINGS(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    const vemra::config::Json first = vemra::config::load();
    check_shape(first);
    // JSON text holds no NUL byte: a file with one is unusable, however it reads up to there
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.find('\0') != std::string_view::npos)
        FUZZ_CHECK(first == vemra::config::default_settings());
    try {
        vemra::config::save(first);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "save failed: %s\n", e.what());
        FUZZ_CHECK(!"a loaded record can be saved");
    }
    const vemra::config::Json second = vemra::config::load();
    // The same record; only a speaker's "password" may move: a record read from a file that
    // save wrote has it last, a default one between "user" and "enabled". Compared as plain
    // JSON text with sorted keys, so that -0.0 against 0.0 counts as a change too.
    FUZZ_CHECK(nlohmann::json(second).dump() == nlohmann::json(first).dump());
    for (const auto& sp : second["speakers"]) FUZZ_CHECK((--sp.end()).key() == "password");
    return 0;
}
