#include "modules/fftdynamics/WidebandCompressor.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

#include "dsp/OverlapEstimate.h"

namespace velorin {

namespace {

constexpr float kStateBound = 4e27f;

}  // namespace

WidebandCompressor::WidebandCompressor(const WidebandCompressorSettings* settingsIn) : settings(settingsIn)
{
    gain = 1.0f;
    WidebandCompressor::reset();
}

WidebandCompressor::~WidebandCompressor() = default;

void WidebandCompressor::reset()
{
    DspModule::reset();
    ramp = 1.0f;
    committedGain = 1.0f;
    committedRamp = 0.0f;
}

void WidebandCompressor::process(const BlockContext& context) noexcept
{
    if (!context.info || !context.block) return;
    processPairs(*context.info, context.block, context.length);
}

void WidebandCompressor::detectLevels(const OverlapEstimate& estimate, const float* pairs, int32_t count,
                                      float offset)
{
    // |d| + offset of the estimate d of every sample: the operations of
    // OverlapEstimate::at, in its order of positions, two pairs a step.
    float* level = levels;
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 offsets = _mm_set1_ps(offset);
    auto store = [&](int32_t i, __m128 d) {
        _mm_storeu_ps(level + 2 * i, _mm_add_ps(_mm_and_ps(d, magnitude), offsets));
    };
    auto storeOne = [&](int32_t j, float d) { level[j] = std::fabs(d) + offset; };
    // z[i], z[i], z[i + 1], z[i + 1]: one table value for both channels.
    auto twice = [](const float* t, int32_t i) {
        const __m128 w = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(t + i));
        return _mm_unpacklo_ps(w, w);
    };
    if (!estimate.valid()) {
        int32_t i = 0;
        for (; i + 2 <= count; i += 2) store(i, _mm_loadu_ps(pairs + 2 * i));
        for (int32_t j = 2 * i; j < 2 * count; ++j) storeOne(j, pairs[j]);
        return;
    }
    const float* z = estimate.z;
    const int32_t hop = estimate.hop;
    if (estimate.heavy) {
        // The tail is read hop pairs ahead of where it is written, so each
        // step loads before it stores, as the positions one by one do.
        const float* norm = estimate.n;
        const int32_t carried = std::min(estimate.carried, count);
        int32_t i = 0;
        for (; i + 2 <= carried; i += 2) {
            const __m128 v = _mm_add_ps(_mm_mul_ps(twice(z, i), _mm_loadu_ps(pairs + 2 * i)),
                                        _mm_loadu_ps(tail + 2 * (i + hop)));
            _mm_storeu_ps(tail + 2 * i, v);
            store(i, _mm_mul_ps(twice(norm, i), v));
        }
        for (; i < carried; ++i)
            for (int c = 0; c < 2; ++c) {
                const float v = z[i] * pairs[2 * i + c] + tail[2 * (i + hop) + c];
                tail[2 * i + c] = v;
                storeOne(2 * i + c, norm[i] * v);
            }
        const __m128 zero = _mm_setzero_ps();
        for (; i + 2 <= count; i += 2) {
            const __m128 v = _mm_add_ps(_mm_mul_ps(twice(z, i), _mm_loadu_ps(pairs + 2 * i)), zero);
            _mm_storeu_ps(tail + 2 * i, v);
            store(i, _mm_mul_ps(twice(norm, i), v));
        }
        for (; i < count; ++i)
            for (int c = 0; c < 2; ++c) {
                const float v = z[i] * pairs[2 * i + c] + 0.0f;
                tail[2 * i + c] = v;
                storeOne(2 * i + c, norm[i] * v);
            }
        return;
    }
    // Light framing: below the overlap Z x the sample plus the tail, from
    // it on C x the sample, Z x the sample into the tail.
    const float* inverse = estimate.c;
    const int32_t below = std::min(estimate.overlap, count);
    int32_t i = 0;
    for (; i + 2 <= below; i += 2)
        store(i, _mm_add_ps(_mm_mul_ps(twice(z, i), _mm_loadu_ps(pairs + 2 * i)),
                            _mm_loadu_ps(tail + 2 * (hop + i))));
    for (; i < below; ++i)
        for (int c = 0; c < 2; ++c) storeOne(2 * i + c, z[i] * pairs[2 * i + c] + tail[2 * (hop + i) + c]);
    for (; i + 2 <= count; i += 2) {
        const __m128 x = _mm_loadu_ps(pairs + 2 * i);
        _mm_storeu_ps(tail + 2 * i, _mm_mul_ps(twice(z, i), x));
        store(i, _mm_mul_ps(twice(inverse, i), x));
    }
    for (; i < count; ++i)
        for (int c = 0; c < 2; ++c) {
            tail[2 * i + c] = z[i] * pairs[2 * i + c];
            storeOne(2 * i + c, inverse[i] * pairs[2 * i + c]);
        }
}

void WidebandCompressor::processPairs(const AnalysisTableSpec& block, float* pairs, int32_t count)
{
    if (!settings) return;
    count = std::min(count, kTailPairs);
    const WidebandCompressorSettings s = readSettings(*settings, kWidebandCompressorFloatRows);
    // A committed state that ran away (settings far out of range) restarts.
    if (!(std::fabs(committedGain) < kStateBound) || !(std::fabs(committedRamp) < kStateBound)) {
        committedGain = 1.0f;
        committedRamp = 0.0f;
    }
    gain = committedGain;
    ramp = committedRamp;
    accumulationLength = block.overlap;

    const float threshold = static_cast<float>(s.threshold);
    const float offset = s.limiterAmount * threshold;
    const float makeUp = std::sqrt(1.0f + s.limiterAmount);
    const float up = s.upSpeed;
    const float top = s.maximumVolume;
    const float down = s.downSpeed;
    const float floor = s.minimumGain;
    const int32_t commit = count - block.overlap;
    // The detected levels do not depend on the gain: they are taken first,
    // and the serial loop leaves each sample's gain in their place.
    detectLevels(OverlapEstimate::of(block), pairs, count, offset);
    float g = gain;
    float h = ramp;
    auto run = [&](int32_t from, int32_t to) {
        for (int32_t j = 2 * from; j < 2 * to; ++j) {
            const float e = levels[j];
            if (e * g > threshold) {
                g = g * (1.0f - down) + down * threshold / e;
                if (g < floor)
                    g = floor;
                else
                    h = 0.0f;
            }
            h = std::min(h + 2.0f * up, 1.0f);
            const float rho = h * up;
            g = (1.0f - rho) * g + rho * top;
            levels[j] = g;
        }
    };
    if (commit >= 0 && commit < count) {
        run(0, commit + 1);
        committedGain = g;
        committedRamp = h;
        run(commit + 1, count);
    } else {
        run(0, count);
    }
    gain = g;
    ramp = h;
    shownGain = top > 0.0f && g < top ? g / top : 1.0f;
    // Every sample times its gain and the make-up: (g x makeUp) x u.
    const __m128 makeUps = _mm_set1_ps(makeUp);
    int32_t j = 0;
    for (; j + 4 <= 2 * count; j += 4)
        _mm_storeu_ps(pairs + j,
                      _mm_mul_ps(_mm_mul_ps(_mm_load_ps(levels + j), makeUps), _mm_loadu_ps(pairs + j)));
    for (; j < 2 * count; ++j) pairs[j] = levels[j] * makeUp * pairs[j];
}

}  // namespace velorin
