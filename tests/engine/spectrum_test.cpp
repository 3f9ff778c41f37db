// Spectrum bands of a block, against worked values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tests/engine/engine_fakes.hpp"

namespace vemra::engine::test {
namespace {

Samples sine(double hz, double amplitude, int n = BLOCK) {
    Samples x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] =
            static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / SR));
    return x;
}

TEST(Spectrum, QuietEmptyAndZeroBands) {
    EXPECT_EQ(spectrum_of(Samples(BLOCK, 0.f), 24), std::vector<double>(24, 0.0));
    EXPECT_EQ(spectrum_of(Samples{}, 24), std::vector<double>(24, 0.0));
    EXPECT_TRUE(spectrum_of(sine(1000, 0.5), 0).empty());
}

// Silence takes the short way; its bands must be bit for bit what the transform gives.
TEST(Spectrum, SilenceWithoutTheTransformEqualsTheTransform) {
    struct Case {
        std::size_t n;
        float value;
        int bands;
    };
    for (const Case c : {Case{BLOCK, 0.f, 24}, Case{BLOCK, -0.f, 24}, Case{BLOCK, 0.f, 7},
                         Case{BLOCK, 0.f, 0}, Case{1, 0.f, 24}, Case{961, 0.f, 24}}) {
        const Samples x(c.n, c.value);
        const auto quick = spectrum_of(x, c.bands);
        EXPECT_EQ(quick, spectrum_by_transform(x, c.bands)) << c.n << " " << c.bands;
        EXPECT_EQ(quick.size(), static_cast<std::size_t>(c.bands));
    }
}

// One sample off zero is no longer silence: the block goes through the transform. An impulse
// of 0.5 at n has every bin at 0.5 times the window there (0 at both ends, 1 in the middle).
TEST(Spectrum, OneNonZeroSampleIsTransformed) {
    for (const std::size_t at :
         {std::size_t{BLOCK / 2}, std::size_t{100}, std::size_t{0}, std::size_t{BLOCK - 1}}) {
        Samples x(BLOCK, 0.f);
        x[at] = 0.5f;
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * at / (BLOCK - 1));
        const auto b = spectrum_of(x, 24);
        EXPECT_EQ(b, spectrum_by_transform(x, 24)) << at;
        EXPECT_NEAR(b[12], std::log10(1.0 + 4.0 * 0.5 * hann) / 2.2, 0.002) << at;  // band 13
    }
}

// The bands straight from the definition: Hann window, each bin's sum over all samples.
std::vector<double> bands_by_definition(const Samples& x, int bands) {
    const std::size_t n = x.size();
    std::vector<double> peak(static_cast<std::size_t>(bands), 0.0);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        const double f = static_cast<double>(k) * SR / n;
        int b = -1;
        for (int i = 0; i < bands; ++i)
            if (f >= 60.0 * std::pow(16000.0 / 60.0, double(i) / bands) &&
                f < (i + 1 == bands ? 16000.0
                                    : 60.0 * std::pow(16000.0 / 60.0, double(i + 1) / bands)))
                b = i;
        if (b < 0) continue;
        double re = 0, im = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double hann =
                n == 1 ? 1.0 : 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1));
            const double a = 2 * std::numbers::pi * static_cast<double>((k * i) % n) / n;
            re += x[i] * hann * std::cos(a);
            im -= x[i] * hann * std::sin(a);
        }
        peak[b] = std::max(peak[b], std::hypot(re, im));
    }
    std::vector<double> out;
    for (double m : peak) out.push_back(std::clamp(std::log10(1.0 + 4.0 * m) / 2.2, 0.0, 1.0));
    return out;
}

// The fast transform splits the length into its prime factors: lengths made of 2, 3 and 5 like
// the block, a square of a prime, a plain prime and the trivial ones.
TEST(Spectrum, EveryBlockLengthAgreesWithTheDefinition) {
    for (const std::size_t n : {1u, 2u, 3u, 7u, 64u, 480u, 960u, 961u, 1000u, 1021u}) {
        Samples x(n);
        unsigned r = 99 + static_cast<unsigned>(n);
        for (float& v : x) {
            r = r * 1103515245u + 12345u;
            v = static_cast<float>((r >> 8) % 2001) / 4000.f - 0.25f;
        }
        const auto want = bands_by_definition(x, 24);
        const auto got = spectrum_of(x, 24);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t b = 0; b < want.size(); ++b)
            EXPECT_NEAR(got[b], want[b], 1e-9) << n << " " << b;
    }
}

TEST(Spectrum, OneKilohertzAtOneHundredthMatchesTheWorkedValues) {
    const auto b = spectrum_of(sine(1000, 0.01), 24);
    ASSERT_EQ(b.size(), 24u);
    EXPECT_NEAR(b[12], 0.466, 0.002);  // band 13: bin 20
    EXPECT_NEAR(b[11], 0.347, 0.002);  // band 12: bin 19
    for (std::size_t i = 0; i < b.size(); ++i) EXPECT_LE(b[i], b[12]) << i;
}

TEST(Spectrum, FullScaleReadsOneAndNoBandLeavesZeroToOne) {
    for (double hz : {200.0, 1000.0, 5000.0, 15000.0}) {
        const auto b = spectrum_of(sine(hz, 1.0), 24);
        EXPECT_EQ(*std::max_element(b.begin(), b.end()), 1.0) << hz;
        for (double v : b) {
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 1.0);
        }
    }
}

TEST(Spectrum, BandsWithoutABinAlwaysReadZero) {
    Samples noise(BLOCK);
    unsigned r = 12345;
    for (float& x : noise) {
        r = r * 1103515245u + 12345u;
        x = static_cast<float>((r >> 8) % 2001) / 1000.f - 1.f;
    }
    const auto b = spectrum_of(noise, 24);
    EXPECT_EQ(b[0], 0.0);  // 60 to 75.7 Hz
    EXPECT_EQ(b[1], 0.0);  // 75.7 to 95.6 Hz
    EXPECT_EQ(b[4], 0.0);  // 152.2 to 192.1 Hz
    EXPECT_GT(b[2], 0.0);
    EXPECT_GT(b[23], 0.0);
}

TEST(Spectrum, TheEngineReadsItsLastKeptBlock) {
    ScriptedEngine e(1);
    EXPECT_EQ(e.spectrum(), std::vector<double>(24, 0.0));
    e.master = 1.0;
    auto src = std::make_shared<ScriptedSource>(sine(1000, 0.01, 10 * BLOCK), true);
    e.load_source(src);
    e.play();
    e._tick();
    const auto b = e.spectrum(24);
    EXPECT_NEAR(b[12], 0.466, 0.002);
    EXPECT_EQ(e.spectrum(8).size(), 8u);
}

}  // namespace
}  // namespace vemra::engine::test
