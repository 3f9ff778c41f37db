// Filling the playlist, the station list and the announcement list from the settings at start.
#include <QListWidget>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/file_names.hpp"
#include "app/main_window.hpp"
#include "app/playlist_rules.hpp"
#include "app/row_delegate.hpp"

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

// Rows drawn in pieces, the number and the tail whole and the name cut to fit, all as tall
// as one line of the font and never wider than the list: no row's text decides the size of
// the others, and the list needs no sideways scrolling.
void show_rows_whole(QListWidget* list, RowDelegate::NameOf name_of) {
    list->setItemDelegate(new RowDelegate(std::move(name_of), list));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The size of one row stands for all, so the list lays itself out without measuring each
    // row, which it would otherwise do for all rows after any row changes.
    list->setUniformItemSizes(true);
}

}  // namespace

void MainWindow::_load_lists() {
    show_rows_whole(playlist, [](const QModelIndex& row) {
        return display_name(path_shown(row.data(Qt::UserRole).toString()));
    });
    show_rows_whole(stations, [](const QModelIndex& row) {
        return station_name(row.data(Qt::UserRole).value<config::Json>());
    });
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
