#pragma once
// Per-test private folders: APPDATA, HOME and the runtime folder (XDG_RUNTIME_DIR) point into
// a fresh temporary directory, so no test ever reads or writes the operator's settings or key
// file, nor leaves runtime files behind.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vemra::test {

class TempEnv {
  public:
    TempEnv();
    ~TempEnv();
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path appdata() const { return root_ / "appdata"; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path runtime() const { return root_ / "runtime"; }  // mode 0700

    // Sets (or, with nullopt, unsets) a variable for the rest of this TempEnv's life.
    void set(const std::string& name, const std::optional<std::string>& value);

  private:
    std::filesystem::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// Reads a whole file as bytes; empty when it does not exist.
std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& bytes);

}  // namespace vemra::test
