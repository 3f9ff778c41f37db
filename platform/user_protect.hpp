#pragma once
// Protection of small secrets (speaker passwords) for the current user on this machine, in
// place of the Windows data-protection service. A blob can be opened only with the same
// per-user key file and the same machine id that sealed it.
//
// Blob layout: "VRP" 0x01 | 12-byte nonce | AES-256-GCM ciphertext | 16-byte tag; the four
// header bytes are authenticated too. The key is HKDF-SHA256 of the 32-byte key file, salted
// with the machine id. There is no built-in key.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vemra::platform {

// Why the key file, or the folder that holds it, was refused: what the operator is told to mend.
enum class KeyFault {
    none,
    missing,             // no key file (only opening refuses this; protecting makes one)
    readable_by_others,  // any access for group or others
    other_owner,         // the file belongs to another user
    link,                // a symbolic link in place of the file
    not_a_file,          // a folder, device or pipe in its place
    wrong_size,          // not the 32 bytes of a key
    unreadable,          // the system refused to open or read it
    folder,              // the key folder is missing, not a plain folder, or another user's
    other,               // no random bytes, key derivation failed
};

class UserDataProtector {
  public:
    // GUI thread; keeps no state besides the two inputs.
    UserDataProtector(std::filesystem::path key_dir, std::string machine_id);

    // nullopt when the key file cannot be made or used; reason in last_error().
    std::optional<std::string> protect(std::string_view plain);
    // nullopt for another key, another machine, a damaged blob or an unusable key file.
    std::optional<std::string> unprotect(std::string_view blob);

    // What the last failed call stumbled on: the key file (missing, refused or unusable; the
    // reason names it) or the blob itself (another key, another machine, damaged).
    enum class Failure { none, key, blob };
    Failure last_failure() const { return failure_; }

    const std::string& last_error() const { return error_; }
    // With last_failure() key: which kind of refusal, and the file or folder it names.
    KeyFault key_fault() const { return fault_; }
    const std::filesystem::path& fault_path() const { return fault_path_; }
    std::filesystem::path key_file() const { return key_dir_ / "user.key"; }

  private:
    std::optional<std::string> derive_key(bool create);

    std::filesystem::path key_dir_;
    std::string machine_id_;
    std::string error_;
    Failure failure_ = Failure::none;
    KeyFault fault_ = KeyFault::none;
    std::filesystem::path fault_path_;
};

// $XDG_DATA_HOME/VemraTesk, else ~/.local/share/VemraTesk: outside the settings folder.
std::filesystem::path default_key_dir();
// /etc/machine-id (or the D-Bus copy), else the host name.
std::string machine_id();
// A protector for the current environment, read afresh at each call.
UserDataProtector current_user_protector();

}  // namespace vemra::platform
