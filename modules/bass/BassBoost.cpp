#include "modules/bass/BassBoost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <numbers>

#include "core/ScratchPool.h"
#include "dsp/BlockFraming.h"
#include "dsp/SettingsFieldRows.h"
#include "modules/bass/BassSine.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
// The least drive the shaper divides by (its row lets the drive reach 0).
constexpr float kDriveFloor = 0.01f;

void setBand(FftProcessor& filter, float rate, float rampStartHz, float lowPassHz)
{
    filter.setSampleRate(rate);
    filter.bandLimits()->lowPassRampStartHz = rampStartHz;
    filter.bandLimits()->lowPassHz = lowPassHz;
    filter.bandLimits()->lowPassBrickWall = false;
    filter.bandLimits()->highPassOn = false;
}

// b[i] = clamp(b[i] x w[i] x scale, -pi/2, pi/2) (without w where it is
// null), four at a time with std::clamp's comparisons (v < lo ? lo : hi < v
// ? hi : v), so a value that is not a number stays one.
void sineArguments(float* b, const float* w, float scale, int32_t m)
{
    const __m128 hi = _mm_set1_ps(kHalfPi);
    const __m128 lo = _mm_set1_ps(-kHalfPi);
    const __m128 scales = _mm_set1_ps(scale);
    auto pick = [](__m128 mask, __m128 yes, __m128 no) {
        return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
    };
    int32_t i = 0;
    for (; i + 4 <= m; i += 4) {
        const __m128 v = w ? _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(b + i), _mm_loadu_ps(w + i)), scales)
                           : _mm_mul_ps(_mm_loadu_ps(b + i), scales);
        const __m128 raised = pick(_mm_cmplt_ps(v, lo), lo, v);
        _mm_storeu_ps(b + i, pick(_mm_cmplt_ps(hi, raised), hi, raised));
    }
    for (; i < m; ++i) b[i] = std::clamp(w ? b[i] * w[i] * scale : b[i] * scale, -kHalfPi, kHalfPi);
}

// b[i] = level x sin(b[i]) (times w[i] where w is not null) four values a
// step with the library's sines in registers (bassSineFour; the library's
// own calls for a step it leaves to them); returns the values done.
__attribute__((target("avx"))) int32_t sinesFour(float* b, const float* w, float level, int32_t m)
{
    const __m128 levels = _mm_set1_ps(level);
    int32_t i = 0;
    for (; i + 4 <= m; i += 4) {
        bool toLibrary = false;
        __m128 sines = bassSineFour(_mm_loadu_ps(b + i), toLibrary);
        if (toLibrary)
            sines = _mm_setr_ps(std::sin(b[i]), std::sin(b[i + 1]), std::sin(b[i + 2]), std::sin(b[i + 3]));
        const __m128 v = _mm_mul_ps(levels, sines);
        _mm_storeu_ps(b + i, w ? _mm_mul_ps(v, _mm_loadu_ps(w + i)) : v);
    }
    return i;
}

// The squares of two interleaved pairs (channel 0, channel 1, channel 0,
// channel 1) added in double to the two channels' sums, the first pair
// first: each sum takes its channel's values in order.
inline __m128d addSquaredPairs(__m128d sums, __m128 v)
{
    const __m128d first = _mm_cvtps_pd(v);
    const __m128d second = _mm_cvtps_pd(_mm_movehl_ps(v, v));
    sums = _mm_add_pd(sums, _mm_mul_pd(first, first));
    return _mm_add_pd(sums, _mm_mul_pd(second, second));
}

}  // namespace

BassBoost::BassBoost(const BassBoostSettings* block) : settings(block)
{
    blockFlag = 0;
    BassBoost::reset();
    setFftOrderKeepingSizes(0);
}

bool BassBoost::prepare(const BlockSpec& spec)
{
    if (!boostFilter) boostFilter = makePrepared<FftProcessor>(spec, 0, 0, 0, nullptr, false);
    if (!harmonicsFilter) harmonicsFilter = makePrepared<FftProcessor>(spec, 0, 0, 0, nullptr, false);
    return boostFilter && harmonicsFilter;
}

