/*
 * Checks that a TempEnv redirects the environment while it lives and puts it back when destroyed.
 * Each test first plants known values with setenv, opens a scope holding the TempEnv, and compares
 * the variables inside and after that scope. The environment belongs to the whole process, so the
 * tests unset what they planted before they end.
 */
#include "tests/support/temp_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The marker keeps an unset variable apart from one set to an empty string.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "<unset>";
}

TEST(TempEnv, PointsAppdataAndHomeAtFreshFoldersAndRestores) {
    setenv("XDG_CONFIG_HOME", "/somewhere/else", 1);
    setenv("XDG_RUNTIME_DIR", "/run/user/elsewhere", 1);
    const std::string home_before = env("HOME");
    // Copied out of the scope below, so that the folder's removal can be checked once the TempEnv
    // is gone.
    std::filesystem::path root;
    {
        vemra::test::TempEnv t;
        root = t.root();
        EXPECT_EQ(env("APPDATA"), t.appdata().string());
        EXPECT_EQ(env("HOME"), t.home().string());
        EXPECT_EQ(env("XDG_CONFIG_HOME"), "<unset>");
        EXPECT_EQ(env("XDG_RUNTIME_DIR"), t.runtime().string());
        EXPECT_EQ(env("PULSE_RUNTIME_PATH"), (t.runtime() / "pulse").string());
        // Qt and libpulse use a runtime folder only when nobody else may enter it.
        EXPECT_EQ(std::filesystem::status(t.runtime()).permissions(),
                  std::filesystem::perms::owner_all);
        EXPECT_TRUE(std::filesystem::is_directory(t.appdata()));
        EXPECT_TRUE(std::filesystem::is_empty(t.appdata()));
        // The folder "a" does not exist yet; write_file creates the parents of its target.
        vemra::test::write_file(t.appdata() / "a" / "b.txt", "x\ny");
        EXPECT_EQ(vemra::test::read_file(t.appdata() / "a" / "b.txt"), "x\ny");
    }
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_EQ(env("HOME"), home_before);
    EXPECT_EQ(env("XDG_CONFIG_HOME"), "/somewhere/else");
    EXPECT_EQ(env("XDG_RUNTIME_DIR"), "/run/user/elsewhere");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_RUNTIME_DIR");
}

// A desktop's or a container's sound server reaches no test, and is back afterwards.
TEST(TempEnv, UnsetsTheCallersSoundVariablesAndRestoresThem) {
    for (const char* name : vemra::test::SOUND_VARIABLES)
        setenv(name, (std::string("caller-") + name).c_str(), 1);
    {
        vemra::test::TempEnv t;
        for (const char* name : vemra::test::SOUND_VARIABLES)
            EXPECT_EQ(env(name), "<unset>") << name;
        // The constructor has already saved the caller's value, and a second set must not replace
        // that saved value with "unset". The loop after the scope would show it.
        t.set("PULSE_SERVER", "unix:" + (t.runtime() / "own").string());
        EXPECT_EQ(env("PULSE_SERVER"), "unix:" + (t.runtime() / "own").string());
    }
    for (const char* name : vemra::test::SOUND_VARIABLES) {
        EXPECT_EQ(env(name), std::string("caller-") + name) << name;
        unsetenv(name);
    }
    {
        // The caller has no ALSA_CARD this time, so restoring means removing "7" again.
        vemra::test::TempEnv t;
        t.set("ALSA_CARD", "7");
    }
    EXPECT_EQ(env("ALSA_CARD"), "<unset>");
}

}  // namespace
