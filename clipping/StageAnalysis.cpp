// Loading and analysis of a clip stage: the copies of the block and its
// reference, the windows and weight tables, and the ceiling rows of the
// block, of the short frames and of the 1024-point frames, each raised by
// harmonic masking and octave spreading (the band floors are in
// StageBandFloors.cpp).
#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

#include "clipping/ClipStage.h"
#include "clipping/ClipWideLoops.h"
#include "clipping/FrameRowSpread.h"
#include "clipping/StageMath.h"
#include "clipping/TonalCurve.h"
#include "dsp/LayoutHelpers.h"
#include "dsp/SseMath.h"
#include "dsp/WindowBuilders.h"

namespace velorin {

namespace {

// The spectrum of a short or 1024-point frame (N + 2 floats) and room.
constexpr int32_t kFrameSpectrumFloats = 1024 + 8;

using namespace stagemath;

// The masking taper's length in bins needs no bound but a finite one.
constexpr int32_t kMaxLambdaBins = 1 << 24;

inline float magnitude(const float* x, int32_t k)
{
    return std::sqrt(x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
}

inline void setPair(float* row, int32_t k, float v)
{
    row[2 * k] = v;
    row[2 * k + 1] = v;
}

// Odd-harmonic image kernels: centre h, offsets -h .. h, weights / divisor.
struct HarmonicKernel {
    int32_t h;
    float divisor;
    float weights[19];
};

constexpr HarmonicKernel kHarmonicKernels[] = {
    {3, 12.0f, {1, 2, 4, 4, 4, 2, 1}},
    {5, 60.0f, {1, 3, 7, 9, 10, 10, 10, 9, 7, 3, 1}},
    {7, 90.0f, {1, 2, 4, 6, 9, 10, 10, 10, 10, 10, 9, 6, 4, 2, 1}},
    {9, 240.0f, {2, 4, 7, 11, 15, 18, 20, 20, 20, 20, 20, 20, 20, 18, 15, 11, 7, 4, 2}},
};

void sqrtWindow(float* w, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) w[i] = std::sqrt(w[i]);
}

bool sameFloat(float a, float b)
{
    return !(a > b) && !(b > a);
}

// The largest bin power of bins lo .. hi - 1, at least 0. The powers are
// never -0 and a not-a-number power is passed over (as by std::max(pk, p)),
// so the maximum is the same in any order: four lanes, then the rest.
float peakPower(const float* x, int32_t lo, int32_t hi)
{
    __m128 peak = _mm_setzero_ps();
    int32_t k = lo;
    for (; k + 3 < hi; k += 4) {
        peak = _mm_max_ps(binPowers(_mm_loadu_ps(x + 2 * k), _mm_loadu_ps(x + 2 * k + 4)), peak);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, peak);
    float pk = std::max({lanes[0], lanes[1], lanes[2], lanes[3]});
    for (; k < hi; ++k) pk = std::max(pk, x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
    return pk;
}

}  // namespace

void ClipStage::spreadImages(float m, int32_t k, int32_t limit)
{
    for (const HarmonicKernel& kernel : kHarmonicKernels) {
        const int32_t centre = kernel.h * std::max(k, 1);
        for (int32_t j = -kernel.h; j <= kernel.h; ++j) {
            const int32_t at = centre + j;
            if (at < 0 || at >= limit) continue;
            harmonicFloor[at] = std::max(harmonicFloor[at],
                                         kernel.weights[j + kernel.h] / kernel.divisor * m);
        }
    }
}

void ClipStage::buildWeightTable(float* table, int32_t size, float high) const
{
    const StageParameters& q = params();
    const float low = q.weightLow;
    const float mid = q.weightMid;
    const bool mode0 = q.stageMode == 0;
    const float b = mode0 ? 2800.0f : 3000.0f;
    const float a = mode0 ? 6000.0f : 5000.0f;
    const float c = mode0 ? 1.0f / 3200.0f : 1.0f / 2000.0f;
    for (int32_t i = 0; i <= size / 2; ++i) {
        const float f = static_cast<float>(i) * sampleRate() / static_cast<float>(size);
        float v;
        if (f < 150.0f) {
            v = 1.0f + low;
        } else if (f < 350.0f) {
            const float u = (350.0f - f) * 0.005f;
            v = u * low + 1.0f + (1.0f - u) * mid;
        } else if (f < b) {
            v = 1.0f + mid;
        } else if (f < a) {
            float u = (a - f) * c;
            if (mode0 && high > mid) u = std::sqrt(u);
            v = (1.0f - u) * high + u * mid + 1.0f;
        } else {
            v = 1.0f + high;
        }
        table[i] = v;
    }
}

void ClipStage::octaveSpread(float* row, int32_t size, int32_t top) const
{
    if (!params().octaveSpreadEnable) return;
    alignas(16) float ramp[kOctaveRampFloats];
    octaveRamp(size, top, ramp);
    octaveSpread(row, top, ramp);
}

// The bins above the last group of four that ends at bin 2 take their ramp
// one by one, the groups four at a time, as the spread takes them.
void ClipStage::octaveRamp(int32_t size, int32_t top, float* ramp) const
{
    const StageParameters& q = params();
    const float fs = sampleRate();
    const float bt = q.octaveRampTopHz * static_cast<float>(size) / fs;
    const float bb = q.octaveRampBottomHz * static_cast<float>(size) / fs;
    const float span = bt - bb;
    int32_t k = top;
    for (; k >= 2 && (k - 1) % 4 != 0; --k) {
        float r = 1.0f;
        if (span != 0.0f) {
            const float rho = (static_cast<float>(k) - bt) / span;
            r = rho > 0.0f ? 1.0f : std::max(rho + 1.0f, 0.0f);
        }
        ramp[k] = r;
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
        _mm_storeu_ps(ramp + k0, r);
    }
}

void ClipStage::octaveSpread(float* row, int32_t top, const float* ramp) const
{
    const StageParameters& q = params();
    if (!q.octaveSpreadEnable) return;
    const float gain = q.octaveSpreadGain;
    const float cap = q.octaveSpreadCap;
    // Bin k reads bins k / 2 - 1 .. k / 2 + 1, none above k, so going down
    // every bin reads values not yet changed: the bins are independent. The
    // bins above the last group of four that ends at bin 2 go one by one.
    int32_t k = top;
    for (; k >= 2 && (k - 1) % 4 != 0; --k) {
        const float r = ramp[k];
        const int32_t o = k / 2;
        const float neighbours = 0.5f * row[2 * o] + 0.25f * (row[2 * (o - 1)] + row[2 * (o + 1)]);
        const float v = row[2 * k];
        setPair(row, k, std::min(v + gain * r * neighbours, cap * v));
    }
    // Groups of four bins k0 .. k0 + 3 (k0 even): their octave centres are
    // k0 / 2 (twice) and k0 / 2 + 1 (twice), whose neighbourhoods lie in the
    // four bins from k0 / 2 - 1. std::min(a, b) is _mm_min_ps(b, a) and
    // std::max(a, b) is _mm_max_ps(b, a), not-a-number operands included.
    for (int32_t k0 = k - 3; k0 >= 2; k0 -= 4) {
        const __m128 r = _mm_loadu_ps(ramp + k0);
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

void ClipStage::loadAndAnalyze(float* out, const float* signal, const float* reference, int32_t* mediumFade,
                               int32_t* shortFade, int32_t* passes, int32_t* secondaryPasses, float* energy)
{
    StageParameters& q = params();
    const bool shortEnabled = fftOrder() > 10 - q.shortStageReach;

    // 1. Copies and the reference energy.
    loadBlock(signal, reference, energy);
    // 2. Integer results.
    blockCounts(mediumFade, shortFade, passes, secondaryPasses);
    // 3. Windows and weight tables, rebuilt when their keys change.
    refreshAnalysisTables(*shortFade, *mediumFade, shortEnabled);
    // 5. Curve tables.
    refreshCurveGains();

    // 6. Block spectrum and its magnitudes.
    float* x = out;
    forward(blockSignal(), x);
    blockMagnitudes(x);

    // 7. Tonality limit of the curve, from the magnitude row.
    if (curve_.active && q.tonalSensitivity > 0.0f)
        limitCurveByTonality(blockMagnitude, fftSize(), sampleRate(), q.tonalSensitivity, q.curveLimitBase,
                             curveValues, tonalRatio, curveGainBlock);

    // 8. Flatness, decay factor al and floor strength bT.
    AnalysisMix mix;
    const float fc = decayMix(x, &mix);

    // 9. Mix terms.
    const float c6 = q.highBoostEnable ? std::max(q.highMixBase / (q.highBoost + 1.0f), fc) : 0.0f;
    mix.ap = q.highLowRatioEnable ? highOverLowRatio(x) : 1.0f;

    // 10 to 13. The block ceiling with the harmonic masking, its octave
    // spreading, cutoff and band floor.
    blockCeiling(mix, c6);

    // 14. The results kept in the stage, then the frame rows from the
    // reference: the rows take this block's fade lengths (with the previous
    // block's, the first block built its rows at the wrong frame positions
    // and left the last ones at their reset value).
    mediumFadeLength = *mediumFade;
    shortFadeLength = *shortFade;
    passCount = *passes;
    secondaryPassCount = *secondaryPasses;
    referenceEnergy = *energy;
    frameBuffer = frameBuffer ? frameBuffer : out;
    frameCeilings(mix);
}

void ClipStage::loadBlock(const float* signal, const float* reference, float* energy)
{
    const int32_t n = fftSize();
    std::memmove(blockSignal(), signal, static_cast<size_t>(n) * sizeof(float));
    // The reference's copy and its energy (in sample order) in one pass.
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float r = reference[i];
        blockReference[i] = r;
        sum += r * r;
    }
    *energy = 0.1f + sum;
    const StageParameters& q = params();
    workGain[0] = workGain[1] = workGain[2] = q.initialWorkGain;
}

void ClipStage::blockCounts(int32_t* mediumFade, int32_t* shortFade, int32_t* passes,
                            int32_t* secondaryPasses)
{
    const StageParameters& q = params();
    const int32_t c = q.shortSize;
    *mediumFade = 512;
    int32_t sf = c / 2;
    if (q.shortOverlapMode)
        sf = (fftOrder() == 10 || fftOrder() == 12) ? 64 : (fftOrder() == 11 ? 32 : c / 2);
    *shortFade = std::min(sf, c / 2);
    *passes = std::max(q.passSetting, 0) + 2;
    if (q.passSetting > 5) {
        *secondaryPasses = 0;
        setManyPasses(true);
    } else {
        setManyPasses(false);
        *secondaryPasses = *passes <= 4 ? *passes - 1 : (*passes == 5 ? 3 : 4);
    }
}

void ClipStage::refreshAnalysisTables(int32_t shortFade, int32_t mediumFade, bool shortEnabled)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    const float fs = sampleRate();
    const int32_t c = q.shortSize;
    const int32_t order = std::clamp(q.windowOrder, 1, 12);
    bool rebuilt = false;
    if (cache_.shortSize != c || cache_.shortFade != shortFade || cache_.windowOrder != order) {
        cache_.shortSize = c;
        cache_.shortFade = shortFade;
        cache_.windowOrder = order;
        buildFadeWindow(shortWindow(), c, shortFade);
        sqrtWindow(shortWindow(), c);
        const int32_t m = std::min(1 << order, kMaxBlock);
        buildFadeWindow(stageWindow, m, m / 2);
        sqrtWindow(stageWindow, m);
        std::fill(stageWindow + m, stageWindow + kMaxBlock, 0.0f);
        rebuilt = true;
    }
    if (cache_.mediumFade != mediumFade) {
        cache_.mediumFade = mediumFade;
        buildFadeWindow1024(mediumWindow(), 512);
        sqrtWindow(mediumWindow(), 1024);
        rebuilt = true;
    }
    const float weights[5] = {q.weightLow, q.weightMid, q.weightHigh, fs, q.highBoost};
    bool sameWeights = cache_.blockSize == n && cache_.highBoostEnable == q.highBoostEnable &&
                       cache_.shortEnabled == shortEnabled && cache_.valid;
    for (int32_t i = 0; i < 5; ++i) sameWeights = sameWeights && sameFloat(cache_.weights[i], weights[i]);
    if (rebuilt || !sameWeights) {
        cache_.blockSize = n;
        std::copy(weights, weights + 5, cache_.weights);
        cache_.highBoostEnable = q.highBoostEnable;
        cache_.shortEnabled = shortEnabled;
        cache_.valid = 1;
        const float boost = q.highBoostEnable ? q.highBoost : 0.0f;
        buildWeightTable(weightsBlock, n, q.weightHigh + (shortEnabled ? boost : 0.0f));
        buildWeightTable(weightsShort, c, q.weightHigh);
        buildWeightTable(weightsMedium, 1024, q.weightHigh + 0.5f * boost);
    }
}

void ClipStage::refreshCurveGains()
{
    StageParameters& q = params();
    const int32_t n = fftSize();
    const int32_t half = n / 2;
    const int32_t c = q.shortSize;
    const bool curveOn = q.curveEnable && curveValues;
    if (curveOn && (!curve_.active || curve_.blockSize != n || q.curveChanged ||
                    !sameFloat(curve_.sensitivity, q.tonalSensitivity))) {
        curve_.active = 1;
        curve_.blockSize = n;
        curve_.sensitivity = q.tonalSensitivity;
        q.curveChanged = 0;
        for (int32_t k = 0; k <= half; ++k) curveGainBlock[k] = 1.0f + curveValues[k];
        for (int32_t k = 0; k <= c / 2; ++k)
            curveGainShort[k] = 1.0f + curveValues[std::min(k * std::max(n / c, 1), half)];
        for (int32_t k = 0; k <= 512; ++k)
            curveGainMedium[k] = 1.0f + curveValues[std::min(k * (n / 1024), half)];
    } else if (!curveOn && (curve_.active || curve_.blockSize != n)) {
        curve_.active = 0;
        curve_.blockSize = n;
        std::fill(curveGainBlock, curveGainBlock + kBins, 1.0f);
        std::fill(curveGainShort, curveGainShort + kBins, 1.0f);
        std::fill(curveGainMedium, curveGainMedium + kBins, 1.0f);
    }
}

void ClipStage::blockMagnitudes(const float* x)
{
    // The block spectrum's magnitudes once for the flatness and the
    // ceiling, four bins a step (the plain form's squares, sum and root).
    const int32_t half = fftSize() / 2;
    float* const mag = blockMagnitude;
    int32_t k = 0;
    for (; k + 4 <= half + 1; k += 4) _mm_storeu_ps(mag + k, binMagnitudes4(x, k));
    for (; k <= half; ++k) mag[k] = magnitude(x, k);
}

float ClipStage::decayMix(const float* x, AnalysisMix* mix)
{
    const StageParameters& q = params();
    const int32_t half = fftSize() / 2;
    const float fs = sampleRate();
    const float* const mag = blockMagnitude;
    const float s = q.flatnessFloor;
    const float g2 = q.spreadDecay;
    const bool computeF = !q.fixedDecay &&
                          (q.flatnessInBoth ||
                           (q.stageMode == 0 && q.floorStrengthSmall + q.floorStrengthLarge > 0.0f));
    float flatness = 1.0f;
    if (computeF) {
        const int32_t k0 = roundUp8(
            static_cast<int32_t>(5000.0f / std::max(fs, 5000.0f) * static_cast<float>(half)));
        if (k0 < half) {
            const int32_t span = half - k0;
            const float pk = peakPower(x, k0, half);
            const float peak = std::sqrt(pk);
            int32_t count = 0;
            float small = 0.0f;
            for (int32_t k = k0; k < half; ++k) {
                const float m = mag[k];
                if (m < peak * 0.0625f) {
                    ++count;
                    small += m;
                }
            }
            if (count > 0 && pk > 0.0f) {
                const float byCount = std::min(
                    static_cast<float>(span - count) * 16.0f / static_cast<float>(span) - 1.0f, 1.0f);
                const float byLevel = std::min(small / (static_cast<float>(count) * peak) * 64.0f - 1.0f,
                                               1.0f);
                flatness = std::max(0.0f, std::max(byCount, byLevel));
            }
        }
    }
    const float fb = computeF ? flatness : 1.0f;
    float fc = (q.flatnessInBoth && computeF) ? flatness : 1.0f;
    if (q.fixedDecay) {
        mix->al = g2;
        mix->bT = q.stageMode != 0 ? g2 : 1.0f;
        fc = 1.0f;
    } else if (q.stageMode != 0) {
        mix->al = mix->bT = ((1.0f - s) * fc + s) * g2;
    } else {
        mix->bT = (1.0f - s) * fb + s;
        mix->al = mix->bT * g2;
    }
    return fc;
}

void ClipStage::blockCeiling(const AnalysisMix& mix, float c6)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    const int32_t half = n / 2;
    const float fs = sampleRate();
    const float* const mag = blockMagnitude;
    const float hc = q.maskingGain;
    const float he = q.maskingCornerHz;
    const float heBins = static_cast<float>(n) * he / fs;
    int32_t imageRange = static_cast<int32_t>(std::min(static_cast<float>(n) * 600.0f / fs, 2.0f * heBins));
    imageRange = std::min({imageRange, n / 4 - 10, half + 1});
    const float base = n <= 2048 ? 0.0001f : 0.005f;
    if (hc > 0.0f) std::fill(harmonicFloor, harmonicFloor + kHarmonicFloor, 0.0f);
    float envelope = 0.0f;
    float previous = 0.0f;
    // Without the masking, four bins side by side first.
    const int32_t first = hc > 0.0f ? 0 : unmaskedCeilingGroups(mix, c6);
    for (int32_t k = first; k <= half; ++k) {
        const float m = mag[k];
        float mk = m;
        if (hc > 0.0f) {
            if (k < imageRange) spreadImages(m, k, kHarmonicFloor);
            const float decay = std::max(std::pow(base, 0.5f / static_cast<float>(std::max(k, 1))),
                                         0.70710677f);
            const float taper = (heBins > 0.0f && static_cast<float>(k) >= heBins)
                                    ? std::sqrt(std::max(0.0f, 2.0f - static_cast<float>(k) / heBins))
                                    : (heBins > 0.0f ? 1.0f : 0.0f);
            const float ek = decay * taper * envelope;
            mk = std::max(m, std::min(ek, 1.5f * harmonicFloor[k]));
            envelope = std::max((previous + m) * hc * static_cast<float>(n) / 8192.0f, ek);
            previous = m;
        }
        const float a = std::clamp(2.0f - static_cast<float>(k + 1) * 0.001f * fs / static_cast<float>(n),
                                   0.0f, 1.0f);
        const float gain = (weightsBlock[k] - 1.0f) * ((1.0f - a) * c6 + a) * mix.ap + 1.0f;
        setPair(ceilingBlock(), k, gain * curveGainBlock[k] * mk + 1e-8f);
    }
    setPair(ceilingBlock(), half + 1, ceilingBlock()[2 * half]);

