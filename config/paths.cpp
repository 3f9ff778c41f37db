/*
 * Works out the settings folder and file path from the environment once and hands out references
 * into the cached pair. reset_paths empties the cache, which ends the life of references handed
 * out earlier, and the next call computes both afresh.
 */
#include "config/paths.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace vemra::config {
namespace {

namespace fs = std::filesystem;

struct Paths {
    std::string app_dir;
    std::string settings;
};

std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

Paths compute() {
    fs::path base;
    // A variable set to nothing counts as unset, and a relative XDG_CONFIG_HOME is passed over for
    // ~/.config.
    if (const std::string appdata = env_or_empty("APPDATA"); !appdata.empty()) {
        base = appdata;
    } else if (const std::string xdg = env_or_empty("XDG_CONFIG_HOME");
               !xdg.empty() && fs::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        base = fs::path(env_or_empty("HOME")) / ".config";
    }
    const fs::path dir = base / "VemraTesk";
    return {dir.string(), (dir / "settings.json").string()};
}

std::optional<Paths>& cached() {
    static std::optional<Paths> paths;
    return paths;
}

const Paths& paths() {
    auto& p = cached();
    if (!p) p = compute();
    return *p;
}

}  // namespace

const std::string& APP_DIR() {
    return paths().app_dir;
}
const std::string& SETTINGS() {
    return paths().settings;
}
void reset_paths() {
    cached().reset();
}

}  // namespace vemra::config
