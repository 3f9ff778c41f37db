/*
 * Runs UserDataProtector on real files below a temporary root, to pin down when it creates its
 * key, which blobs it opens and what it reports on refusal. A test usually protects a text first,
 * which makes the key file, then changes the machine name, the blob, the file mode or the path and
 * tries to unprotect. The fixture only names the key folder and does not create it, so tests can
 * also check that reading leaves nothing behind.
 */
#include "platform/user_protect.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_env.hpp"

namespace {

namespace fs = std::filesystem;
using vemra::platform::UserDataProtector;

// lstat reports on a link itself, not its target. The mask keeps the setuid, setgid and sticky
// bits too, so a comparison with 0700 also fails on one of those.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

class UserProtectTest : public testing::Test {
  protected:
    // Must stay above `dir`, whose initialiser calls env.root(); members are initialised in order
    // of declaration.
    vemra::test::TempEnv env;
    fs::path dir = env.root() / "keys" / "VemraTesk";
};

TEST_F(UserProtectTest, CreatesAPrivateKeyOnFirstUseAndKeepsIt) {
    UserDataProtector p(dir, "machine-a");
    const auto blob = p.protect("пароль");
    ASSERT_TRUE(blob) << p.last_error();
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(mode_of(p.key_file()), 0600u);
    EXPECT_EQ(fs::file_size(p.key_file()), 32u);
    EXPECT_EQ(blob->substr(0, 4), std::string("VRP\x01", 4));
    EXPECT_EQ(blob->find("пароль"), std::string::npos);
    const std::string key_before = vemra::test::read_file(p.key_file());
    // A second object has nothing of the first in memory, so opening the blob proves that the key
    // came from the file.
    UserDataProtector again(dir, "machine-a");
    EXPECT_EQ(again.unprotect(*blob), "пароль");
    EXPECT_EQ(vemra::test::read_file(p.key_file()), key_before);
}

TEST_F(UserProtectTest, AnotherMachineOrAnotherKeyCannotOpenTheBlob) {
    const auto blob = UserDataProtector(dir, "machine-a").protect("secret");
    ASSERT_TRUE(blob);
    UserDataProtector other_machine(dir, "machine-b");
    EXPECT_FALSE(other_machine.unprotect(*blob));
    UserDataProtector other_key(env.root() / "other" / "VemraTesk", "machine-a");
    // Protecting something first gives this folder a key of its own; without it the next check
    // would fail for a missing key, not for a different one.
    ASSERT_TRUE(other_key.protect("x"));
    EXPECT_FALSE(other_key.unprotect(*blob));
}

TEST_F(UserProtectTest, DamagedOrForeignBlobsDoNotOpen) {
    UserDataProtector p(dir, "m");
    const auto blob = *p.protect("secret");
    // Byte 3 is the last of the four-byte prefix, byte 6 lies shortly after it, then come the
    // middle and the final byte. Flipping one bit always changes the byte.
    for (std::size_t i : {std::size_t{3}, std::size_t{6}, blob.size() / 2, blob.size() - 1}) {
        std::string bad = blob;
        bad[i] ^= 0x20;
        EXPECT_FALSE(p.unprotect(bad)) << "byte " << i;
    }
    EXPECT_FALSE(p.unprotect(blob.substr(0, blob.size() - 1)));
    EXPECT_FALSE(p.unprotect(""));
    EXPECT_FALSE(p.unprotect("VRP"));
}

TEST_F(UserProtectTest, RefusesKeyFilesThatOthersCouldReadOrSwap) {
    UserDataProtector p(dir, "m");
    const auto blob = *p.protect("secret");
    const fs::path key = p.key_file();

    ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
    EXPECT_FALSE(p.unprotect(blob));
    EXPECT_NE(p.last_error().find("readable by others"), std::string::npos) << p.last_error();
    EXPECT_FALSE(p.protect("again"));
    // Restoring the mode is enough to open the old blob again, so the refused protect above must
    // not have replaced the key.
    ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
    EXPECT_EQ(p.unprotect(blob), "secret");

    // The renamed file keeps its contents and its 0600 mode, so the link is the only thing left to
    // object to.
    const fs::path real = env.root() / "real.key";
    fs::rename(key, real);
    fs::create_symlink(real, key);
    EXPECT_FALSE(p.unprotect(blob));
    EXPECT_NE(p.last_error().find("link"), std::string::npos) << p.last_error();
    EXPECT_FALSE(p.protect("again")) << "a link is never followed, not even to make a new key";
}

TEST_F(UserProtectTest, AFailureSaysWhetherTheKeyFileOrTheBlobStoodInTheWay) {
    using Failure = UserDataProtector::Failure;
    UserDataProtector p(dir, "m");
    const auto blob = *p.protect("secret");
    const fs::path key = p.key_file();
    std::string damaged = blob;
    damaged.back() = static_cast<char>(damaged.back() ^ 1);
    struct Case {
        const char* what;
        mode_t mode;
        std::string blob;
        const char* machine;
        Failure failure;
        std::string said;  // part of last_error()
    };
    // Each row spoils one thing: the mode rows carry a good blob and the right machine, the blob
    // rows a key file with mode 0600. The reported failure can then have one cause only.
    const Case cases[] = {
        {"mode 0644", 0644, blob, "m", Failure::key,
         key.string() + " is readable by others (mode 0644"},
        {"mode 0640", 0640, blob, "m", Failure::key, "(mode 0640"},
        {"another machine", 0600, blob, "other", Failure::blob, "does not open"},
        {"damaged", 0600, damaged, "m", Failure::blob, "does not open"},
        {"not a blob", 0600, "plain", "m", Failure::blob, "not a protected blob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for every row, since the row before may have left another mode.
        ASSERT_EQ(::chmod(key.c_str(), c.mode), 0);
        UserDataProtector q(dir, c.machine);
        EXPECT_FALSE(q.unprotect(c.blob));
        EXPECT_EQ(q.last_failure(), c.failure);
        EXPECT_NE(q.last_error().find(c.said), std::string::npos) << q.last_error();
    }
    ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
    fs::remove(key);
    UserDataProtector q(dir, "m");
    EXPECT_FALSE(q.unprotect(blob));
    EXPECT_EQ(q.last_failure(), Failure::key);
    EXPECT_EQ(q.last_error(), "key file " + key.string() + " does not exist");
    EXPECT_FALSE(fs::exists(key)) << "reading never makes a key";
}

TEST_F(UserProtectTest, RefusesAKeyFolderThatIsALinkAndNeverCreatesOneOnRead) {
    UserDataProtector reader(dir, "m");
    // The right prefix with 40 filler bytes gets past a check of the prefix alone, and even then
    // the missing key folder must not be created.
    EXPECT_FALSE(reader.unprotect(std::string("VRP\x01", 4) + std::string(40, 'x')));
    EXPECT_FALSE(fs::exists(dir));

    fs::create_directories(env.root() / "elsewhere");
    fs::create_directories(dir.parent_path());
    fs::create_directory_symlink(env.root() / "elsewhere", dir);
    EXPECT_FALSE(reader.protect("x"));
    // A key written through the link would turn up in this folder.
    EXPECT_TRUE(fs::is_empty(env.root() / "elsewhere"));
}

TEST_F(UserProtectTest, DefaultKeyFolderIsOutsideTheSettingsFolder) {
    EXPECT_EQ(vemra::platform::default_key_dir(), env.home() / ".local" / "share" / "VemraTesk");
    // Both answers are asked for in one process, so default_key_dir has to look at the variable on
    // each call; a remembered first result would fail the next check.
    env.set("XDG_DATA_HOME", (env.root() / "data").string());
    EXPECT_EQ(vemra::platform::default_key_dir(), env.root() / "data" / "VemraTesk");
    EXPECT_FALSE(vemra::platform::machine_id().empty());
}

}  // namespace
