/*
 * Loads the settings record, repairs it, and writes it back through a temporary file. load lays
 * the file's values over the defaults, fix_types corrects values of the wrong kind, and
 * open_passwords replaces each stored password_enc with a plain password in memory. save does the
 * reverse on a copy and renames the finished file over the settings. Two function-local statics
 * link the calls: the unusable file that load found, which save moves aside before replacing it,
 * and the password trouble of the last load. Neither is locked, so the calls belong on one thread.
 */
#include "config/store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "common/text.hpp"
#include "config/json_read.hpp"
#include "config/protect.hpp"

namespace vemra::config {
namespace {

namespace fs = std::filesystem;

// The unusable file that the last load found; the next save keeps it aside first.
std::optional<fs::path>& pending_bad_file() {
    static std::optional<fs::path> path;
    return path;
}

// What the last load's open_passwords could not open.
PasswordTrouble& password_trouble() {
    static PasswordTrouble trouble;
    return trouble;
}

// Missing and unusable both leave load with the defaults, but only unusable makes it remember the
// file for setting aside.
enum class ReadResult { ok, missing, unusable };

ReadResult read_file_object(const fs::path& file, Json& out, std::string& reason) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present and ends as
    // "cannot be read" rather than missing.
    if (!fs::exists(fs::symlink_status(file, ec))) return ReadResult::missing;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        reason = "cannot be read";
        return ReadResult::unusable;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
        reason = "begins with a byte-order mark";
        return ReadResult::unusable;
    }
    if (!is_valid_utf8(bytes)) {
        reason = "is not UTF-8";
        return ReadResult::unusable;
    }
    JsonFailure failure;
    auto parsed = parse_json(bytes, failure);
    if (!parsed) {
        // the parser's words and the place only: the file may hold a password typed by hand
        reason = (failure.too_deep ? "is not usable (" : "is not JSON (") + failure.text() + ")";
        return ReadResult::unusable;
    }
    // Filled even when the top level turns out not to be an object; load uses it on ok only.
    out = std::move(*parsed);
    if (!out.is_object()) {
        reason = "does not hold a JSON object";
        return ReadResult::unusable;
    }
    return ReadResult::ok;
}

bool is_empty_value(const Json& v) {
    if (v.is_null()) return true;
    if (v.is_boolean()) return !v.get<bool>();
    if (v.is_number()) return v.get<double>() == 0.0;
    if (v.is_string() || v.is_array() || v.is_object()) return v.empty();
    return false;
}

// Replaces anything that is not a finite number with the fallback. With integer set, a fraction is
// rounded, halves away from zero (14.5 gives 15); otherwise a whole number becomes floating point
// (1 gives 1.0).
void fix_number(Json& v, const Json& fallback, bool integer) {
    if (!v.is_number() || !std::isfinite(v.get<double>())) {
        v = fallback;
        return;
    }
    if (integer) {
        if (!v.is_number_integer()) v = static_cast<long long>(std::llround(v.get<double>()));
    } else {
        v = v.get<double>();
    }
}

// Nothing is converted: 0, 1 or "true" in the file gives the fallback.
void fix_bool(Json& v, bool fallback) {
    if (!v.is_boolean()) v = fallback;
}

// Keeps the strings in their order and drops other entries; a value that is no array becomes an
// empty list.
void fix_text_list(Json& v) {
    Json out = Json::array();
    if (v.is_array())
        for (auto& e : v)
            if (e.is_string()) out.push_back(e);
    v = std::move(out);
}

// A hand-edited speaker entry of the wrong kind becomes a plain record for its place; fields
// of the wrong kind get the defaults a speaker without them would have.
void fix_speaker(Json& sp, int i) {
    if (!sp.is_object()) {
        sp = new_speaker(i);
        // The sample address of a new record would point at a device nobody chose, so it is
        // cleared. The password field goes too, because open_passwords sets one on every speaker
        // afterwards.
        sp["ip"] = "";
        sp.erase("password");
        return;
    }
    if (!sp.contains("name") || !sp["name"].is_string())
        sp["name"] = "Колонка " + std::to_string(i + 1);
    if (!sp.contains("ip") || !sp["ip"].is_string()) sp["ip"] = "";
    if (!sp.contains("user") || !sp["user"].is_string()) sp["user"] = "admin";
    if (!sp.contains("enabled") || !sp["enabled"].is_boolean()) sp["enabled"] = true;
}

