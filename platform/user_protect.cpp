/*
 * Encrypts short texts with AES-256-GCM under a key bound to the user's key file and the machine
 * id. Both protect and unprotect first go through derive_key, which checks the folder, then the
 * file, and runs the file's bytes through HKDF; only protect may create what is missing. A blob is
 * the magic, the nonce, the ciphertext and the tag, in that order. Failures come back as nullopt,
 * with the reason left in the object's error and failure members, so read these before the next
 * call.
 */
#include "platform/user_protect.hpp"

#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace vemra::platform {
namespace {

namespace fs = std::filesystem;

// Marks the blob format and is also authenticated with the data, so changing it makes existing
// blobs unreadable.
constexpr std::string_view kMagic{"VRP\x01", 4};
constexpr std::size_t kKeyFileSize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// Input to the key derivation: another text here gives another key, and blobs already stored would
// no longer open.
constexpr std::string_view kInfo = "VemraTesk speaker password v1";

std::string sys_error(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Closes the descriptor on every return path of read_key_file; a negative one is left alone.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// One deleter for three OpenSSL types; the overload is picked by the pointer type.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
    void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
    void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
};

// The folder is ours alone: a real directory (not a link), owned by us, mode 0700.
bool ensure_key_dir(const fs::path& dir, bool create, std::string& error) {
    struct stat st {};
    // lstat looks at the entry itself, so a link to a folder fails the S_ISDIR test below instead
    // of being followed.
    if (::lstat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT || !create) {
            error = sys_error("key folder " + dir.string());
            return false;
        }
        std::error_code ec;
        // The result is not checked here: if the parent could not be made, mkdir fails next and
        // reports it.
        fs::create_directories(dir.parent_path(), ec);
        // EEXIST is accepted because another process may have made the folder since the first
        // lstat. The second lstat then describes whatever is there, and it has to pass the same
        // checks as an old folder.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            error = sys_error("key folder " + dir.string());
            return false;
        }
        if (::lstat(dir.c_str(), &st) != 0) {
            error = sys_error("key folder " + dir.string());
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "key folder " + dir.string() + " is not a plain folder";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = "key folder " + dir.string() + " belongs to another user";
        return false;
    }
    // Access for group or others is taken away rather than refused: 0755 & 077 is 055, so the mode
    // is set to 0700. This also happens when create is false.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
        error = sys_error("key folder " + dir.string());
        return false;
    }
    return true;
}

// Opens the key file refusing links, other owners and any access for group or others.
std::optional<std::string> read_key_file(const fs::path& file, std::string& error,
                                         KeyFault& fault) {
    // With O_NOFOLLOW a link as the last path component makes open fail with ELOOP, which is
    // reported apart from other errors.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fault = errno == ELOOP ? KeyFault::link : KeyFault::unreadable;
        error = (errno == ELOOP) ? "key file " + file.string() + " is a link"
                                 : sys_error("key file " + file.string());
        return std::nullopt;
    }
    FdCloser closer{fd};
    struct stat st {};
    // Asks about the open descriptor, not the path, so the checks apply to the very file that is
    // read even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        fault = KeyFault::unreadable;
        error = sys_error("key file " + file.string());
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        fault = KeyFault::not_a_file;
        error = "key file " + file.string() + " is not a plain file";
        return std::nullopt;
    }
    if (st.st_uid != ::geteuid()) {
        fault = KeyFault::other_owner;
        error = "key file " + file.string() + " belongs to another user";
        return std::nullopt;
    }
    // Unlike the folder, a file with loose rights is rejected and not corrected: 0640 & 077 is
    // 040, so it fails.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        // The mask removes the file type bits, so a regular file shows as 0644 and not 0100644.
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        fault = KeyFault::readable_by_others;
        error = "key file " + file.string() + " is readable by others (mode " + mode +
                "; only 0600 is accepted)";
        return std::nullopt;
    }
    // One byte more than a key is requested so that a longer file is noticed: it returns 33 bytes,
    // a correct one 32, and a short one fewer.
    std::string key(kKeyFileSize + 1, '\0');
    const ssize_t got = ::read(fd, key.data(), key.size());
    if (got != static_cast<ssize_t>(kKeyFileSize)) {
        fault = got < 0 ? KeyFault::unreadable : KeyFault::wrong_size;
        error = "key file " + file.string() + " has the wrong size";
        return std::nullopt;
    }
    key.resize(kKeyFileSize);
    return key;
}