    // Octave spreading, cutoff, band floor of the block row.
    octaveSpread(ceilingBlock(), n, half);
    if (q.cutoffEnable) {
        const int32_t cut = binWithin(static_cast<float>(q.cutoffHz), static_cast<float>(n), fs, half);
        for (int32_t k = std::max(cut + 1, 0); k <= half && cut < half; ++k) setPair(ceilingBlock(), k, 0.0f);
    }
    applyBandFloor(n / 32, half, ceilingBlock(), mix.bT);
}

int32_t ClipStage::unmaskedCeilingGroups(const AnalysisMix& mix, float c6)
{
    // Four bins side by side, each with the plain loop's operations in its
    // order: std::clamp(v, 0, 1) of a number is _mm_min_ps(1, _mm_max_ps(+0,
    // v)) (the zero's sign kept). The first bin the groups leave.
    const int32_t n = fftSize();
    const int32_t half = n / 2;
    const float fs = sampleRate();
    const float* const mag = blockMagnitude;
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 milli = _mm_set1_ps(0.001f);
    const __m128 rate = _mm_set1_ps(fs);
    const __m128 size = _mm_set1_ps(static_cast<float>(n));
    const __m128 mixHigh = _mm_set1_ps(c6);
    const __m128 mixRatio = _mm_set1_ps(mix.ap);
    const __m128 tiny = _mm_set1_ps(1e-8f);
    float* const ceiling = ceilingBlock();
    int32_t first = 0;
    for (; first + 4 <= half + 1; first += 4) {
        const __m128 bins = _mm_cvtepi32_ps(_mm_setr_epi32(first + 1, first + 2, first + 3, first + 4));
        const __m128 v = _mm_sub_ps(two, _mm_div_ps(_mm_mul_ps(_mm_mul_ps(bins, milli), rate), size));
        const __m128 a = _mm_min_ps(one, _mm_max_ps(zero, v));
        const __m128 blend = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, a), mixHigh), a);
        const __m128 gain = _mm_add_ps(
            _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(weightsBlock + first), one), blend), mixRatio),
            one);
        const __m128 c = _mm_add_ps(
            _mm_mul_ps(_mm_mul_ps(gain, _mm_loadu_ps(curveGainBlock + first)), _mm_loadu_ps(mag + first)),
            tiny);
        _mm_storeu_ps(ceiling + 2 * first, _mm_unpacklo_ps(c, c));
        _mm_storeu_ps(ceiling + 2 * first + 4, _mm_unpackhi_ps(c, c));
    }
    return first;
}

