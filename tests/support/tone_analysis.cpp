/*
 * Measures recorded samples by a plain peak search and by a Goertzel filter run over the whole
 * recording once per candidate frequency.
 */
#include "tests/support/tone_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemra::test {

float peak_abs(const std::vector<float>& x) {
    float p = 0.f;
    for (float v : x) p = std::max(p, std::fabs(v));
    return p;
}

double dominant_frequency(const std::vector<float>& x, double rate, double lo, double hi,
                          double step) {
    double best_f = lo;
    // Below any real power, so silence (power 0) yields lo; on a tie the lower frequency stays.
    double best_power = -1.0;
    for (double f = lo; f <= hi; f += step) {
        const double w = 2.0 * std::numbers::pi * f / rate;
        const double c = 2.0 * std::cos(w);
        double s1 = 0.0;
        double s2 = 0.0;
        for (float v : x) {
            const double s0 = v + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // Squared magnitude from the last two filter states, independent of the tone's phase.
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power > best_power) {
            best_power = power;
            best_f = f;
        }
    }
    return best_f;
}

}  // namespace vemra::test
