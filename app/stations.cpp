// The operator's station list: rows holding station records, their labels, adding by hand or
// from the directory, removing.
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <algorithm>
#include <functional>
#include <set>

#include "app/main_window.hpp"
#include "app/playlist_rules.hpp"
#include "app/station_record.hpp"
#include "skins/skins.hpp"

namespace vemra::app {

// Sets no text: the label depends on the row, so _renumber_stations must run once the item is in
// the list. The caller owns the item until then.
QListWidgetItem* MainWindow::_station_item(const config::Json& st) {
    auto* item = new QListWidgetItem();
    item->setData(Qt::UserRole, QVariant::fromValue(st));
    return item;
}

// Has to follow each change of the rows or of the playing station, as it renews numbers, colours
// and the count together. The playing row is recognised by its address, not its position, so the
// mark follows the station when rows shift.
void MainWindow::_renumber_stations() {
    const QBrush fg(skins::T.color("list_fg"));
    const QBrush hl(skins::T.color("list_hl"));
    // Also guards the dereference below: the address is read only when there is one.
    const bool radio = mode == QLatin1String("radio") && _station_url.has_value();
    const std::string playing = radio ? _station_url->toStdString() : std::string();
    for (int r = 0; r < stations->count(); ++r) {
        QListWidgetItem* item = stations->item(r);
        const config::Json st = station_of(item);
        item->setText(station_label(r, st));
        item->setForeground(radio && station_url(st) == playing ? hl : fg);
    }
    radio_info->setText(QString::number(stations->count()) + QStringLiteral(" станц."));
}

// Rebuilds the list from the rows, which hold the records themselves, so the result has the order
// on screen. An empty list gives an empty array, not null.
config::Json MainWindow::_station_list() const {
    config::Json list = config::Json::array();
    for (int r = 0; r < stations->count(); ++r) list.push_back(station_of(stations->item(r)));
    return list;
}

void MainWindow::add_station(const config::Json& st) {
    const std::string url = station_url(st);
    // Addresses from outside (the directory) reach the engine only as http or https.
    if (!is_stream_address(url)) {
        status->setText(QStringLiteral("Станция не добавлена: ссылка не http:// и не https://"));
        return;
    }
    // Duplicates are judged by address alone; two stations may share a name.
    for (const config::Json& have : _station_list()) {
        if (station_url(have) == url) {
            status->setText(QStringLiteral("Эта станция уже в списке"));
            return;
        }
    }
    stations->addItem(_station_item(st));
    _renumber_stations();
    _save_settings();
}

void MainWindow::_radio_add_url() {
    bool ok = false;
    const QString url =
        QInputDialog::getText(this, QStringLiteral("Своя станция"),
                              QStringLiteral("Ссылка на поток (http://... или https://...):"),
                              QLineEdit::Normal, QString(), &ok)
            .trimmed();
    // Cancelling or typing something else ends here without a message. The prefix is only a first
    // test: add_station checks the address properly and reports a refusal.
    if (!ok || !url.startsWith(QLatin1String("http"))) return;
    // No ok flag is asked for, so cancelling this second question still adds the station, with an
    // empty name handed to typed_station.
    const QString name =
        QInputDialog::getText(this, QStringLiteral("Своя станция"), QStringLiteral("Название:"));
    add_station(typed_station(url, name));
}

void MainWindow::_radio_remove() {
    const QList<QListWidgetItem*> chosen = stations->selectedItems();
    // takeItem passes ownership to the caller, hence the delete. The row is looked up afresh for
    // each item because earlier removals shift the ones below.
    for (QListWidgetItem* item : chosen) delete stations->takeItem(stations->row(item));
    _renumber_stations();
    _save_settings();
}

}  // namespace vemra::app