// Writes a fresh random key under a temporary name and links it into place, so a reader
// never sees a half-written key and two starting programs agree on one key.
bool create_key_file(const fs::path& file, std::string& error) {
    std::array<unsigned char, kKeyFileSize> key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        error = "no random bytes for the key";
        return false;
    }
    // mkstemp replaces the X's with a unique ending. The temporary file lies beside the final one
    // because a hard link cannot cross file systems.
    std::string tmpl = file.string() + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        error = sys_error("key file " + file.string());
        return false;
    }
    // The mode, the content and the flush to disk all come before the link, so the final name
    // never points to an unfinished key.
    bool ok = ::fchmod(fd, 0600) == 0 &&
              ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
              ::fsync(fd) == 0;
    ::close(fd);
    // link does not replace an existing file. With EEXIST another process was first: its key
    // stays, ours is dropped with the temporary name, and the call still succeeds because
    // derive_key reads the key back from the file.
    if (ok && ::link(tmpl.c_str(), file.c_str()) != 0 && errno != EEXIST) ok = false;
    if (!ok) error = sys_error("key file " + file.string());
    ::unlink(tmpl.c_str());
    return ok;
}

// Gives 32 bytes, the key length of AES-256, or an empty string when OpenSSL fails; the caller
// must test for empty.
std::string hkdf(const std::string& ikm, const std::string& salt) {
    std::unique_ptr<EVP_KDF, CtxFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf) return {};
    std::unique_ptr<EVP_KDF_CTX, CtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx) return {};
    char digest[] = "SHA256";
    // These parameters point to the buffers without copying them, so digest, ikm and salt must
    // stay alive until EVP_KDF_derive returns. Size 0 for the digest name means its length is
    // taken from the terminator.
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_octet_string(
                               OSSL_KDF_PARAM_KEY, const_cast<char*>(ikm.data()), ikm.size()),
                           OSSL_PARAM_construct_octet_string(
                               OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size()),
                           OSSL_PARAM_construct_octet_string(
                               OSSL_KDF_PARAM_INFO, const_cast<char*>(kInfo.data()), kInfo.size()),
                           OSSL_PARAM_construct_end()};
    std::string out(32, '\0');
    if (EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), out.size(),
                       params) != 1)
        return {};
    return out;
}

