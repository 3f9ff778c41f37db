#pragma once
// The directory's fixed data: its mirrors, the built-in stations of Kyrgyzstan (which the
// directory hardly carries) and the country choices of the directory dialog.
#include <array>
#include <string_view>

#include "radio/station.hpp"

namespace vemra::radio {

// Request headers of every directory request.
inline constexpr std::string_view UA = "User-Agent: VemraTesk/0.2";

// Mirror labels; a mirror's host is its label followed by DOMAIN.
inline constexpr std::array<std::string_view, 5> SERVERS = {"de1", "de2", "nl1", "at1", "fi1"};
inline constexpr std::string_view DOMAIN = ".api.radio-browser.info";

// The two stream hosts of the built-in stations, and the name word of host A (the label
// just before its top-level domain, which no host-B address contains) that marks its
// 64 kbit/s streams. The real names are not known yet: until they are, both stand under the
// reserved domain ".invalid", which never resolves, so nothing is ever sent to a guessed
// host. To put the real names in, change the three lines below and nothing else.
#define VEMRA_KG_HOST_A "stream.kg-host-a.invalid"
#define VEMRA_KG_HOST_B "stream.kg-host-b.invalid"
inline constexpr std::string_view KG_HOST_A_WORD = "kg-host-a";

inline constexpr std::string_view KG_HOST_A = VEMRA_KG_HOST_A;
inline constexpr std::string_view KG_HOST_B = VEMRA_KG_HOST_B;

struct BuiltinRow {
    std::string_view name;
    std::string_view url;
    std::string_view tags;
};

inline constexpr std::array<BuiltinRow, 11> KG_BUILTIN = {{
    {"Европа Плюс Кыргызстан", "https://" VEMRA_KG_HOST_A ":8443/europa64", "поп, хиты"},
    {"Ретро FM Кыргызстан", "https://" VEMRA_KG_HOST_A ":8443/retro64", "ретро, 70-90-е"},
    {"Хит FM Бишкек", "https://" VEMRA_KG_HOST_A ":8443/hitfm64", "хиты"},
    {"Аура FM", "https://" VEMRA_KG_HOST_A ":8443/new64", "поп"},
    {"Кыргызстан Обондору", "https://" VEMRA_KG_HOST_A ":8443/obondoru64", "кыргызская музыка"},
    {"Кыргызстан Обондору Gold", "https://" VEMRA_KG_HOST_B ":1075/stream",
     "кыргызская музыка, золотые"},
    {"Кыргызстан Обондору Folk", "https://" VEMRA_KG_HOST_B ":1105/stream", "кыргызский фолк"},
    {"Кыргызстан Обондору Lite", "https://" VEMRA_KG_HOST_B ":1055/stream",
     "кыргызская музыка, спокойная"},
    {"Сүйүнчү FM", "https://" VEMRA_KG_HOST_A ":8443/suiunchu64", "кыргызская поп-музыка"},
    {"Сүйүнчү FM Dance", "https://" VEMRA_KG_HOST_B ":1095/stream", "танцевальная"},
    {"Орфей: классика без границ", "https://" VEMRA_KG_HOST_A ":8443/ClassicBezGranic", "классика"},
}};

#undef VEMRA_KG_HOST_A
#undef VEMRA_KG_HOST_B

struct Country {
    std::string_view label;
    std::string_view code;  // empty: the whole world
};

inline constexpr std::array<Country, 5> COUNTRIES = {{
    {"Кыргызстан", "KG"},
    {"Россия", "RU"},
    {"Казахстан", "KZ"},
    {"Узбекистан", "UZ"},
    {"Весь мир", ""},
}};

// Host A's 64 kbit/s AAC streams.
bool is_low_quality(std::string_view url);

// The built-in stations whose name and tags contain `text` (ignoring case; all when empty),
// in table order, as records with country "KG".
StationList builtin_matches(std::string_view text);

}  // namespace vemra::radio
