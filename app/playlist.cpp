// The playlist: rows of file paths, their labels, adding, removing, moving and dropping.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <set>

#include "app/file_names.hpp"
#include "app/main_window.hpp"
#include "app/playlist_rules.hpp"
#include "skins/skins.hpp"

namespace vemra::app {

namespace {

// The local file a dropped URL names, read from its encoded form so that a name which is not
// UTF-8 keeps its bytes; empty for a URL that is not a local file.
QString local_path_of(const QUrl& url) {
    if (!url.isLocalFile()) return QString();
    QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!url.host().isEmpty()) bytes = "//" + url.host().toUtf8() + bytes;
    return path_text(bytes);
}

}  // namespace

void MainWindow::_add_item(const QString& path) {
    auto* item = new QListWidgetItem();
    item->setData(Qt::UserRole, path);
    playlist->addItem(item);
}

QStringList MainWindow::_paths() const {
    QStringList out;
    for (int r = 0; r < playlist->count(); ++r)
        out << playlist->item(r)->data(Qt::UserRole).toString();
    return out;
}

void MainWindow::_renumber() {
    const QBrush fg(skins::T.color("list_fg"));
    const QBrush hl(skins::T.color("list_hl"));
    const bool file_mode = mode == QLatin1String("file");
    double total = 0.0;
    for (int r = 0; r < playlist->count(); ++r) {
        QListWidgetItem* item = playlist->item(r);
        const QString path = item->data(Qt::UserRole).toString();
        std::optional<double> d;
        if (auto it = durations.find(path); it != durations.end()) d = it->second;
        if (d && *d != 0.0) total += *d;
        item->setText(playlist_label(r, path_shown(path), d));
        item->setForeground(file_mode && r == current ? hl : fg);
    }
    pl_info->setText(playlist_summary(playlist->count(), total));
}

void MainWindow::add_paths(const QStringList& paths) {
    const QStringList found = expand_paths(paths);
    if (found.isEmpty()) return;
    for (const QString& p : found) _add_item(p);
    _renumber();
    _scan_durations();
    _save_settings();
}

void MainWindow::add_files() {
    QStringList chosen = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Музыка"), QString(),
        QStringLiteral("Аудио (*.mp3 *.wav *.flac *.ogg *.m4a *.aac *.wma *.opus)"));
    for (QString& p : chosen) p = path_from_qt(p);
    add_paths(chosen);
}

void MainWindow::add_folder() {
    const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Папка с музыкой"));
    if (!dir.isEmpty()) add_paths({path_from_qt(dir)});
}

void MainWindow::remove_selected() {
    std::set<int, std::greater<>> rows;
    for (QListWidgetItem* item : playlist->selectedItems()) rows.insert(playlist->row(item));
    QListWidgetItem* cur = _current_item;
    for (int r : rows) {
        if (r < 0) continue;
        if (playlist->item(r) == cur) {
            _current_item = nullptr;
            cur = nullptr;
        }
        delete playlist->takeItem(r);
    }
    current = cur ? playlist->row(cur) : -1;
    _renumber();
    _save_settings();
}

void MainWindow::_rows_moved() {
    current = _current_item ? playlist->row(_current_item) : -1;
    _renumber();
    _save_settings();
}

void MainWindow::clear_playlist() {
    // The pointer goes first: clear() deletes the item it names.
    _current_item = nullptr;
    playlist->clear();
    current = -1;
    _renumber();
    _save_settings();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) paths << local_path_of(url);
    event->acceptProposedAction();
    add_paths(paths);
}

}  // namespace vemra::app
