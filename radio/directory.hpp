#pragma once
// Client of the public internet-radio directory: a search over its mirrors (one after the
// other in a random order, first good answer wins) merged with the built-in stations, and the
// listen report. Each call blocks; callers run it on a background thread. Const methods may
// run on several threads at once.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "radio/station.hpp"

namespace vemra::radio {

struct DirectoryConfig {
    std::vector<std::string> hosts;  // "name" or "name:port"
    std::string scheme = "https";
    std::string ca_file;                             // empty: the system's certificate store
    std::chrono::milliseconds timeout{8000};         // connecting, and each wait for data
    std::chrono::milliseconds total_timeout{30000};  // one whole request
    std::size_t max_body = 4u << 20;
    // Order in which the hosts are tried, as indices; empty: a new random order per call.
    std::function<std::vector<std::size_t>(std::size_t)> order;
};

// The public mirrors (SERVERS + DOMAIN over https, the system's certificates).
DirectoryConfig public_config();

// Every mirror failed; the text is "каталог радио недоступен (" + last failure + ")".
class DirectoryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using Params = std::vector<std::pair<std::string, std::variant<std::string, long>>>;

class Directory {
  public:
    Directory();  // public_config()
    explicit Directory(DirectoryConfig cfg);

    const DirectoryConfig& config() const { return cfg_; }

    // GET `path` with `params` (in order, percent-encoded) from the first mirror that gives
    // a JSON answer without an error status. Throws DirectoryError when none does.
    nlohmann::json _api(const std::string& path, const Params& params = {}) const;

    static constexpr int LIMIT = 150;  // directory stations a search asks for

    // Built-in stations first for "KG", then at most `limit` of the directory's, each address
    // once. Throws DirectoryError (unreachable and no built-in station listed) or
    // std::runtime_error (an answer of the wrong shape).
    StationList search(const std::string& text = "", const std::string& countrycode = "",
                       const std::string& tag = "", int limit = LIMIT) const;

    // Reports one listen of the directory station `uuid`; nothing for an empty one. Never
    // throws.
    void count_click(const std::string& uuid) const noexcept;

  private:
    DirectoryConfig cfg_;
};

// The directory the program uses; the public one unless a test set another. Any thread.
std::shared_ptr<const Directory> default_directory();
// For tests: points the program at other mirrors (nullptr: the public ones again).
void set_default_directory(std::shared_ptr<const Directory> dir);

// count_click on default_directory() on a new thread that nobody waits for; returns at once.
// Nothing at all for an empty uuid.
void count_click(const std::string& uuid);

}  // namespace vemra::radio
