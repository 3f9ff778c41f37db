/*
 * Turns paths, station records and row numbers into the text and row choices that the window's
 * lists use; its only lasting state is the random generator. Added paths go through expand_paths,
 * which walks folders and filters by extension. Playlist and station labels are both joined by
 * row_label, and label_parts undoes that join for RowDelegate, so the two must change together.
 * next_row takes its draw as a function, so a caller can pass a fixed one in place of
 * system_random.
 */
#include "app/playlist_rules.hpp"

#include <QFile>
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

#include "app/file_names.hpp"
#include "app/main_window.hpp"
#include "common/stream_url.hpp"
#include "widgets/time_format.hpp"

namespace vemra::app {

namespace fs = std::filesystem;

RandomPick system_random() {
    // One generator for the process; the transport draws only in the GUI thread, the mutex
    // keeps a second window (tests) safe all the same.
    static std::mutex m;
    static std::mt19937 gen{std::random_device{}()};
    // The lambda reaches both statics without capturing them, so every returned copy shares one
    // generator and one lock, and a new call continues the sequence instead of restarting it.
    return [](int bound) {
        std::lock_guard g(m);
        return std::uniform_int_distribution<int>(0, bound - 1)(gen);
    };
}

bool is_audio_name(const QString& path) {
    // Lower-casing maps each character alone, so the tail lower-cased is the lower-cased
    // name's tail; a folder of 10 000 files need not copy each whole path.
    const QString low = path.right(8).toLower();
    // The tail cut above must be at least as long as the longest entry of AUDIO_EXT, or that entry
    // could never match.
    return std::any_of(AUDIO_EXT.begin(), AUDIO_EXT.end(), [&](std::string_view ext) {
        return low.endsWith(QLatin1String(ext.data(), static_cast<qsizetype>(ext.size())));
    });
}

QString file_name(const QString& path) {
    // lastIndexOf gives -1 when a separator is absent, so a bare name starts at 0 and comes back
    // whole.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString display_name(const QString& path) {
    const QString name = file_name(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) return name;
    // "a.b.mp3" becomes "a.b", while "..mp3" has only dots before its last one and stays whole, so
    // a row never shows a name made of dots alone.
    for (qsizetype i = 0; i < dot; ++i)
        if (name[i] != u'.') return name.left(dot);
    return name;
}

namespace {

QString joined(const QString& folder, const QString& name) {
    if (folder.endsWith(u'/') || folder.endsWith(u'\\')) return folder + name;
    return folder + u'/' + name;
}

void walk(const QString& folder, QStringList& out) {
    std::error_code ec;
    fs::directory_iterator it(fs::path(path_bytes_std(folder)), ec);
    if (ec) return;
    std::vector<std::string> files;
    std::vector<std::string> subfolders;
    // An error part-way ends the listing, but the names gathered so far are still used.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        std::error_code kind_ec;
        // is_directory follows links, so a link to a folder gets in here and is then dropped,
        // which keeps a link to a parent from recursing without end. An entry whose kind cannot be
        // read counts as a file, and its name decides.
        if (it->is_directory(kind_ec)) {
            if (!it->is_symlink(kind_ec)) subfolders.push_back(name);
        } else {
            files.push_back(name);
        }
    }
    // Byte order of UTF-8 names is code-point order.
    std::sort(files.begin(), files.end());
    for (const std::string& name : files) {
        const QString qname = path_text(QByteArray::fromStdString(name));
        if (is_audio_name(qname)) out << joined(folder, qname);
    }
    for (const std::string& name : subfolders)
        walk(joined(folder, path_text(QByteArray::fromStdString(name))), out);
}

bool is_folder(const QString& path) {
    std::error_code ec;
    return !path.isEmpty() && fs::is_directory(fs::path(path_bytes_std(path)), ec);
}

}  // namespace

QStringList audio_files_in(const QString& folder) {
    QStringList out;
    walk(folder, out);
    return out;
}

QStringList expand_paths(const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths) {
        // Asked before the extension, so a folder named "live.mp3" is walked and not added as a
        // track.
        if (is_folder(p))
            walk(p, out);
        else if (is_audio_name(p))
            out << p;
    }
    return out;
}

namespace {
const QString NUMBER_END = QStringLiteral(". ");
// RowDelegate measures its own literal of three spaces for this gap; change both together.
const QString TAIL_GAP = QStringLiteral("   ");
}  // namespace

QString row_label(int row, const QString& name, const QString& tail) {
    QString text = QString::number(row + 1) + NUMBER_END + name;
    if (!tail.isEmpty()) text += TAIL_GAP + tail;
    return text;
}

