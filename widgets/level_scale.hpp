#pragma once
// Level arithmetic shared by the meters and the display.
#include <QColor>

namespace vemra::widgets {

// Position of a linear level on the -48..0 dB scale, 0..1. NaN, negatives and silence give 0.
double meter_fraction(double level);

// One refresh of a meter showing `shown`: a rise shows at once, a fall at most 0.03.
double meter_step(double shown, double level);

// Integer part of level × span, safe for any double (NaN gives 0, huge values are held).
int scaled_rows(double level, int span);

// Classic green/yellow/red by position f; both bounds belong to the higher band.
QColor classic_band_colour(double f, double yellow_from, double red_from);

}  // namespace vemra::widgets
