// Filling the playlist, the station list and the announcement list from the settings at start.
#include <QListWidget>
#include <filesystem>
#include <system_error>

#include "app/file_names.hpp"
#include "app/main_window.hpp"
#include "app/playlist_rules.hpp"

namespace vemra::app {

namespace {

// The stored list under `key`, or an empty one when the key is absent or holds no list.
const config::Json& stored_list(const config::Json& s, const char* key) {
    static const config::Json none = config::Json::array();
    const auto it = s.find(key);
    return it != s.end() && it->is_array() ? *it : none;
}

// Stored paths that still name something; entries that are not text are dropped, and so are
// texts holding a NUL, which no file name holds (the test would look at what precedes it).
QStringList existing_paths(const config::Json& list) {
    QStringList out;
    for (const config::Json& p : list) {
        if (!p.is_string()) continue;
        const QString path = QString::fromStdString(p.get<std::string>());
        const std::string bytes = path_bytes_std(path);
        std::error_code ec;
        if (!path.isEmpty() && bytes.find('\0') == std::string::npos &&
            std::filesystem::exists(bytes, ec))
            out << path;
    }
    return out;
}

}  // namespace

void MainWindow::_load_lists() {
    // Every row is one line of one font, so the list can lay itself out without measuring each
    // row's text, which it would otherwise do for all rows after any row changes.
    playlist->setUniformItemSizes(true);
    // Labelled as they are added: the same rows, texts and count line as adding them bare and
    // relabelling all, in one pass instead of two.
    _append_rows(existing_paths(stored_list(s, "playlist")));

    // Every record with an address stays listed and stored; one that is not http or https is
    // refused when played, never silently dropped.
    for (const config::Json& st : stored_list(s, "stations"))
        if (st.is_object() && !station_url(st).empty()) stations->addItem(_station_item(st));
    _renumber_stations();

    for (const QString& p : existing_paths(stored_list(s, "announcements"))) {
        auto* item = new QListWidgetItem(display_name(path_shown(p)));
        item->setData(Qt::UserRole, p);
        annlist->addItem(item);
    }

    _scan_durations();
}

}  // namespace vemra::app
