// The synthesised chime: length, the two tones with their harmonics, envelope and abrupt end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/announcement.hpp"
#include "engine/engine.hpp"

namespace vemra::engine {
namespace {

// Amplitude of the component at `freq` in x[from, from + len) (Goertzel, scaled to a sine's
// amplitude).
double amplitude_at(const Samples& x, double freq, double from_s, double len_s, int sr = SR) {
    const auto from = static_cast<std::size_t>(from_s * sr);
    const auto len = static_cast<std::size_t>(len_s * sr);
    const double w = 2.0 * std::numbers::pi * freq / sr;
    double re = 0.0;
    double im = 0.0;
    for (std::size_t k = 0; k < len; ++k) {
        re += x[from + k] * std::cos(w * static_cast<double>(k));
        im -= x[from + k] * std::sin(w * static_cast<double>(k));
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(len);
}

double rms(const Samples& x, double from_s, double len_s) {
    const auto from = static_cast<std::size_t>(from_s * SR);
    const auto len = static_cast<std::size_t>(len_s * SR);
    double s = 0.0;
    for (std::size_t k = 0; k < len; ++k) s += double(x[from + k]) * x[from + k];
    return std::sqrt(s / static_cast<double>(len));
}

constexpr double E5 = 659.25;
constexpr double C5 = 523.25;

TEST(Chime, LengthStartAndPeak) {
    const Samples c = make_chime();
    ASSERT_EQ(c.size(), 91200u);
    EXPECT_EQ(c[0], 0.f);
    float peak = 0.f;
    for (float x : c) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.49f);
    EXPECT_LT(peak, 0.53f);
    EXPECT_EQ(Engine(1).chime, c);  // the engine makes it once, at its rate
}

TEST(Chime, TwoTonesWithTheirHarmonics) {
    const Samples c = make_chime();
    // First 0.1 s window after the attack: E5 alone, with its 2nd and 3rd harmonics.
    const double f1 = amplitude_at(c, E5, 0.1, 0.1);
    EXPECT_NEAR(amplitude_at(c, 2 * E5, 0.1, 0.1) / f1, 0.18 / 0.75, 0.02);
    EXPECT_NEAR(amplitude_at(c, 3 * E5, 0.1, 0.1) / f1, 0.07 / 0.75, 0.02);
    EXPECT_LT(amplitude_at(c, C5, 0.1, 0.1), 0.05 * f1);
    // The envelope decays as exp(-3.2 t): 0.1 s and 0.3 s later in the same tone.
    EXPECT_NEAR(amplitude_at(c, E5, 0.3, 0.1) / f1, std::exp(-3.2 * 0.2), 0.02);
    // At 0.1 s the tone stands at 0.55 x 0.75 x exp(-0.32), averaged over its window.
    EXPECT_NEAR(f1, 0.55 * 0.75 * std::exp(-3.2 * 0.15), 0.02);

    // The lower tone from 0.5 s, at full strength after its own attack.
    EXPECT_NEAR(amplitude_at(c, C5, 0.55, 0.1), 0.55 * 0.75 * std::exp(-3.2 * 0.1), 0.02);
    EXPECT_LT(amplitude_at(c, C5, 0.38, 0.1), 0.05 * f1);
    // After 1.3 s the first tone has stopped; the second rings on to the end.
    EXPECT_LT(amplitude_at(c, E5, 1.32, 0.1), 0.003);
    EXPECT_GT(amplitude_at(c, E5, 1.18, 0.1), 0.005);
    EXPECT_NEAR(amplitude_at(c, C5, 1.75, 0.1), 0.55 * 0.75 * std::exp(-3.2 * 1.3), 0.001);
    EXPECT_LT(amplitude_at(c, E5, 1.75, 0.1), 0.001);
    EXPECT_NEAR(amplitude_at(c, 2 * C5, 1.0, 0.1) / amplitude_at(c, C5, 1.0, 0.1), 0.24, 0.03);
}

TEST(Chime, LinearAttackOverFiveMilliseconds) {
    const Samples c = make_chime();
    // Peak of each millisecond grows about linearly over the first 5 ms.
    auto peak_ms = [&](int ms) {
        float p = 0.f;
        for (int k = ms * 48; k < (ms + 1) * 48; ++k)
            p = std::max(p, std::fabs(c[static_cast<std::size_t>(k)]));
        return p;
    };
    EXPECT_LT(peak_ms(0), 0.12f);
    EXPECT_GT(peak_ms(4), 3.f * peak_ms(0));
    EXPECT_NEAR(peak_ms(6), peak_ms(8), 0.05);  // past the attack, the decay is slow
    EXPECT_LT(rms(c, 0.0, 0.002), rms(c, 0.003, 0.002));
}

TEST(Chime, OtherRates) {
    struct Case {
        int sr;
        std::size_t n;
    };
    for (const Case c :
         {Case{44100, 83790}, Case{8000, 15200}, Case{22050, 41895}, Case{1, 1}, Case{0, 0}}) {
        const Samples x = make_chime(c.sr);
        EXPECT_EQ(x.size(), c.n) << c.sr;
        for (float v : x) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 0.53f) << c.sr;
    }
    const Samples x = make_chime(44100);
    EXPECT_NEAR(amplitude_at(x, E5, 0.1, 0.1, 44100), amplitude_at(make_chime(), E5, 0.1, 0.1),
                0.005);
}

}  // namespace
}  // namespace vemra::engine
