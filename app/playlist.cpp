// The playlist: rows of file paths, their labels, adding, removing, moving and dropping.
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <vector>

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

// The duration a row shows and counts, if its path has been measured.
std::optional<double> known_duration(const std::map<QString, double>& durations,
                                     const QString& path) {
    const auto it = durations.find(path);
    return it == durations.end() ? std::nullopt : std::optional<double>(it->second);
}

double counted(std::optional<double> d) {
    return d && *d != 0.0 ? *d : 0.0;
}

// Writes playlist rows' texts and colours; the skin's colours and the play state are read once.
class RowLabeller {
  public:
    explicit RowLabeller(const MainWindow& w)
        : w_(w),
          fg_(skins::T.color("list_fg")),
          hl_(skins::T.color("list_hl")),
          file_mode_(w.mode == QLatin1String("file")) {}

    // Labels `item` as row r holding `path`; gives what the row adds to the total.
    double operator()(QListWidgetItem* item, int r, const QString& path) const {
        const std::optional<double> d = known_duration(w_.durations, path);
        // Qt drops a write of the value a row already holds, so rows that keep their label
        // cost the view nothing.
        item->setText(playlist_label(r, path_shown(path), d));
        item->setForeground(file_mode_ && r == w_.current ? hl_ : fg_);
        return counted(d);
    }

  private:
    const MainWindow& w_;
    const QBrush fg_;
    const QBrush hl_;
    const bool file_mode_;
};

}  // namespace

void MainWindow::_add_item(const QString& path) {
    auto* item = new QListWidgetItem();
    item->setData(Qt::UserRole, path);
    playlist->addItem(item);
}

QStringList MainWindow::_paths() const {
    QStringList out;
    out.reserve(playlist->count());
    for (int r = 0; r < playlist->count(); ++r)
        out << playlist->item(r)->data(Qt::UserRole).toString();
    return out;
}

void MainWindow::_renumber() {
    // Rows may have moved: the index is made again when a report needs it.
    _rows_of.clear();
    _rows_indexed = false;
    const RowLabeller label(*this);
    double total = 0.0;
    for (int r = 0; r < playlist->count(); ++r) {
        QListWidgetItem* item = playlist->item(r);
        total += label(item, r, item->data(Qt::UserRole).toString());
    }
    _rows_counted = playlist->count();
    _total = total;
    _labels_due.clear();
    if (_label_timer) _label_timer->stop();
    if (_total_check) _total_check->stop();
    _show_total();
}

void MainWindow::_index_rows() {
    _rows_of.clear();
    for (int r = 0; r < playlist->count(); ++r)
        _rows_of[playlist->item(r)->data(Qt::UserRole).toString()].append(r);
    _rows_indexed = true;
}

std::optional<QList<int>> MainWindow::_rows_holding(const QString& path) {
    if (_rows_counted != playlist->count()) return std::nullopt;
    if (!_rows_indexed) _index_rows();
    QList<int> rows = _rows_of.value(path);
    for (int r : rows)
        if (r >= playlist->count() || playlist->item(r)->data(Qt::UserRole).toString() != path)
            return std::nullopt;
    return rows;
}

void MainWindow::_label_rows(const QList<int>& rows, const QString& path) {
    const RowLabeller label(*this);
    for (int r : rows) label(playlist->item(r), r, path);
}

void MainWindow::_show_total() {
    pl_info->setText(playlist_summary(playlist->count(), _total));
}

void MainWindow::_sum_total() {
    // The same row-order sum as a full pass, so the shown total does not depend on the order
    // in which the durations arrived.
    double total = 0.0;
    for (int r = 0; r < playlist->count(); ++r)
        total +=
            counted(known_duration(durations, playlist->item(r)->data(Qt::UserRole).toString()));
    _total = total;
    _show_total();
}

void MainWindow::_append_rows(const QStringList& paths) {
    if (_rows_counted != playlist->count()) {
        for (const QString& p : paths) _add_item(p);
        _renumber();
        return;
    }
    // Appending leaves the rows above as they are: only the new ones get labels, written
    // before they enter the list so that the view is told once per row.
    const RowLabeller label(*this);
    for (const QString& p : paths) {
        const int r = playlist->count();
        auto* item = new QListWidgetItem();
        item->setData(Qt::UserRole, p);
        _total += label(item, r, p);
        playlist->addItem(item);
        if (_rows_indexed) _rows_of[p].append(r);
    }
    _rows_counted = playlist->count();
    _show_total();
}

void MainWindow::add_paths(const QStringList& paths) {
    const QStringList found = expand_paths(paths);
    if (found.isEmpty()) return;
    _append_rows(found);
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
    // Rows from the selection model itself: looking each selected item up again costs a
    // search of the list per item once rows have moved.
    std::vector<int> rows;
    for (const QModelIndex& index : playlist->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QListWidgetItem* cur = _current_item;
    if (cur && std::binary_search(rows.begin(), rows.end(), playlist->row(cur), std::greater<>())) {
        _current_item = nullptr;
        cur = nullptr;
    }
    if (!rows.empty()) {
        // Every selected row goes, so the selection ends empty either way; dropping it first
        // spares the selection model an update of all its ranges at each removal.
        playlist->selectionModel()->clearSelection();
        // One removal per run of neighbouring rows, from the bottom up.
        std::size_t i = 0;
        while (i < rows.size()) {
            std::size_t j = i + 1;
            while (j < rows.size() && rows[j] == rows[j - 1] - 1) ++j;
            const int first = rows[j - 1];
            playlist->model()->removeRows(first, rows[i] - first + 1);
            i = j;
        }
    }
    current = cur ? playlist->row(cur) : -1;
    _renumber();
    _save_settings();
}

void MainWindow::_rows_moved() {
    current = _current_item ? playlist->row(_current_item) : -1;
    // A drop of several rows moves them one by one inside the drag (the view's QDrag lives
    // meanwhile); the rows are relabelled and saved once, when control is back in the loop.
    if (playlist->findChild<QDrag*>(QString(), Qt::FindDirectChildrenOnly)) {
        _rows_counted = -1;
        if (!_moves_pending) {
            _moves_pending = true;
            QTimer::singleShot(0, this, [this] { _rows_moved_now(); });
        }
        return;
    }
    _rows_moved_now();
}

void MainWindow::_rows_moved_now() {
    _moves_pending = false;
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