LabelParts label_parts(const QString& label, const QString& name) {
    LabelParts parts;
    const qsizetype end = label.indexOf(NUMBER_END);
    qsizetype digits = 0;
    while (digits < label.size() && label[digits].isDigit()) ++digits;
    // The separator must directly follow the leading digits. Testing end > 0 rejects a label that
    // starts with ". ", where both counts are 0.
    if (end > 0 && end == digits) parts.lead = label.left(end + NUMBER_END.size());
    const QString rest = label.mid(parts.lead.size());
    const QString after = rest.startsWith(name) ? rest.mid(name.size()) : QString();
    // The name is matched as given, since it may itself hold three spaces. With "Song", "3. Song
    // 04:07" gives the tail "04:07", but "3. Songs" leaves "s" without a gap and falls to the
    // other branch.
    if (rest.startsWith(name) && (after.isEmpty() || after.startsWith(TAIL_GAP))) {
        parts.name = name;
        parts.tail = after.mid(TAIL_GAP.size());
    } else {
        parts.name = rest;
    }
    return parts;
}

QString playlist_label(int row, const QString& path, std::optional<double> duration) {
    return row_label(row, display_name(path),
                     duration && *duration != 0.0 ? widgets::fmt_time(*duration) : QString());
}

QString playlist_summary(int rows, double total) {
    QString time;
    if (total < 3600.0) {
        time = widgets::fmt_time(total);
    } else {
        // Seconds are dropped, not rounded: 7265 gives 2 hours and 65 / 60 = 1 minute.
        const auto whole = static_cast<long long>(total);
        time = QStringLiteral("%1 ч %2 мин").arg(whole / 3600).arg(whole % 3600 / 60);
    }
    return QString::number(rows) + QStringLiteral(" шт. / ") + time;
}

QString info_line(int kbps, int rate) {
    const QString br = kbps ? QString::number(kbps) : QStringLiteral("--");
    const QString khz = rate ? QString::number(rate / 1000) : QStringLiteral("--");
    return br + QStringLiteral(" кбит/с   ") + khz + QStringLiteral(" кГц");
}

int next_row(int n, int current, int step, bool shuffle, bool repeat, const RandomPick& pick) {
    if (n <= 0) return -1;
    if (shuffle && n > 1) {
        if (current < 0 || current >= n) return pick(n);
        const int k = pick(n - 1);
        // Draws from one row fewer and steps over the current one, so the others stay equally
        // likely: with n = 5 and current = 2, draws 0 and 1 stand, 2 and 3 become 3 and 4.
        return k < current ? k : k + 1;
    }
    // A single row comes here even with shuffle on, so repeat decides whether it plays again. With
    // current = -1, a step of 1 gives row 0.
    const int i = current + step;
    if (i >= n) return repeat ? 0 : -1;
    if (i < 0) return n - 1;
    return i;
}

int station_step_row(int n, int index, int step) {
    if (n <= 0) return -1;
    // A station that is not listed counts as index -1, so stepping wraps from there.
    return ((index + step) % n + n) % n;
}

QString station_extra(const config::Json& st) {
    QStringList parts;
    if (auto c = st.find("codec");
        c != st.end() && c->is_string() && !c->get<std::string>().empty())
        parts << QString::fromStdString(c->get<std::string>());
    if (auto b = st.find("bitrate"); b != st.end() && b->is_number()) {
        const auto kbps =
            b->is_number_float() ? static_cast<long long>(b->get<double>()) : b->get<long long>();
        // Zero stands for unknown, as typed_station stores it, so such a station gets no brackets
        // in its label.
        if (kbps != 0) parts << QString::number(kbps) + u'k';
    }
    return parts.join(u' ');
}

QString station_name(const config::Json& st) {
    return QString::fromStdString(config::text_of(st, "name"));
}

QString station_label(int row, const config::Json& st) {
    const QString extra = station_extra(st);
    return row_label(row, station_name(st), extra.isEmpty() ? QString() : u'[' + extra + u']');
}

std::string station_url(const config::Json& st) {
    return config::text_of(st, "url");
}

int find_station(const std::vector<config::Json>& list, const std::string& url) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (station_url(list[i]) == url) return static_cast<int>(i);
    return -1;
}

bool is_stream_address(std::string_view url) {
    return vemra::is_stream_url(url);
}

config::Json typed_station(const QString& url, const QString& name) {
    const QString u = url.trimmed();
    const QString n = name.trimmed();
    config::Json st = config::Json::object();
    st["name"] = (n.isEmpty() ? u : n).toStdString();
    st["url"] = u.toStdString();
    st["tags"] = "";
    st["codec"] = "";
    st["bitrate"] = 0;
    st["country"] = "";
    st["uuid"] = "";
    return st;
}

}  // namespace vemra::app
