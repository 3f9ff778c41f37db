// Spectrum bands of the last kept block, for the display.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/engine.hpp"

namespace vemra::engine {

namespace {

constexpr double LOW_HZ = 60.0;
constexpr double HIGH_HZ = 16000.0;

// cos/sin of 2*pi*j/N for j = 0..N-1: the DFT's twiddle factors, indexed by (k*n) mod N.
struct Twiddles {
    explicit Twiddles(std::size_t n) : cos_(n), sin_(n) {
        for (std::size_t j = 0; j < n; ++j) {
            const double w =
                2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n);
            cos_[j] = std::cos(w);
            sin_[j] = std::sin(w);
        }
    }
    std::vector<double> cos_, sin_;
};

const Twiddles& twiddles_for(std::size_t n, std::optional<Twiddles>& local) {
    static const Twiddles block_table(BLOCK);
    if (n == static_cast<std::size_t>(BLOCK)) return block_table;
    local.emplace(n);
    return *local;
}

}  // namespace

std::vector<double> spectrum_by_transform(const Samples& x, int bands) {
    if (bands <= 0) return {};
    std::vector<double> out(static_cast<std::size_t>(bands), 0.0);
    const std::size_t n = x.size();
    if (n == 0) return out;

    std::vector<double> w(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double hann =
            n == 1 ? 1.0
                   : 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                          static_cast<double>(n - 1));
        w[i] = static_cast<double>(x[i]) * hann;
    }

    std::vector<double> edge(static_cast<std::size_t>(bands) + 1);
    for (int i = 0; i <= bands; ++i)
        edge[static_cast<std::size_t>(i)] = LOW_HZ * std::pow(HIGH_HZ / LOW_HZ, double(i) / bands);
    edge.front() = LOW_HZ;
    edge.back() = HIGH_HZ;

    std::optional<Twiddles> local;
    const Twiddles& tw = twiddles_for(n, local);
    std::vector<double> peak(static_cast<std::size_t>(bands), 0.0);
    std::size_t b = 0;
    for (std::size_t k = 0; k <= n / 2; ++k) {
        const double f = static_cast<double>(k) * SR / static_cast<double>(n);
        if (f < LOW_HZ) continue;
        if (f >= HIGH_HZ) break;
        while (b + 1 < edge.size() - 1 && f >= edge[b + 1]) ++b;
        double re = 0.0, im = 0.0;
        std::size_t j = 0;
        for (std::size_t i = 0; i < n; ++i) {
            re += w[i] * tw.cos_[j];
            im -= w[i] * tw.sin_[j];
            j += k;
            if (j >= n) j -= n;
        }
        peak[b] = std::max(peak[b], std::hypot(re, im));
    }
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::clamp(std::log10(1.0 + 4.0 * peak[i]) / 2.2, 0.0, 1.0);
    return out;
}

// A block of zeros has every bin at 0, so every band at log10(1)/2.2 = 0: the idle window
// (silence every tick) does without the transform.
std::vector<double> spectrum_of(const Samples& x, int bands) {
    if (std::all_of(x.begin(), x.end(), [](float v) { return v == 0.0f; }))
        return std::vector<double>(static_cast<std::size_t>(std::max(bands, 0)), 0.0);
    return spectrum_by_transform(x, bands);
}

std::vector<double> Engine::spectrum(int bands) const {
    return spectrum_of(*vis.get(), bands);
}

}  // namespace vemra::engine
