#pragma once
// Rules of the playlist, the station list and the transport that need no window: file names,
// folder walking, labels, the choice of the next row. GUI thread (pure functions otherwise).
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.hpp"

namespace vemra::app {

// A uniform draw from 0 .. bound-1 (bound >= 1).
using RandomPick = std::function<int(int bound)>;
// Draws from a generator seeded once per process.
RandomPick system_random();

// True when the lower-cased text ends with one of AUDIO_EXT (app/main_window.hpp).
bool is_audio_name(const QString& path);

// The last component of a path (after the last "/" or "\"), extension included.
QString file_name(const QString& path);
// file_name without its extension; a name whose dot has only dots before it keeps it.
QString display_name(const QString& path);

// The audio files under a folder: the folder's own files sorted by code point, then each
// subfolder (in listing order) in full. Links to folders are not followed; a folder that
// cannot be listed gives nothing. Paths start with `folder` exactly as given.
QStringList audio_files_in(const QString& folder);

// What a batch of added paths becomes: folders walked, other paths kept when they have an
// audio extension, in the given order, duplicates kept.
QStringList expand_paths(const QStringList& paths);

// A list row's label: the 1-based number, ". ", the name and, when `tail` is not empty, three
// spaces and the tail (a playlist row's duration, a station's "[AAC 64k]").
QString row_label(int row, const QString& name, const QString& tail);
// A label split back into what `row_label` joined: "3. ", the name, the tail. `name` is the
// name the row's own data gives; a label that does not hold it is all name after its number.
struct LabelParts {
    QString lead;
    QString name;
    QString tail;
};
LabelParts label_parts(const QString& label, const QString& name);

// "3. Song   04:07"; the time only for a known non-zero duration.
QString playlist_label(int row, const QString& path, std::optional<double> duration);
// The summary under the playlist: "12 шт. / 41:05" or "12 шт. / 2 ч 1 мин".
QString playlist_summary(int rows, double total);
// The display's info line: "320 кбит/с   44 кГц", "--" for an unknown value.
QString info_line(int kbps, int rate);

// The next playlist row, or -1 for none: shuffle picks any row but `current`, else step with
// wrap-around (forward only when repeat is on).
int next_row(int n, int current, int step, bool shuffle, bool repeat, const RandomPick& pick);

// The station row `step` away from `index` (-1 when the playing one is not listed), wrapping
// both ways; -1 for an empty list.
int station_step_row(int n, int index, int step);

// "[AAC 64k]" without brackets: the record's codec and bit rate, either may be missing.
QString station_extra(const config::Json& st);
// The record's `name` as text, "" when absent or not text.
QString station_name(const config::Json& st);
// "1. Name   [AAC 64k]".
QString station_label(int row, const config::Json& st);
// The record's `url` as text, "" when absent or not text.
std::string station_url(const config::Json& st);
// Index of the first record whose url equals `url` exactly, or -1.
int find_station(const std::vector<config::Json>& list, const std::string& url);

// A stream address the program may open: "http://" or "https://" followed by something
// (scheme in any letter case).
bool is_stream_address(std::string_view url);

// A hand-typed station: name (or the address when blank), address, the other keys empty.
config::Json typed_station(const QString& url, const QString& name);

}  // namespace vemra::app