void BassBoost::reset()
{
    DspModule::reset();
    for (int32_t c = 0; c < 2; ++c) {
        bassInHold[c] = bassIn[c] = bassOutHold[c] = bassOut[c] = 0.0f;
        metersUpdated[c] = 0;
    }
    ceiling = 32768.0f;
    firstBlock = 1;
}

void BassBoost::setOrder(int32_t order)
{
    setFftOrderKeepingSizes(order);
    const int32_t filterOrder = order < 10 ? order + 1 : order;
    boostFilter->configure(filterOrder, 0, 8);
    harmonicsFilter->configure(filterOrder, 0, 8);
}

void BassBoost::process(const BlockContext& context) noexcept
{
    if (!context.info || !context.work || !context.interleaved) return;
    const FftWorkMemory& memory = *context.work;
    const AnalysisTableSpec& layout = *context.info;
    float* x = context.block;
    attachWorkMemory(memory);
    if (!settings || !x || !boostFilter || !harmonicsFilter || !layout.tables) return;
    const int32_t order = layout.fftOrder;
    const int32_t v = layout.frameLength;
    if (order < 1 || order > 12 || v != (1 << order)) return;
    setSampleRate(layout.sampleRate);
    if (order != fftOrder()) setOrder(order);
    const BassBoostSettings s = readSettings(*settings, kBassBoostFloatRows);
    const float w = std::max(s.drive, kDriveFloor);
    const float a = s.amount * s.strengthScale;
    const float k = 0.5f / w;
    const float C = finiteOr(ceiling, 32768.0f);
    const float rate = std::max(1.0f, finiteOr(layout.sampleRate, 44100.0f));
    setBand(*boostFilter, rate, s.boostFullHz, s.boostEndHz);
    const float T = std::max(s.boostEndHz, s.harmonicsFullHz);
    setBand(*harmonicsFilter, rate, T, std::max(T + 50.0f, s.harmonicsEndHz));
    boostFilter->attachWorkMemory(memory);
    harmonicsFilter->attachWorkMemory(memory);

    ScratchClaim<1> scratch(layout.scratchPool);
    if (!scratch.ok()) return;
    float* b = scratch[0];
    const float* Wa = layout.tables->reciprocalPairs;
    const float* Wb = layout.tables->floorPairs;
    const float* Lc = layout.tables->windowPairs;
    const int32_t n = 2 * v;  // values of the block
    const bool shortBlock = order < 10;

    // Drive; short blocks are filtered as the plain signal followed by its
    // time-reversed copy (driven once), at twice the length.
    for (int32_t i = 0; i < n; ++i) x[i] *= 2.0f * w;
    const float* source = x;
    int32_t m = n;
    if (shortBlock) {
        for (int32_t i = 0; i < n; ++i) extended[i] = x[i] * Wa[i];
        for (int32_t f = 0; f < v; ++f) {
            extended[n + 2 * f] = extended[n - 2 - 2 * f];
            extended[n + 2 * f + 1] = extended[n - 1 - 2 * f];
        }
        source = extended;
        m = 2 * n;
    }
    boostFilter->bandLimitCopy(source, b);
    if (s.preserveLouderPeaks) {
        for (int32_t i = 0; i < m; ++i) {
            const float lim = shortBlock ? C : C * Lc[i];
            b[i] = std::clamp(b[i], -lim, lim);
        }
        boostFilter->bandLimitThrough(b, filterSpectrum);
    }
    // Short blocks: the clean bass back into the block's windowed form.
    float* clean = b;
    if (shortBlock) {
        clean = extended;
        for (int32_t i = 0; i < n; ++i) clean[i] = b[i] * Wb[i];
    }
    const bool unity = a > 0.99f && a < 1.01f;
    // The two channels' energies (interleaved values) in two sums of their
    // own, each in the order of its values; kept in registers rather than
    // in an array indexed by the channel, whose store and load lay in the
    // chain of every addition.
    double energyIn[2] = {0.0, 0.0};
    {
        __m128d sums = _mm_setzero_pd();  // channel 0, channel 1
        const __m128 share = _mm_set1_ps(a);
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m128 c = _mm_loadu_ps(clean + i);
            const __m128 taken = unity ? c : _mm_mul_ps(share, c);
            _mm_storeu_ps(x + i, _mm_sub_ps(_mm_loadu_ps(x + i), taken));
            sums = addSquaredPairs(sums, c);
        }
        double in0 = _mm_cvtsd_f64(sums);
        double in1 = _mm_cvtsd_f64(_mm_unpackhi_pd(sums, sums));
        for (; i < n; i += 2) {
            x[i] -= unity ? clean[i] : a * clean[i];
            x[i + 1] -= unity ? clean[i + 1] : a * clean[i + 1];
            in0 += static_cast<double>(clean[i]) * clean[i];
            in1 += static_cast<double>(clean[i + 1]) * clean[i + 1];
        }
        energyIn[0] = in0;
        energyIn[1] = in1;
    }

    // The sine's arguments first, four at a time, then the sines: the loop
    // around the library call keeps nothing else alive.
    const float scale = kHalfPi / std::max(C, 1.0e-6f);
    sineArguments(b, shortBlock ? nullptr : Wa, scale, m);
    const int32_t sined = wideRegistersAvailable() ? sinesFour(b, shortBlock ? nullptr : Wb, C, m) : 0;
    if (shortBlock) {
        for (int32_t i = sined; i < m; ++i) b[i] = C * std::sin(b[i]);
    } else {
        for (int32_t i = sined; i < m; ++i) b[i] = C * std::sin(b[i]) * Wb[i];
    }
    harmonicsFilter->bandLimitThrough(b, filterSpectrum);
    if (shortBlock)
        for (int32_t i = 0; i < n; ++i) b[i] *= Wb[i];

    const bool differenceOnly = s.legacyDifference && blockFlag;
    double energyOut[2] = {0.0, 0.0};
    {
        __m128d sums = _mm_setzero_pd();
        const __m128 share = _mm_set1_ps(a);
        const __m128 half = _mm_set1_ps(k);
        const __m128 product = _mm_set1_ps(a * k);
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m128 h = _mm_loadu_ps(b + i);
            const __m128 y = differenceOnly
                                 ? _mm_mul_ps(product, h)
                                 : _mm_mul_ps(half, _mm_add_ps(_mm_loadu_ps(x + i), _mm_mul_ps(share, h)));
            _mm_storeu_ps(x + i, y);
            sums = addSquaredPairs(sums, h);
        }
        double out0 = _mm_cvtsd_f64(sums);
        double out1 = _mm_cvtsd_f64(_mm_unpackhi_pd(sums, sums));
        for (; i < n; i += 2) {
            x[i] = differenceOnly ? a * k * b[i] : k * (x[i] + a * b[i]);
            x[i + 1] = differenceOnly ? a * k * b[i + 1] : k * (x[i + 1] + a * b[i + 1]);
            out0 += static_cast<double>(b[i]) * b[i];
            out1 += static_cast<double>(b[i + 1]) * b[i + 1];
        }
        energyOut[0] = out0;
        energyOut[1] = out1;
    }

    const float g = 1.4144272f / std::max(C, 1.0e-5f);
    for (int32_t c = 0; c < 2; ++c) {
        const float rin = static_cast<float>(std::sqrt(energyIn[c] / v));
        const float in = rin * g;
        const float out = (rin * (1.0f - a) + a * static_cast<float>(std::sqrt(energyOut[c] / v))) * g;
        bassInHold[c] = std::max(bassInHold[c], in);
        bassOutHold[c] = std::max(bassOutHold[c], out);
        bassIn[c] = firstBlock ? in : std::max(bassIn[c], in);
        bassOut[c] = firstBlock ? out : std::max(bassOut[c], out);
        metersUpdated[c] = 1;
    }
    firstBlock = 0;
}

}  // namespace velorin
