#include "tests/support/temp_env.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vemra::test {

namespace fs = std::filesystem;

TempEnv::TempEnv() {
    std::string tmpl = (fs::temp_directory_path() / "vemra-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    fs::create_directories(appdata());
    fs::create_directories(home());
    // Per-user runtime files (sockets, locks) of the libraries a test loads. Without a runtime
    // folder, libpulse (probed by ALSA's pulse plugin whenever PortAudio lists the devices)
    // makes a fresh /tmp/pulse-* folder each time and links it from HOME, which goes with the
    // test, so the folder was left behind.
    fs::create_directory(runtime());
    fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
    set("APPDATA", appdata().string());
    set("HOME", home().string());
    set("XDG_RUNTIME_DIR", runtime().string());
    set("PULSE_RUNTIME_PATH", (runtime() / "pulse").string());
    set("XDG_CONFIG_HOME", std::nullopt);
    set("XDG_DATA_HOME", std::nullopt);
    for (const char* name : SOUND_VARIABLES) set(name, std::nullopt);
}

TempEnv::~TempEnv() {
    for (const auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void TempEnv::set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace vemra::test