const unsigned char* u8(const std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

UserDataProtector::UserDataProtector(fs::path key_dir, std::string machine_id)
    : key_dir_(std::move(key_dir)), machine_id_(std::move(machine_id)) {}

std::optional<std::string> UserDataProtector::derive_key(bool create) {
    // Failure is assumed from the start and cleared only at the end, so each early return already
    // carries a fault and a path. The values are narrowed as the steps go on.
    failure_ = Failure::key;
    fault_ = KeyFault::folder;
    fault_path_ = key_dir_;
    const fs::path file = key_file();
    if (!ensure_key_dir(key_dir_, create, error_)) {
        struct stat st {};
        // When only reading, an absent folder is reported as a missing key file, which differs
        // from a folder that exists but fails the checks.
        if (!create && ::lstat(key_dir_.c_str(), &st) != 0 && errno == ENOENT) {
            fault_ = KeyFault::missing;  // no folder, so no key file either
            fault_path_ = file;
        }
        return std::nullopt;
    }
    fault_path_ = file;
    struct stat st {};
    // lstat also finds a dangling link, so such a name does not count as missing; read_key_file
    // then refuses it as a link.
    if (::lstat(file.c_str(), &st) != 0 && errno == ENOENT) {
        if (!create) {
            fault_ = KeyFault::missing;
            error_ = "key file " + file.string() + " does not exist";
            return std::nullopt;
        }
        fault_ = KeyFault::unreadable;
        if (!create_key_file(file, error_)) return std::nullopt;
    }
    // Read from disk even just after creation, because the file may hold the key of another
    // process that linked first.
    auto raw = read_key_file(file, error_, fault_);
    if (!raw) return std::nullopt;
    // The machine id is the salt, so the same key file under another id gives a different key and
    // does not open the blobs.
    std::string key = hkdf(*raw, "machine:" + machine_id_);
    if (key.empty()) {
        fault_ = KeyFault::other;
        error_ = "key derivation failed";
        return std::nullopt;
    }
    failure_ = Failure::none;
    fault_ = KeyFault::none;
    fault_path_.clear();
    return key;
}

std::optional<std::string> UserDataProtector::protect(std::string_view plain) {
    const auto key = derive_key(true);
    if (!key) return std::nullopt;
    std::string blob(kMagic);
    // Sized in full before any pointer is taken, since a later resize could move the buffer under
    // nonce and body. Ten bytes of text need 4 + 12 + 10 + 16 = 42.
    blob.resize(kMagic.size() + kNonceSize + plain.size() + kTagSize);
    auto* nonce = reinterpret_cast<unsigned char*>(blob.data() + kMagic.size());
    auto* body = nonce + kNonceSize;
    // Each blob needs a new nonce: GCM loses its protection when one is repeated under the same
    // key.
    if (RAND_bytes(nonce, kNonceSize) != 1) {
        error_ = "no random bytes for the nonce";
        failure_ = Failure::blob;
        return std::nullopt;
    }
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The update with a null output feeds the magic in as authenticated but unencrypted data, and
    // must precede the text. GCM does not pad, so the ciphertext is as long as the text and the
    // tag follows it directly. The tag can be fetched only after the final step.
    bool ok =
        ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u8(*key), nonce) &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, u8(kMagic), static_cast<int>(kMagic.size())) &&
        EVP_EncryptUpdate(ctx.get(), body, &len, u8(plain), static_cast<int>(plain.size())) &&
        EVP_EncryptFinal_ex(ctx.get(), body + len, &len) &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, body + plain.size());
    if (!ok) {
        error_ = "encryption failed";
        failure_ = Failure::blob;
        return std::nullopt;
    }
    return blob;
}

std::optional<std::string> UserDataProtector::unprotect(std::string_view blob) {
    // The shortest blob, for an empty text, has 4 + 12 + 16 = 32 bytes. This check also keeps the
    // unsigned subtraction for body_len from wrapping around.
    if (blob.size() < kMagic.size() + kNonceSize + kTagSize ||
        blob.substr(0, kMagic.size()) != kMagic) {
        error_ = "not a protected blob";
        failure_ = Failure::blob;
        return std::nullopt;
    }
    // No key is created here, because a new one could not open a blob made earlier.
    const auto key = derive_key(false);
    if (!key) return std::nullopt;
    const auto* nonce = u8(blob) + kMagic.size();
    const std::size_t body_len = blob.size() - kMagic.size() - kNonceSize - kTagSize;
    const auto* body = nonce + kNonceSize;
    std::string plain(body_len, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // Mirrors protect, with the same magic as associated data. The tag is set before the final
    // step, which compares it; until that returns 1 the decrypted bytes are unverified and must
    // not leave this function.
    bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u8(*key), nonce) &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, u8(kMagic), static_cast<int>(kMagic.size())) &&
        EVP_DecryptUpdate(ctx.get(), out, &len, body, static_cast<int>(body_len)) &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
                            const_cast<unsigned char*>(body + body_len)) &&
        EVP_DecryptFinal_ex(ctx.get(), out + len, &len) == 1;
    if (!ok) {
        error_ = "the blob does not open with this user's key";
        failure_ = Failure::blob;
        return std::nullopt;
    }
    return plain;
}

fs::path default_key_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An empty or relative value is ignored: "/data" gives "/data/VemraTesk", while "data" falls
    // through to the home folder.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "VemraTesk";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "") / ".local" / "share" / "VemraTesk";
}

std::string machine_id() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        std::string id;
        // Extraction with >> drops the line break, and an absent or empty file leads on to the
        // next path.
        if (in >> id && !id.empty()) return id;
    }
    // The last byte stays zero because gethostname need not terminate a name it cuts short.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    // The id then follows the host name, so renaming the machine changes the derived key.
    return std::string("host:") + host;
}

UserDataProtector current_user_protector() {
    return {default_key_dir(), machine_id()};
}

}  // namespace vemra::platform
