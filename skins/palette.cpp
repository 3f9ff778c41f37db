/*
 * Keeps the three skin tables and T, the palette that the painting and style-sheet code reads.
 * use() looks a table up with get() and copies its entries into T in place, so references to T
 * stay valid across a skin switch. The typed readers go through typed() and throw for a missing
 * entry or one of the wrong kind; color(), name() and modern() look entries up themselves and
 * answer with a fallback, so that they can be called while painting.
 */
#include "skins/palette.hpp"

#include <QtGlobal>
#include <set>
#include <stdexcept>

namespace vemra::skins {

namespace {

const QColor MISSING_COLOR(0xff, 0x00, 0xff);

// Returns the exception for the caller to throw, with a text such as: palette: no integer entry
// "title_h".
std::out_of_range missing(std::string_view key, const char* what) {
    return std::out_of_range("palette: no " + std::string(what) + " entry \"" + std::string(key) +
                             "\"");
}

template <class V>
const V& typed(const Palette& p, std::string_view key, const char* what) {
    // contains() comes first so that an absent key and a value of another kind meet in the one
    // throw below, which names the wanted kind. The returned reference points into the palette and
    // dies with the entry.
    const V* v = p.contains(key) ? std::get_if<V>(&p.at(key)) : nullptr;
    if (!v) throw missing(key, what);
    return *v;
}

// Reports each missing colour role once, so a wrong read shows without flooding the log.
void warn_missing(std::string_view key) {
    // Lives as long as the process and is not reset at a skin switch. std::less<> lets count()
    // search by string_view without building a string.
    static std::set<std::string, std::less<>> reported;
    if (reported.count(key)) return;
    reported.emplace(key);
    // A string_view need not end in a zero, hence the explicit length.
    qWarning("palette: colour role \"%.*s\" read but not defined by the current skin",
             int(key.size()), key.data());
}

}  // namespace

Palette::Palette(std::initializer_list<std::pair<const std::string, Value>> entries)
    : entries_(entries) {}

bool Palette::contains(std::string_view key) const {
    return entries_.find(key) != entries_.end();
}

std::vector<std::string> Palette::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    // The map is sorted, so keys come out in ascending order, not as the tables list them.
    for (const auto& [k, v] : entries_) out.push_back(k);
    return out;
}

const Value& Palette::at(std::string_view key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) throw missing(key, "");
    return it->second;
}

const std::string& Palette::text(std::string_view key) const {
    return typed<std::string>(*this, key, "text");
}

QString Palette::qtext(std::string_view key) const {
    return QString::fromStdString(text(key));
}

int Palette::integer(std::string_view key) const {
    return typed<int>(*this, key, "integer");
}

bool Palette::flag(std::string_view key) const {
    return typed<bool>(*this, key, "flag");
}

Quad Palette::quad(std::string_view key) const {
    return typed<Quad>(*this, key, "quad");
}

bool Palette::modern() const noexcept {
    // flag() would throw, and an exception leaving a noexcept function ends the program; a missing
    // or non-boolean entry reads as false instead.
    auto it = entries_.find(std::string_view("modern"));
    if (it == entries_.end()) return false;
    const bool* b = std::get_if<bool>(&it->second);
    return b && *b;
}

QColor Palette::color(std::string_view key) const noexcept {
    auto it = entries_.find(key);
    // An entry of another kind, such as the integer "tile_w", counts as missing too. The text
    // itself is not checked: one that is no colour gives an invalid QColor without a warning.
    const std::string* s = it == entries_.end() ? nullptr : std::get_if<std::string>(&it->second);
    if (!s) {
        warn_missing(key);
        return MISSING_COLOR;
    }
    return QColor(QString::fromStdString(*s));
}

QString Palette::name(std::string_view key) const noexcept {
    auto it = entries_.find(key);
    const std::string* s = it == entries_.end() ? nullptr : std::get_if<std::string>(&it->second);
    if (!s) {
        warn_missing(key);
        return MISSING_COLOR.name();
    }
    return QString::fromStdString(*s);
}

void Palette::set(const std::string& key, Value v) {
    entries_[key] = std::move(v);
}

using namespace std::string_literals;

