#pragma once
// How to read T: `T` is the one palette of the current skin; hold a reference, never a copy.
//   T.modern()            which look to paint (false = classic: fixed colours of your own)
//   T.color("accent")     a colour role as QColor; modern roles only while T.modern() is true
//   T.integer("title_h")  sizes; T.quad("margins") gives left, top, right, bottom
//   T.text("key")         texts; skins::use(key) refills T in place at a skin switch (GUI thread)
#include <QColor>
#include <QString>
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vemra::skins {

using Quad = std::array<int, 4>;
using Value = std::variant<std::string, bool, int, Quad>;

// A skin table or the shared palette: key -> text, flag, integer or four integers.
// GUI thread only.
class Palette {
  public:
    Palette() = default;
    Palette(std::initializer_list<std::pair<const std::string, Value>> entries);

    bool contains(std::string_view key) const;
    std::size_t size() const { return entries_.size(); }
    std::vector<std::string> keys() const;

    // Strict readers: an absent key or a value of another kind throws std::out_of_range.
    const Value& at(std::string_view key) const;
    const std::string& text(std::string_view key) const;
    QString qtext(std::string_view key) const;
    int integer(std::string_view key) const;
    bool flag(std::string_view key) const;
    Quad quad(std::string_view key) const;

    // Safe in paint events: false when the entry is missing.
    bool modern() const noexcept;
    // Safe in paint events: a missing role (a modern role read in the classic skin) gives
    // magenta and one warning per key instead of an exception.
    QColor color(std::string_view key) const noexcept;
    QString name(std::string_view key) const noexcept;  // colour text, "#ff00ff" when missing

    void set(const std::string& key, Value v);
    // Without this a string literal would become a bool.
    void set(const std::string& key, const char* text) { set(key, Value(std::string(text))); }
    void clear() { entries_.clear(); }
    void assign(const Palette& other) { entries_ = other.entries_; }

    bool operator==(const Palette&) const = default;

  private:
    std::map<std::string, Value, std::less<>> entries_;
};

extern const Palette GRAPHITE;
extern const Palette LIGHT;
extern const Palette CLASSIC;
// The skins in the order the settings dialog offers them.
extern const std::array<const Palette*, 3> SKINS;
inline constexpr std::string_view DEFAULT = "classic";

// The shared palette; holds the classic entries until the first use().
extern Palette T;

// The first table in SKINS whose key matches, else the DEFAULT table. Read only.
const Palette& get(std::string_view key);
// Empties T and refills it with copies of get(key)'s entries; returns T. GUI thread.
Palette& use(std::string_view key);
Palette& use();

}  // namespace vemra::skins