void ClipStage::frameCeilings(const AnalysisMix& mix)
{
    if (fftOrder() > 10 - params().shortStageReach && fftSize() >= params().shortSize) shortFrameRows(mix);
    if (fftOrder() > 11 && !params().plainFrameMagnitudes && fftSize() >= 1024) mediumFrameRows(mix);
}

namespace {

// The largest top bin of a frame row (the 1024-point frames).
constexpr int32_t kMaxFrameTop = 512;

// The band level of bins 0..top: the square root of the sum of the bin
// powers within hw bins, each sum in ascending bin order. The powers are
// padded with hw zeros at both ends, so every window has 2 hw + 1 terms:
// adding +0 to a sum of squares leaves it unchanged, so the windows
// clipped at the ends keep their values.
void bandLevels(const float* power, int32_t top, int32_t hw, float* level)
{
    const int32_t width = 2 * hw + 1;
    // Thirty-two windows a step in 256-bit registers where the processor
    // has AVX (the same sums), then sixteen neighbouring windows side by
    // side, in four independent sums of four: lane l of sum g adds the bin
    // powers of the window of k + 4 g + l, one term a step.
    constexpr int32_t kSums = 4;
    constexpr int32_t kBlock = 4 * kSums;
    int32_t k = wideClipLoopsRun() ? bandLevelsWide(power, top + 1, width, level) : 0;
    for (; k + kBlock - 1 <= top; k += kBlock) {
        __m128 sum[kSums];
        for (int32_t g = 0; g < kSums; ++g) sum[g] = _mm_setzero_ps();
        for (int32_t m = 0; m < width; ++m) {
            for (int32_t g = 0; g < kSums; ++g)
                sum[g] = _mm_add_ps(sum[g], _mm_loadu_ps(power + k + 4 * g + m));
        }
        for (int32_t g = 0; g < kSums; ++g) _mm_storeu_ps(level + k + 4 * g, _mm_sqrt_ps(sum[g]));
    }
    for (; k <= top; ++k) {
        float s = 0.0f;
        for (int32_t m = 0; m < width; ++m) s += power[k + m];
        level[k] = std::sqrt(s);
    }
}

// Frame magnitudes with the local band level that selects the curve bins.
void frameMagnitudes(const float* x, int32_t top, float rate, float bandWidthHz, float selectRatio, float ap,
                     const float* weights, const float* curve, float* level, float* out)
{
    const int32_t hw = top / std::max(1, static_cast<int32_t>(rate / (std::max(bandWidthHz, 1.0f) + 0.5f)));
    // The power of bin j at j + hw, between hw zeros at each end.
    float padded[3 * kMaxFrameTop + 1];
    float* power = padded + hw;
    std::fill(padded, power, 0.0f);
    for (int32_t j = 0; j <= top; ++j) power[j] = x[2 * j] * x[2 * j] + x[2 * j + 1] * x[2 * j + 1];
    std::fill(power + top + 1, power + top + 1 + hw, 0.0f);
    bandLevels(padded, top, hw, level);
    // The largest level from the top down to each bin, held in out until
    // the bin's magnitude replaces it.
    suffixMaxima(level, top, out);
    const __m128 one = _mm_set1_ps(1.0f);
    int32_t k = 0;
    for (; k + 3 <= top; k += 4) {
        const __m128 chosen = _mm_cmpgt_ps(_mm_loadu_ps(level + k),
                                           _mm_mul_ps(_mm_loadu_ps(out + k), _mm_set1_ps(selectRatio)));
        const __m128 select = lanesSelect(chosen, _mm_loadu_ps(curve + k), one);
        const __m128 weight = _mm_add_ps(
            _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(weights + k), one), _mm_set1_ps(ap)), one);
        const __m128 m = _mm_mul_ps(_mm_mul_ps(weight, _mm_sqrt_ps(_mm_loadu_ps(power + k))), select);
        _mm_storeu_ps(out + k, _mm_add_ps(m, _mm_set1_ps(1e-8f)));
    }
    for (; k <= top; ++k) {
        const float select = level[k] > out[k] * selectRatio ? curve[k] : 1.0f;
        out[k] = ((weights[k] - 1.0f) * ap + 1.0f) * std::sqrt(power[k]) * select + 1e-8f;
    }
}

}  // namespace

