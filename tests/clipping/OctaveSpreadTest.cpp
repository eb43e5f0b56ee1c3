// The frame rows' octave spread with a ramp made once for the frames of a
// size against the one-pass form that made the ramp in every frame, bit
// for bit: frame and block sizes whose tops fall at every remainder of
// four, ramps that rise across the row or stand still (bottom = top), and
// rows with zeros of either sign, denormals, infinities and not-a-numbers.
#include <gtest/gtest.h>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "ClipTestSupport.h"
#include "clipping/ClipStage.h"
#include "dsp/SseMath.h"

namespace velorin {

using namespace cliptest;

namespace {

// The one-pass form: the ramp of each bin or group of four where the
// spread takes it.
void onePassRule(const StageParameters& q, float fs, float* row, int32_t size, int32_t top)
{
    const float bt = q.octaveRampTopHz * static_cast<float>(size) / fs;
    const float bb = q.octaveRampBottomHz * static_cast<float>(size) / fs;
    const float span = bt - bb;
    const float gain = q.octaveSpreadGain;
    const float cap = q.octaveSpreadCap;
    auto setPair = [row](int32_t k, float v) { row[2 * k] = row[2 * k + 1] = v; };
    int32_t k = top;
    for (; k >= 2 && (k - 1) % 4 != 0; --k) {
        float r = 1.0f;
        if (span != 0.0f) {
            const float rho = (static_cast<float>(k) - bt) / span;
            r = rho > 0.0f ? 1.0f : std::max(rho + 1.0f, 0.0f);
        }
        const int32_t o = k / 2;
        const float neighbours = 0.5f * row[2 * o] + 0.25f * (row[2 * (o - 1)] + row[2 * (o + 1)]);
        const float v = row[2 * k];
        setPair(k, std::min(v + gain * r * neighbours, cap * v));
    }
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 offsets = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    for (int32_t k0 = k - 3; k0 >= 2; k0 -= 4) {
        __m128 r = one;
        if (span != 0.0f) {
            const __m128 bins = _mm_add_ps(_mm_set1_ps(static_cast<float>(k0)), offsets);
            const __m128 rho = _mm_div_ps(_mm_sub_ps(bins, _mm_set1_ps(bt)), _mm_set1_ps(span));
            const __m128 below = _mm_max_ps(zero, _mm_add_ps(rho, one));
            const __m128 above = _mm_cmpgt_ps(rho, zero);
            r = lanesSelect(above, one, below);
        }
        const float* around = row + 2 * (k0 / 2 - 1);
        const __m128 octave = _mm_shuffle_ps(_mm_loadu_ps(around), _mm_loadu_ps(around + 4),
                                             _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 centre = _mm_shuffle_ps(octave, octave, _MM_SHUFFLE(2, 2, 1, 1));
        const __m128 left = _mm_shuffle_ps(octave, octave, _MM_SHUFFLE(1, 1, 0, 0));
        const __m128 right = _mm_shuffle_ps(octave, octave, _MM_SHUFFLE(3, 3, 2, 2));
        const __m128 neighbours = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.5f), centre),
                                             _mm_mul_ps(_mm_set1_ps(0.25f), _mm_add_ps(left, right)));
        float* pairs = row + 2 * k0;
        const __m128 v = _mm_shuffle_ps(_mm_loadu_ps(pairs), _mm_loadu_ps(pairs + 4),
                                        _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 spread = _mm_add_ps(v, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(gain), r), neighbours));
        const __m128 result = _mm_min_ps(_mm_mul_ps(_mm_set1_ps(cap), v), spread);
        _mm_storeu_ps(pairs, _mm_unpacklo_ps(result, result));
        _mm_storeu_ps(pairs + 4, _mm_unpackhi_ps(result, result));
    }
}

bool sameBits(const std::vector<float>& x, const std::vector<float>& y)
{
    return std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
}

}  // namespace

TEST(OctaveSpread, RampMadeOnceMatchesTheOnePassForm)
{
    ClipperRig rig;
    rig.runBlock(rig.call());
    ClipStage& stage = *rig.clipper->stage(0);
    StageParameters& q = CoreState::params(stage);
    const StageParameters kept = q;
    q.octaveSpreadEnable = 1;
    q.octaveSpreadGain = 0.7f;
    q.octaveSpreadCap = 1.6f;
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 29);
    const float specials[] = {0.0f, -0.0f, 1e-40f, std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    struct Ramp {
        float bottomHz;
        float topHz;
    };
    const Ramp ramps[] = {{500.0f, 4000.0f}, {3000.0f, 3000.0f}, {0.0f, 20000.0f}};
    for (const int32_t size : {8, 14, 64, 256, 1024, 4096}) {
        const int32_t top = size / 2;
        for (const Ramp& ramp : ramps) {
            for (const bool awkward : {false, true}) {
                q.octaveRampBottomHz = ramp.bottomHz;
                q.octaveRampTopHz = ramp.topHz;
                std::vector<float> row(2 * top + 16);
                for (int32_t k = 0; k <= top; ++k) {
                    float v = 1000.0f * unit(rng);
                    if (awkward && kind(rng) < 5) v = specials[kind(rng) % 5];
                    row[2 * k] = row[2 * k + 1] = v;
                }
                std::vector<float> expected = row;
                onePassRule(q, stage.sampleRate(), expected.data(), size, top);
                std::vector<float> once = row;
                StageState::octaveSpread(stage, once.data(), size, top);
                EXPECT_TRUE(sameBits(once, expected)) << size << " " << ramp.bottomHz << " " << awkward;
                // Two frames with one ramp.
                alignas(16) float made[StageState::kOctaveRampFloats];
                StageState::octaveRamp(stage, size, top, made);
                for (int32_t frame = 0; frame < 2; ++frame) {
                    std::vector<float> framed = row;
                    StageState::octaveSpreadWith(stage, framed.data(), top, made);
                    EXPECT_TRUE(sameBits(framed, expected))
                        << size << " " << ramp.bottomHz << " " << awkward << " frame " << frame;
                }
            }
        }
    }
    q = kept;
}

}  // namespace velorin