// Expects s to hold all 17 keys, as load's copy of the defaults does. Speakers come first because
// the volumes at the end are fitted to their final count.
void fix_types(Json& s, const Json& defaults) {
    // ordered_json keeps members in a vector, so this reference lasts only while no key is added
    // to s; every key read below exists already.
    Json& speakers = s["speakers"];
    if (!speakers.is_array() || speakers.empty()) speakers = default_settings()["speakers"];
    if (speakers.size() > static_cast<std::size_t>(MAX_SPEAKERS))
        speakers.erase(speakers.begin() + MAX_SPEAKERS, speakers.end());
    for (std::size_t i = 0; i < speakers.size(); ++i) fix_speaker(speakers[i], static_cast<int>(i));

    for (const char* key : {"mic_device", "monitor_device"}) {
        // A number is an old device index and means the default device, as none does.
        Json& v = s[key];
        if (!v.is_null() && !v.is_string() && !v.is_number()) v = nullptr;
    }
    Json& target = s["monitor_target"];
    if (!(target.is_number_integer() || (target.is_string() && target.get<std::string>() == "all")))
        target = -1;
    // Indexing a const Json inserts nothing, so a key looked up in defaults must exist there.
    fix_number(s["master"], defaults["master"], false);
    fix_number(s["duck_percent"], defaults["duck_percent"], true);
    fix_number(s["mic_gain"], defaults["mic_gain"], false);
    fix_number(s["source_tab"], defaults["source_tab"], true);
    Json& live = s["live_duck"];
    if (!live.is_string() || (live != "voice" && live != "always" && live != "off"))
        live = defaults["live_duck"];
    fix_bool(s["chime"], true);
    fix_bool(s["repeat"], true);
    fix_bool(s["shuffle"], false);
    fix_text_list(s["playlist"]);
    fix_text_list(s["announcements"]);
    Json stations = Json::array();
    if (s["stations"].is_array())
        for (auto& st : s["stations"])
            if (st.is_object()) stations.push_back(st);
    s["stations"] = std::move(stations);
    if (!s["skin"].is_string()) s["skin"] = defaults["skin"];

    if (!s["spk_volume"].is_array() || is_empty_value(s["spk_volume"]))
        s["spk_volume"] = Json::array();
    // With 3 speakers, a list of [0.5] becomes [0.5, 1.0, 1.0]; entries of the wrong kind are then
    // set to 1.0 one by one.
    fit_volumes(s);
    for (auto& v : s["spk_volume"]) fix_number(v, 1.0, false);
}

// write may take fewer bytes than offered, so the loop goes on from done; a call interrupted by a
// signal is simply repeated.
void write_all(int fd, const std::string& bytes, const fs::path& file) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw fs::filesystem_error("write", file,
                                       std::error_code(errno, std::generic_category()));
        }
        done += static_cast<std::size_t>(n);
    }
}

// Returns only once the bytes have been synced and the descriptor closed; any failure throws,
// which stops save before it renames anything.
void write_file_durably(const fs::path& file, const std::string& bytes) {
    // O_TRUNC discards what an interrupted save left in the temporary file. The 0600 mode keeps
    // other users out, but applies only when this call creates the file.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw fs::filesystem_error("open", file, std::error_code(errno, std::generic_category()));
    try {
        write_all(fd, bytes, file);
        if (::fsync(fd) != 0)
            throw fs::filesystem_error("fsync", file,
                                       std::error_code(errno, std::generic_category()));
    } catch (...) {
        ::close(fd);
        // The exception already carries its error code, so close cannot disturb it by changing
        // errno.
        throw;
    }
    if (::close(fd) != 0)
        throw fs::filesystem_error("close", file, std::error_code(errno, std::generic_category()));
}

// Picks a name not yet taken, since a rename would silently replace an earlier kept file:
// settings.json.bad, then .bad. with a time stamp, then the same with -1, -2 and so on.
fs::path aside_name(const fs::path& file) {
    fs::path bad = file;
    bad += ".bad";
    if (!fs::exists(fs::symlink_status(bad))) return bad;
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    for (int k = 0;; ++k) {
        fs::path candidate = file;
        candidate += ".bad." + std::string(stamp) + (k ? "-" + std::to_string(k) : "");
        if (!fs::exists(fs::symlink_status(candidate))) return candidate;
    }
}

// Acts only when the remembered file is the one about to be replaced, and does nothing if it has
// since been removed.
void keep_bad_file_aside(const fs::path& settings) {
    auto& pending = pending_bad_file();
    if (!pending || *pending != settings) return;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(settings, ec))) {
        const fs::path aside = aside_name(settings);
        fs::rename(settings, aside);
        std::cout << "save: kept the unusable settings file as " << aside.string() << std::endl;
    }
    // Reached only after a successful rename: if that throws, the path stays remembered and the
    // next save tries again. Clearing it keeps later saves from moving good files aside.
    pending.reset();
}

