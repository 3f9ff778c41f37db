/*
 * Searches the station directory over a list of interchangeable mirrors and reports listens to it.
 * Both go through _api, which builds the query, tries the mirrors one after another and returns
 * the first reply that parses, or throws DirectoryError with the last reason. search puts the
 * built-in stations ahead of the directory's own and can answer from them alone when no mirror
 * does. The free count_click runs on a detached thread against a process-wide Directory, whose
 * pointer is guarded by g_default_mutex.
 */
#include "radio/directory.hpp"

#include <pthread.h>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <random>
#include <set>
#include <thread>

#include "radio/answer.hpp"
#include "radio/builtin.hpp"
#include "radio/fetch.hpp"

namespace vemra::radio {
namespace {

// Returns each index below n once, so a request tries no mirror twice, and different requests
// start at different mirrors.
std::vector<std::size_t> random_order(std::size_t n) {
    // one generator per thread: searches and listen reports run side by side
    thread_local std::mt19937 rng{std::random_device{}()};
    std::vector<std::size_t> idx(n);
    std::iota(idx.begin(), idx.end(), std::size_t{0});
    std::shuffle(idx.begin(), idx.end(), rng);
    return idx;
}

// Keeps the order of `params`: order=clickcount followed by limit=20 gives
// "?order=clickcount&limit=20". Without parameters the result is empty, with no lone "?".
std::string query_of(const Params& params) {
    std::string q;
    for (const auto& [key, value] : params) {
        q += q.empty() ? '?' : '&';
        q += url_escape(key);
        q += '=';
        if (const auto* s = std::get_if<std::string>(&value))
            q += url_escape(*s);
        else
            q += std::to_string(std::get<long>(value));
    }
    return q;
}

std::mutex g_default_mutex;
std::shared_ptr<const Directory> g_default;

}  // namespace

DirectoryConfig public_config() {
    DirectoryConfig cfg;
    for (auto label : SERVERS) cfg.hosts.push_back(std::string(label) + std::string(DOMAIN));
    return cfg;
}

Directory::Directory() : Directory(public_config()) {}

Directory::Directory(DirectoryConfig cfg) : cfg_(std::move(cfg)) {}

nlohmann::json Directory::_api(const std::string& path, const Params& params) const {
    FetchOptions opts;
    opts.protocols = cfg_.scheme;
    opts.ca_file = cfg_.ca_file;
    opts.headers = {std::string(UA)};
    opts.connect_timeout = cfg_.timeout;
    opts.stall_timeout = cfg_.timeout;
    // These limits are passed to each fetch anew, so a call that goes through several mirrors can
    // take several times as long.
    opts.total_timeout = cfg_.total_timeout;
    opts.max_body = cfg_.max_body;
    const std::string tail = path + query_of(params);

    // Reported as it stands when the host list is empty, since the loop then never replaces it.
    std::string last = "нет адресов каталога";
    const auto order = cfg_.order ? cfg_.order(cfg_.hosts.size()) : random_order(cfg_.hosts.size());
    for (std::size_t i : order) {
        // A configured order may name an index beyond the host list; it is passed over.
        if (i >= cfg_.hosts.size()) continue;
        try {
            const FetchResult r = fetch(cfg_.scheme + "://" + cfg_.hosts[i] + tail, opts);
            // An error status counts against this mirror only, and the next one is asked.
            if (r.status >= 400 && r.status <= 599) {
                last = "HTTP " + std::to_string(r.status);
                continue;
            }
            // On failure parse_answer writes its reason into `last`, and the loop moves on.
            if (auto value = parse_answer(r.body, last)) return std::move(*value);
        } catch (const FetchError& e) {
            last = e.what();
        }
    }
    throw DirectoryError("каталог радио недоступен (" + last + ")");
}

StationList Directory::search(const std::string& text, const std::string& countrycode,
                              const std::string& tag, int limit) const {
    StationList result;
    std::set<std::string> seen;
    if (countrycode == "KG") {
        result = builtin_matches(text);
        // Seeding `seen` keeps the directory from listing a built-in station's address a second
        // time.
        for (const auto& st : result) seen.insert(st["url"].get<std::string>());
    }
    Params params = {{"hidebroken", std::string("true")},
                     {"order", std::string("clickcount")},
                     {"reverse", std::string("true")},
                     {"limit", static_cast<long>(limit)}};
    if (!text.empty()) params.emplace_back("name", text);
    if (!countrycode.empty()) params.emplace_back("countrycode", countrycode);
    if (!tag.empty()) params.emplace_back("tag", tag);

    nlohmann::json answer;
    try {
        answer = _api("/json/stations/search", params);
    } catch (const DirectoryError&) {
        // Built-in matches are worth showing without the directory; with none, the caller must
        // learn of the failure.
        if (!result.empty()) return result;
        throw;
    }
    // A negative limit would become a huge size_t, hence the floor of 0. Built-in stations come on
    // top: 3 of them and a limit of 20 can give 23 records.
    read_search_answer(answer, seen, result, static_cast<std::size_t>(std::max(limit, 0)));
    return result;
}

// Nothing may escape a noexcept function, so every exception ends here; the reply itself is
// ignored.
void Directory::count_click(const std::string& uuid) const noexcept {
    if (uuid.empty()) return;
    try {
        // one path segment: the identifier cannot reach another resource
        (void)_api("/json/url/" + url_escape(uuid));
    } catch (...) {
        // a lost listen report is of no concern to the operator
    }
}

// Created on first use, under the lock, so concurrent first callers share one object. After
// set_default_directory with a null pointer the next call creates a fresh one.
std::shared_ptr<const Directory> default_directory() {
    std::lock_guard<std::mutex> lock(g_default_mutex);
    if (!g_default) g_default = std::make_shared<const Directory>();
    return g_default;
}

void set_default_directory(std::shared_ptr<const Directory> dir) {
    std::lock_guard<std::mutex> lock(g_default_mutex);
    g_default = std::move(dir);
}

void count_click(const std::string& uuid) {
    if (uuid.empty()) return;
    auto dir = default_directory();
    // The thread owns copies of the pointer and the identifier, so the directory stays alive even
    // if the default is replaced meanwhile.
    std::thread([dir, uuid] {
        pthread_setname_np(pthread_self(), "dir-click");
        dir->count_click(uuid);
    }).detach();
}

}  // namespace vemra::radio
