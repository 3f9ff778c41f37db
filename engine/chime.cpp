// The synthesised two-tone chime, made once per engine.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/announcement.hpp"

namespace vemra::engine {

namespace {

// One decaying tone: 5 ms linear attack, exp(-3.2 t) decay, fundamental with 2nd and 3rd
// harmonics.
Samples tone(double freq, double dur, int sr) {
    const auto n = static_cast<std::size_t>(dur * sr);
    Samples out(n);
    const double w = 2.0 * std::numbers::pi * freq;
    for (std::size_t k = 0; k < n; ++k) {
        const double t = static_cast<double>(k) / sr;
        const double env = std::exp(-3.2 * t) * std::min(1.0, t / 0.005);
        const double sig =
            0.75 * std::sin(w * t) + 0.18 * std::sin(2.0 * w * t) + 0.07 * std::sin(3.0 * w * t);
        out[k] = static_cast<float>(sig * env);
    }
    return out;
}

void add_at(Samples& buf, const Samples& x, double start, int sr) {
    const auto i = static_cast<std::size_t>(start * sr);
    if (i >= buf.size()) return;
    const std::size_t m = std::min(x.size(), buf.size() - i);  // cut at the buffer's end
    for (std::size_t k = 0; k < m; ++k) buf[i + k] += x[k];
}

}  // namespace

Samples make_chime(int sr) {
    if (sr <= 0) return {};
    Samples buf(static_cast<std::size_t>(1.9 * sr), 0.f);
    add_at(buf, tone(659.25, 1.3, sr), 0.0, sr);  // E5
    add_at(buf, tone(523.25, 1.4, sr), 0.5, sr);  // C5
    for (float& x : buf) x *= 0.55f;
    return buf;
}

}  // namespace vemra::engine