// Opens every speaker's stored password. One that does not open keeps its stored text
// (PASSWORD_KEPT) for the next save and is said once per load: the refused key file by name
// and reason, or how many stored passwords this user's key does not open.
void open_passwords(Json& speakers) {
    // Only the first key failure is kept for the message; failures of the text itself are counted
    // instead.
    std::optional<OpenError> key_error;
    std::size_t not_opened = 0;
    for (auto& sp : speakers) {
        sp.erase(PASSWORD_KEPT);  // only load makes it, never a file
        std::string password;
        const auto enc = sp.find("password_enc");
        if (enc != sp.end()) {
            OpenError why;
            if (auto opened = unprotect_checked(*enc, &why)) {
                password = std::move(*opened);
            } else {
                // Copied out before the next line, because adding a key can reallocate the vector
                // behind sp and invalidate enc.
                std::string stored = enc->get<std::string>();
                sp[PASSWORD_KEPT] = std::move(stored);  // `enc` is not used past this
                if (why.what == OpenFailure::key) {
                    if (!key_error) key_error = std::move(why);
                } else {
                    ++not_opened;
                }
            }
        }
        sp.erase("password_enc");
        // Set for every speaker, so a plain password field typed into the file is overwritten;
        // only password_enc is read.
        sp["password"] = password;
    }
    PasswordTrouble trouble;
    trouble.not_opened = not_opened;
    if (key_error) {
        std::cout << "load: speaker passwords not read: " << key_error->reason
                  << "; they stay stored as they are until entered again" << std::endl;
        // A key failure without a named fault is stored as other, so that none keeps meaning that
        // the key gave no trouble.
        trouble.key =
            key_error->key == platform::KeyFault::none ? platform::KeyFault::other : key_error->key;
        trouble.path = key_error->key_path;
    }
    // Replaced as a whole, so a load without trouble clears what an earlier one reported.
    password_trouble() = trouble;
    if (not_opened)
        std::cout << "load: " << not_opened
                  << " stored speaker password(s) do not open with this user's key (another "
                     "user or computer, or damaged); they stay stored until entered again"
                  << std::endl;
}

}  // namespace

// Returns a copy, which a later load does not change.
PasswordTrouble last_password_trouble() {
    return password_trouble();
}

std::string serialize(const Json& file_record) {
    return file_record.dump(1, ' ', false, Json::error_handler_t::strict);
}

Json load() {
    const Json defaults = default_settings();
    Json s = defaults;
    const fs::path file = SETTINGS();
    Json parsed;
    std::string reason;
    switch (read_file_object(file, parsed, reason)) {
        case ReadResult::ok:
            // Walks the keys of the defaults, not those of the file: unknown top-level keys are
            // dropped, the key order stays fixed, and a key absent from the file keeps its
            // default. A found value replaces the default whole, without merging inside it.
            for (auto& [key, value] : s.items()) {
                const auto it = parsed.find(key);
                if (it != parsed.end()) value = std::move(*it);
            }
            break;
        case ReadResult::missing:
            break;
        case ReadResult::unusable:
            std::cout << "load: " << file.string() << " " << reason << std::endl;
            // The file itself stays untouched until a save.
            pending_bad_file() = file;
            break;
    }
    // Must run before open_passwords, which erases and looks up fields and would throw on a
    // speaker that is not an object.
    fix_types(s, defaults);
    open_passwords(s["speakers"]);
    return s;
}

void save(const Json& s) {
    const fs::path dir = APP_DIR();
    const fs::path file = SETTINGS();
    fs::create_directories(dir);
    // A plain deep copy: linear in the record's size, and nothing below reaches the caller.
    Json copy = s;
    if (copy.contains("speakers") && copy["speakers"].is_array()) {
        for (auto& sp : copy["speakers"]) {
            if (!sp.is_object()) continue;
            std::string password;
            if (sp.contains("password") && sp["password"].is_string())
                password = sp["password"].get<std::string>();
            sp.erase("password");
            std::optional<std::string> kept;
            if (const auto it = sp.find(PASSWORD_KEPT); it != sp.end()) {
                if (it->is_string() && !it->get_ref<const std::string&>().empty())
                    kept = it->get<std::string>();
                // Erased whether or not its text is used, since this field exists only in memory.
                sp.erase(PASSWORD_KEPT);
            }
            // A password entered since load wins over the kept text and is sealed anew below.
            if (password.empty() && kept) {
                // not read at load and not entered since: the stored text goes back unchanged
                sp["password_enc"] = std::move(*kept);
                continue;
            }
            std::string why;
            auto enc = protect_checked(password, &why);
            if (!enc) {
                const std::string name = sp.contains("name") && sp["name"].is_string()
                                             ? sp["name"].get<std::string>()
                                             : "?";
                std::cout << "save: password of speaker «" << name << "» not protected (" << why
                          << "); it is stored empty" << std::endl;
            }
            // A refused protection costs only this speaker's password; the rest of the record is
            // still saved.
            sp["password_enc"] = enc.value_or("");
        }
    }
    // Placed beside the settings file so that the rename stays within one file system and replaces
    // the old file in a single step.
    fs::path tmp = file;
    tmp += ".tmp";
    write_file_durably(tmp, serialize(copy));
    // Comes after the new content is on disk, so a failed write leaves the unusable file in place,
    // and before the rename, which would overwrite it.
    keep_bad_file_aside(file);
    fs::rename(tmp, file);
    // Syncing the folder makes the rename itself last through a power cut. This is best effort:
    // the settings are already in place, so a failure here is ignored.
    if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace vemra::config