// The coefficients al (j / size) first (the same products as each step
// takes them), the two recurrences over plain values, then the pairs. The
// downward recurrence reads only m and the coefficients, so it runs in the
// upward one's loop (two chains in flight) into a row of its own; each
// value then takes the smaller of the two as before.
void frameRowCoefficients(float* coefficient, int32_t top, int32_t size, float al)
{
    const float sizeF = static_cast<float>(size);
    for (int32_t j = 0; j <= top + 1; ++j) coefficient[j] = al * (static_cast<float>(j) / sizeF);
}

void spreadFrameRow(float* row, const float* m, int32_t top, int32_t size, int32_t cutTop, float al)
{
    float coefficient[kFrameRowCoefficients];
    frameRowCoefficients(coefficient, top, size, al);
    spreadFrameRowWith(row, m, top, cutTop, coefficient);
}

void spreadFrameRowWith(float* row, const float* m, int32_t top, int32_t cutTop, const float* coefficient)
{
    float value[kMaxFrameRowTop + 1];
    float down[kMaxFrameRowTop + 1];
    value[0] = m[0];
    value[1] = m[1];
    const int32_t kTop = cutTop;
    float previous = m[1];
    int32_t up = 2;
    float d = 0.0f;
    int32_t k = -1;
    if (kTop >= 1) {
        d = std::max(m[kTop - 1], coefficient[top + 1] * m[std::min(kTop, top)]);
        down[kTop - 1] = d;
        k = kTop - 2;
    }
    for (; up <= top && k >= 0; ++up, --k) {
        previous = std::max(m[up], coefficient[up - 1] * previous);
        value[up] = previous;
        d = std::max(m[k], coefficient[k + 1] * d);
        down[k] = d;
    }
    for (; up <= top; ++up) {
        previous = std::max(m[up], coefficient[up - 1] * previous);
        value[up] = previous;
    }
    for (; k >= 0; --k) {
        d = std::max(m[k], coefficient[k + 1] * d);
        down[k] = d;
    }
    value[top] = 0.0f;
    for (int32_t j = 0; j < kTop; ++j) value[j] = std::min(value[j], down[j]);
    // Pair 1 is written even for a top of 0.
    const int32_t last = std::max(top, 1);
    k = 0;
    for (; k + 4 <= last + 1; k += 4) {
        const __m128 v = _mm_loadu_ps(value + k);
        _mm_storeu_ps(row + 2 * k, _mm_unpacklo_ps(v, v));
        _mm_storeu_ps(row + 2 * k + 4, _mm_unpackhi_ps(v, v));
    }
    for (; k <= last; ++k) setPair(row, k, value[k]);
}

