// Clipped music for the declipper's tests: music-a times a gain, clipped at
// +-level, and the same with awkward values put in (NaNs, infinities,
// signed zeros, subnormals) away from the first frames.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <limits>
#include <vector>

#include "support/MusicData.h"

namespace velorin {

inline std::vector<float> clippedMusic(size_t frames, float gain, float level)
{
    const auto music = musicFrames();
    std::vector<float> x(2 * frames);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::clamp(gain * music[i % music.size()], -level, level);
    return x;
}

// 12 blocks of 4,096 frames of music (x4, clipped at +-20000) with two NaNs
// of other payloads, two infinities, a run of +-0 and one of subnormals.
inline std::vector<float> awkwardClippedMusic()
{
    constexpr size_t kFrames = 12 * 4096;
    auto x = clippedMusic(kFrames, 4.0f, 20000.0f);
    x[2 * 20000] = std::bit_cast<float>(0xFFC01234u);
    x[2 * 20100 + 1] = std::bit_cast<float>(0x7FC00077u);
    x[2 * 26000] = std::numeric_limits<float>::infinity();
    x[2 * 26001 + 1] = -std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < 64; ++i) {
        x[2 * (33000 + i)] = i % 2 ? -0.0f : 0.0f;
        x[2 * (34000 + i) + 1] = i % 2 ? -1e-42f : 1e-40f;
    }
    return x;
}

}  // namespace velorin