// The s suffix makes each text a std::string, the kind that text() and color() look for. get()
// finds a table by its "key" entry, which must be unique among the skins.
const Palette GRAPHITE = {
    {"key", "graphite"s},
    {"title", "Графит (тёмная)"s},
    {"modern", true},
    // style-sheet roles
    {"bg", "#0f172a"s},
    {"panel", "#1e293b"s},
    {"tile", "#172033"s},
    {"border", "#334155"s},
    {"border2", "#475569"s},
    {"text", "#e2e8f0"s},
    {"muted", "#94a3b8"s},
    {"hi", "#f8fafc"s},
    {"accent", "#3b82f6"s},
    {"accent_txt", "#ffffff"s},
    {"accent_text", "#60a5fa"s},
    {"btn", "#273449"s},
    {"btn_hover", "#334155"s},
    {"btn_press", "#1e293b"s},
    {"hover", "#1e293b"s},
    {"field", "#0f172a"s},
    {"sel", "#1d4ed8"s},
    {"sel_txt", "#ffffff"s},
    {"track", "#334155"s},
    {"handle", "#0f172a"s},
    {"scroll", "#334155"s},
    {"tip", "#0f172a"s},
    {"tip_txt", "#e2e8f0"s},
    {"ok", "#22c55e"s},
    {"warn", "#f59e0b"s},
    {"err", "#ef4444"s},
    {"err_dim", "#7f1d1d"s},
    {"ptt", "#dc2626"s},
    {"ptt_hover", "#ef4444"s},
    {"ptt_press", "#f87171"s},
    {"live_hover", "#2a2416"s},
    // painted roles
    {"accent2", "#22d3ee"s},
    {"title_bg", "#0b1222"s},
    {"title_txt", "#e2e8f0"s},
    {"lcd_bg", "#0b1222"s},
    {"lcd_border", "#24324a"s},
    {"lcd_time", "#f8fafc"s},
    {"lcd_txt", "#e2e8f0"s},
    {"lcd_dim", "#475569"s},
    {"peak", "#cbd5e1"s},
    {"meter_bg", "#0b1222"s},
    {"led_off", "#475569"s},
    {"icon", "#e2e8f0"s},
    {"list_fg", "#e2e8f0"s},
    {"list_hl", "#60a5fa"s},
    // geometry
    {"tile_w", 108},
    {"title_h", 32},
    {"section_h", 20},
    {"margins", Quad{10, 2, 10, 10}},
    {"spacing", 6},
    {"lcd_h", 100},
};

// Has the same keys as GRAPHITE; add a new role to both, since code for the modern look may read
// either.
const Palette LIGHT = {
    {"key", "light"s},
    {"title", "Светлая"s},
    {"modern", true},
    // style-sheet roles
    {"bg", "#f1f5f9"s},
    {"panel", "#ffffff"s},
    {"tile", "#f8fafc"s},
    {"border", "#e2e8f0"s},
    {"border2", "#cbd5e1"s},
    {"text", "#0f172a"s},
    {"muted", "#64748b"s},
    {"hi", "#0f172a"s},
    {"accent", "#2563eb"s},
    {"accent_txt", "#ffffff"s},
    {"accent_text", "#2563eb"s},
    {"btn", "#ffffff"s},
    {"btn_hover", "#f1f5f9"s},
    {"btn_press", "#e2e8f0"s},
    {"hover", "#f1f5f9"s},
    {"field", "#f8fafc"s},
    {"sel", "#dbeafe"s},
    {"sel_txt", "#1e3a8a"s},
    {"track", "#e2e8f0"s},
    {"handle", "#ffffff"s},
    {"scroll", "#cbd5e1"s},
    {"tip", "#0f172a"s},
    {"tip_txt", "#f8fafc"s},
    {"ok", "#16a34a"s},
    {"warn", "#d97706"s},
    {"err", "#dc2626"s},
    {"err_dim", "#991b1b"s},
    {"ptt", "#dc2626"s},
    {"ptt_hover", "#ef4444"s},
    {"ptt_press", "#b91c1c"s},
    {"live_hover", "#fef3c7"s},
    // painted roles
    {"accent2", "#06b6d4"s},
    {"title_bg", "#ffffff"s},
    {"title_txt", "#0f172a"s},
    {"lcd_bg", "#0f172a"s},
    {"lcd_border", "#0f172a"s},
    {"lcd_time", "#f8fafc"s},
    {"lcd_txt", "#e2e8f0"s},
    {"lcd_dim", "#475569"s},
    {"peak", "#cbd5e1"s},
    {"meter_bg", "#e2e8f0"s},
    {"led_off", "#cbd5e1"s},
    {"icon", "#0f172a"s},
    {"list_fg", "#0f172a"s},
    {"list_hl", "#2563eb"s},
    // geometry
    {"tile_w", 108},
    {"title_h", 32},
    {"section_h", 20},
    {"margins", Quad{10, 2, 10, 10}},
    {"spacing", 6},
    {"lcd_h", 100},
};

// No style-sheet roles here, as CLASSIC_QSS has its colours written in. Reading "muted" or
// "accent" from this skin gives magenta, so painting code asks modern() first. "icon" is present
// because make_icon() reads it in both looks.
const Palette CLASSIC = {
    {"key", "classic"s},     {"title", "Классика (ретро)"s},
    {"modern", false},       {"icon", "#dcdcec"s},
    {"list_fg", "#00e800"s}, {"list_hl", "#ffffff"s},
    {"tile_w", 102},         {"title_h", 18},
    {"section_h", 14},       {"margins", Quad{0, 0, 0, 0}},
    {"spacing", 0},          {"lcd_h", 96},
};

// Also the search order of get().
const std::array<const Palette*, 3> SKINS = {&GRAPHITE, &LIGHT, &CLASSIC};

// Defined after the tables: same translation unit, so they are built first.
Palette T = CLASSIC;

const Palette& get(std::string_view key) {
    for (const Palette* p : SKINS)
        if (p->text("key") == key) return *p;
    // Reached for an unknown key; the match is exact, so "Light" finds nothing and gives the
    // classic table.
    for (const Palette* p : SKINS)
        if (p->text("key") == DEFAULT) return *p;
    return CLASSIC;
}

Palette& use(std::string_view key) {
    // T itself stays, but references obtained from text() or at() refer to entries destroyed here;
    // fetch them again after a switch.
    T.clear();
    T.assign(get(key));
    return T;
}

Palette& use() {
    return use(std::string_view{});
}

}  // namespace vemra::skins
