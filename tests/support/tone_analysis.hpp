#pragma once
// Checks of recorded sound: level and the frequency of its strongest component.
#include <vector>

namespace vemra::test {

float peak_abs(const std::vector<float>& x);

// The frequency (Hz) between lo and hi, scanned in steps of `step`, with the most energy
// (Goertzel), robust against the odd phase jump of a recording.
double dominant_frequency(const std::vector<float>& x, double rate, double lo, double hi,
                          double step);

}  // namespace vemra::test
