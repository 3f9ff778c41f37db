/*
 * Stateless conversions from levels to meter positions, pixel rows and band colours, where the
 * caller keeps the last shown value for meter_step().
 */
#include "widgets/level_scale.hpp"

#include <algorithm>
#include <cmath>

namespace vemra::widgets {

double meter_fraction(double level) {
    if (std::isnan(level)) return 0.0;
    // The floor of -100 dB keeps 0 and negative levels out of the logarithm.
    const double db = 20.0 * std::log10(std::max(level, 0.00001));
    // Level 0.1 is -20 dB and gives 28 / 48, about 0.58; -48 dB and below give 0.
    return std::min(1.0, std::max(0.0, (db + 48.0) / 48.0));
}

double meter_step(double shown, double level) {
    if (std::isnan(shown)) shown = 0.0;
    return std::max(meter_fraction(level), shown - 0.03);
}

int scaled_rows(double level, int span) {
    const double v = level * span;
    if (std::isnan(v)) return 0;
    // Far beyond any widget, still inside int.
    constexpr double bound = 1e6;
    // Bounded before the cast, since converting a double outside the range of int is undefined.
    // The cast cuts 20.8 to 20.
    return static_cast<int>(std::clamp(v, -bound, bound));
}

QColor classic_band_colour(double f, double yellow_from, double red_from) {
    if (f < yellow_from) return QColor(0, 220, 0);
    if (f < red_from) return QColor(230, 220, 0);
    return QColor(240, 40, 0);
}

}  // namespace vemra::widgets
