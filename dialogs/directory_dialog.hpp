#pragma once
// The radio directory dialog: searches the directory and the built-in stations by country,
// name and genre on a background thread, lists what it found, and plays or adds a station
// through the main window. GUI thread, except where a line says otherwise.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "radio/station.hpp"

namespace vemra::skins {
class TitleBar;
}

namespace vemra::dialogs {

// "name   [codec 128k]   — tags", the bracket and the dash part only when not empty.
QString station_row_text(const radio::Station& st);

class RadioCatalog : public QDialog {
    Q_OBJECT
  public:
    // The main window's play_station and add_station, given the chosen station record.
    using StationFn = std::function<void(const radio::Station&)>;
    // Runs on the search thread: the directory search for (name, country code, genre).
    using SearchFn = std::function<radio::StationList(
        const std::string& text, const std::string& countrycode, const std::string& tag)>;

    // `main` becomes the Qt parent (may be null); an empty `search` uses the program's
    // directory. The first search ("Кыргызстан", empty fields) starts here.
    RadioCatalog(QWidget* main, StationFn play_station, StationFn add_station,
                 SearchFn search = {});
    ~RadioCatalog() override;

    // Starts a search for the current country and field texts, or shows the hint when there
    // is nothing to search for.
    void search();
    // Slot of `found`: replaces the rows and writes the info line.
    void _show(const vemra::radio::StationList& result, const QString& error);
    // The current row's record; none without a current row.
    std::optional<radio::Station> _current() const;
    void _listen();
    void _add();

    // Number of the newest search request (0 before the first).
    long request_number() const;

    QWidget* const main;
    skins::TitleBar* title_bar = nullptr;
    QComboBox* country = nullptr;
    QLineEdit* text = nullptr;
    QLineEdit* tag = nullptr;
    QListWidget* list = nullptr;
    QLabel* info = nullptr;

  signals:
    // Emitted on the search thread (queued to _show): the stations, or an empty list and the
    // failure's text.
    void found(const vemra::radio::StationList& result, const QString& error);

  private:
    struct Gate;
    std::shared_ptr<Gate> gate_;  // shared with the search threads; outlives the dialog
    SearchFn search_fn_;
    StationFn play_station_;
    StationFn add_station_;
};

}  // namespace vemra::dialogs
