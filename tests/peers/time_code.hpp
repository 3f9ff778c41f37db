#pragma once
// Time-coded sound for measuring how old the sound reaching a speaker is: block `index` of the
// engine's size is a tone 25 Hz higher than the one before, over a cycle of 2.4 s, so that the
// pitch of a stretch of decoded sound tells which block it came from.
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/audio.hpp"
#include "tests/peers/mp3_check.hpp"

namespace vemra::test {

constexpr int kCodeBlocks = 120;

inline double code_pitch(int index) {
    return 300.0 + 25.0 * (index % kCodeBlocks);
}

// Block `index` of the code, at half scale and with a continuous phase across blocks.
inline engine::Block code_block(int index, double = 0) {
    engine::Samples s(engine::BLOCK);
    const double f = code_pitch(index);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float>(
            0.5 *
            std::sin(2 * M_PI * f * (static_cast<double>(index) * engine::BLOCK + i) / 48000.0));
    return engine::make_block(std::move(s));
}

// The code (0..kCodeBlocks-1) of the block-long stretch of `pcm` that ends at sample `end`.
inline int code_at(const std::vector<float>& pcm, std::size_t end) {
    const std::vector<float> part(pcm.begin() + static_cast<long>(end - engine::BLOCK),
                                  pcm.begin() + static_cast<long>(end));
    int best = 0;
    double most = -1;
    for (int k = 0; k < kCodeBlocks; ++k)
        if (const double share = tone_share(part, code_pitch(k)); share > most) {
            most = share;
            best = k;
        }
    return best;
}

// The block index with code `code` nearest to `expected`.
inline long unwrap_code(int code, long expected) {
    long base = expected - ((expected % kCodeBlocks) + kCodeBlocks) % kCodeBlocks + code;
    if (base - expected > kCodeBlocks / 2) base -= kCodeBlocks;
    if (expected - base > kCodeBlocks / 2) base += kCodeBlocks;
    return base;
}

}  // namespace vemra::test
