// Spectrum bands of the last kept block, for the display.
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "engine/engine.hpp"

namespace vemra::engine {

namespace {

constexpr double LOW_HZ = 60.0;
constexpr double HIGH_HZ = 16000.0;

using Complex = std::complex<double>;

// exp(-2*pi*i*j/N) for j = 0..N-1: the transform's twiddle factors.
struct Twiddles {
    explicit Twiddles(std::size_t n) : w(n) {
        for (std::size_t j = 0; j < n; ++j)
            w[j] = std::polar(
                1.0, -2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n));
    }
    std::vector<Complex> w;
};

const Twiddles& twiddles_for(std::size_t n, std::optional<Twiddles>& local) {
    static const Twiddles block_table(BLOCK);
    if (n == static_cast<std::size_t>(BLOCK)) return block_table;
    local.emplace(n);
    return *local;
}

std::vector<double> hann_window(std::size_t n) {
    std::vector<double> h(n, 1.0);
    if (n > 1)
        for (std::size_t i = 0; i < n; ++i)
            h[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                        static_cast<double>(n - 1));
    return h;
}

const std::vector<double>& hann_for(std::size_t n, std::optional<std::vector<double>>& local) {
    static const std::vector<double> block_window = hann_window(BLOCK);
    if (n == static_cast<std::size_t>(BLOCK)) return block_window;
    local.emplace(hann_window(n));
    return *local;
}

std::size_t smallest_factor(std::size_t n) {
    for (std::size_t p = 2; p * p <= n; ++p)
        if (n % p == 0) return p;
    return n;
}

// Mixed-radix decimation in time: out[0..n) is the DFT of the n values in[0], in[s], in[2s]...
// W holds the N0-point twiddles; step = N0 / n. A block of 960 = 2^6*3*5 takes eight passes of
// radix 2, 3 and 5; a length with a large prime factor falls back to that factor's plain DFT.
void fft(const double* in, std::size_t s, Complex* out, std::size_t n, const Twiddles& W,
         std::size_t step, std::vector<Complex>& tmp) {
    if (n == 1) {
        out[0] = in[0];
        return;
    }
    const std::size_t p = smallest_factor(n), m = n / p, n0 = W.w.size();
    for (std::size_t q = 0; q < p; ++q) fft(in + q * s, s * p, out + q * m, m, W, step * p, tmp);
    tmp.resize(std::max(tmp.size(), p));
    for (std::size_t k = 0; k < m; ++k) {
        for (std::size_t q = 0; q < p; ++q) tmp[q] = out[q * m + k] * W.w[q * k * step];
        for (std::size_t t = 0; t < p; ++t) {
            Complex sum = tmp[0];
            for (std::size_t q = 1; q < p; ++q) sum += tmp[q] * W.w[(q * t * m * step) % n0];
            out[k + m * t] = sum;
        }
    }
}

}  // namespace

std::vector<double> spectrum_by_transform(const Samples& x, int bands) {
    if (bands <= 0) return {};
    std::vector<double> out(static_cast<std::size_t>(bands), 0.0);
    const std::size_t n = x.size();
    if (n == 0) return out;

    std::optional<std::vector<double>> local_hann;
    const std::vector<double>& hann = hann_for(n, local_hann);
    std::vector<double> w(n);
    for (std::size_t i = 0; i < n; ++i) w[i] = static_cast<double>(x[i]) * hann[i];

    std::vector<double> edge(static_cast<std::size_t>(bands) + 1);
    for (int i = 0; i <= bands; ++i)
        edge[static_cast<std::size_t>(i)] = LOW_HZ * std::pow(HIGH_HZ / LOW_HZ, double(i) / bands);
    edge.front() = LOW_HZ;
    edge.back() = HIGH_HZ;

    std::optional<Twiddles> local;
    const Twiddles& tw = twiddles_for(n, local);
    std::vector<Complex> spec(n);
    std::vector<Complex> tmp;
    fft(w.data(), 1, spec.data(), n, tw, 1, tmp);
    std::vector<double> peak(static_cast<std::size_t>(bands), 0.0);
    std::size_t b = 0;
    for (std::size_t k = 0; k <= n / 2; ++k) {
        const double f = static_cast<double>(k) * SR / static_cast<double>(n);
        if (f < LOW_HZ) continue;
        if (f >= HIGH_HZ) break;
        while (b + 1 < edge.size() - 1 && f >= edge[b + 1]) ++b;
        peak[b] = std::max(peak[b], std::abs(spec[k]));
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