void ClipStage::shortFrameRows(const AnalysisMix& mix)
{
    const StageParameters& q = params();
    const int32_t size = q.shortSize;
    const int32_t top = size / 2;
    const int32_t n = fftSize();
    const float fs = sampleRate();
    const int32_t hop = size - shortFadeLength;
    if (hop <= 0) return;
    const float hc = q.maskingGain;
    const float he = q.maskingCornerHz;
    const int32_t z = size < n ? 1 : 0;
    const float cy = he <= 400.0f ? 40.0f * (1.0f - 0.0025f * he) : 0.0f;
    const int32_t ks = std::min(top, binWithin(std::min(cy, he) + he, static_cast<float>(size), fs, top) + z);
    const int32_t lambdaDen = z + binWithin(he, static_cast<float>(size), fs, kMaxLambdaBins);
    const float lambda = lambdaDen > 0 ? 1.0f / static_cast<float>(lambdaDen) : 0.0f;
    const int32_t cutTop = q.cutoffEnable
                               ? binWithin(static_cast<float>(q.cutoffHz), static_cast<float>(size), fs, top)
                               : top;
    // The frame's spectrum beside its samples: the forward runs out of
    // place with no staging copy (the same plan and bits).
    alignas(64) float out[kFrameSpectrumFloats];
    // The spread's coefficients, the same for every frame of the call.
    float coefficient[kFrameRowCoefficients];
    frameRowCoefficients(coefficient, top, size, mix.al);
    alignas(16) float ramp[kOctaveRampFloats];
    if (size > 3 && q.octaveSpreadEnable) octaveRamp(size, top, ramp);
    keepShortFrame(-1, q.shortOrder, nullptr, nullptr);
    for (int32_t s = 0, f = 0; s <= n - size && f < shortRowsReady(); s += hop, ++f) {
        float* row = ceilingShort() + f * kShortRowFloats;
        copyWithEdgeFades(frameBuffer, blockReference + s, size, shortFadeLength, s > 0, s < n - size,
                          shortWindow());
        forwardOrder(q.shortOrder, frameBuffer, out);
        keepShortFrame(f, q.shortOrder, frameBuffer, out);
        if (q.plainFrameMagnitudes) {
            for (int32_t k = 0; k <= top; ++k) frameMagnitude[k] = 2.0f * magnitude(out, k) + 1e-8f;
        } else {
            frameMagnitudes(out, top, fs, q.bandWidthHz, q.bandSelectRatio, mix.ap, weightsShort,
                            curveGainShort, bandLevelSelect, frameMagnitude);
        }
        spreadFrameRowWith(row, frameMagnitude, top, cutTop, coefficient);
        if (hc > 0.0f) {
            std::fill(harmonicFloor, harmonicFloor + kHarmonicFloor, 0.0f);
            setPair(row, 0, row[0] + 1e-8f);
            spreadImages(row[0], 0, kHarmonicFloor);
            float e = row[0] * hc;
            float carried = mix.al * row[0];
            for (int32_t k = 1; k <= ks; ++k) {
                const float v = row[2 * k];
                spreadImages(v, k, kHarmonicFloor);
                const float decay = std::pow(5e-5f, 0.5f / (4.0f * static_cast<float>(k)));
                const float kl = static_cast<float>(k) * lambda;
                const float taper = kl >= 1.0f ? std::max(0.0f, 2.0f - kl) : 1.0f;
                setPair(row, k,
                        std::max(0.5f * std::min(decay * taper * e, 1.5f * harmonicFloor[k]), v) + 1e-8f);
                e = (v + carried) * hc;
                carried = mix.al * v;
            }
            float tail = carried;
            for (int32_t j = 1; j <= 7 && ks + j <= top; ++j) {
                tail *= 0.5f * mix.al;
                setPair(row, ks + j, std::max(row[2 * (ks + j)], tail) + 1e-8f);
            }
        }
        if (size > 3) octaveSpread(row, top, ramp);
        if (q.shortOrder == 8) applyBandFloorNarrow(size / 32, top, 2, row, 0.1f, mix.bT);
    }
}

void ClipStage::mediumFrameRows(const AnalysisMix& mix)
{
    const StageParameters& q = params();
    constexpr int32_t kSize = 1024;
    constexpr int32_t kTop = 512;
    const int32_t n = fftSize();
    const float fs = sampleRate();
    const float hc = q.maskingGain;
    const float he = q.maskingCornerHz;
    const float g = q.maskingHeadroom;
    const int32_t z = n != kSize ? 1 : 0;
    const float cs = he <= 400.0f ? 40.0f * (1.0f - 0.0025f * he) : 0.0f;
    const int32_t km = z + binWithin(std::min(cs, he) + he, kSize, fs, kTop);
    const int32_t lambdaDen = z + binWithin(he, kSize, fs, kMaxLambdaBins);
    const float lambda = lambdaDen > 0 ? 1.0f / static_cast<float>(lambdaDen) : 0.0f;
    const int32_t cutTop = q.cutoffEnable ? binWithin(static_cast<float>(q.cutoffHz), kSize, fs, kTop) : kTop;
    alignas(64) float out[kFrameSpectrumFloats];
    float coefficient[kFrameRowCoefficients];
    frameRowCoefficients(coefficient, kTop, kSize, mix.al);
    alignas(16) float ramp[kOctaveRampFloats];
    if (q.octaveSpreadEnable) octaveRamp(kSize, kTop, ramp);
    for (int32_t s = 0, f = 0; s <= n - kSize && f < mediumRowsReady(); s += kMediumHop, ++f) {
        float* row = ceilingMedium() + f * kMediumRowFloats;
        copyWithEdgeFades1024(frameBuffer, blockReference + s, 512, s > 0, s < n - kSize, mediumWindow());
        forwardOrder(10, frameBuffer, out);
        frameMagnitudes(out, kTop, fs, q.bandWidthHz, q.bandSelectRatio, mix.ap, weightsMedium,
                        curveGainMedium, bandLevelSelect, frameMagnitude);
        spreadFrameRowWith(row, frameMagnitude, kTop, cutTop, coefficient);
        if (hc > 0.0f) {
            std::fill(harmonicFloor, harmonicFloor + kHarmonicFloor, 0.0f);
            setPair(row, 0, row[0] + 1e-8f);
            spreadImages(row[0], 0, kHarmonicFloor);
            float carried = mix.al * row[0];
            int32_t kc = 0;
            if (km >= 1) {
                kc = std::min(km, kTop);
                float e = std::min((1.0f + g) * row[0] * hc, std::max(row[0] * hc, 0.0f));
                for (int32_t k = 1; k <= kc; ++k) {
                    const float v = row[2 * k];
                    spreadImages(v, k, kHarmonicFloor);
                    const float decay = std::pow(5e-5f, 0.5f / (4.0f * static_cast<float>(k)));
                    const float kl = static_cast<float>(k) * lambda;
                    const float taper = kl >= 1.0f ? std::max(0.0f, 2.0f - kl) : 1.0f;
                    const float held = taper * decay * e;
                    setPair(row, k, std::max(0.5f * std::min(held, 1.5f * harmonicFloor[k]), v) + 1e-8f);
                    const float feed = (carried + v) * hc;
                    e = std::min((1.0f + g) * feed, std::max(held, feed));
                    carried = mix.al * v;
                }
            }
            float tail = carried;
            for (int32_t j = 1; j <= 7 && kc + j <= kTop; ++j) {
                tail *= 0.5f * mix.al;
                setPair(row, kc + j, std::max(row[2 * (kc + j)], tail) + 1e-8f);
            }
        }
        octaveSpread(row, kTop, ramp);
        applyBandFloor(16, kTop, row, mix.bT);
    }
}

}  // namespace velorin
