#include "modules/fftdynamics/StereoBoostCore.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include <emmintrin.h>
#include <immintrin.h>

#include "core/FftSpecs.h"
#include "core/ZeroedAlloc.h"
#include "dsp/BlockFraming.h"
#include "dsp/SseMath.h"
#include "platform/FftKit.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

// The band edges E1..E8 (bins 3, 10, 12, 40, 48, 160, 192, 640 of a
// 2,048-point transform at 44,100 Hz).
constexpr double kEdgeHz[9] = {0.0,        64.599609375, 215.33203125, 258.3984375, 861.328125,
                               1033.59375, 3445.3125,    4134.375,     13781.25};

}  // namespace

void StereoBoostParams::setDefaults()
{
    for (int32_t k = 0; k < 6; ++k) {
        bandLimit[k] = 8192.0f;  // 49152 shared by the six bands
        recoverySpeed[k] = 5e-5f;
        reductionSpeed[k] = 0.03f;
        layoutTrigger[k] = 0.0f;
        bandGain[k] = 1.0f;
    }
    bandGainMode = limitsFollowGains = lowpassEnabled = 0;
    lowpassFrequency = 24000.0f;
    bandProcessing = 1;
    stereoStrength = 1.0f;
    stereoMaxIncrease = 3.0f;
    stereoMultiply = 1.0f;
    stereoNotBelowOriginal = 1;
    flatResponse = 0;
}

StereoBoostCore::StereoBoostCore(const StereoBoostParams* boostParams) : params(boostParams)
{
    setSampleRate(0.0f);
    setFftOrder(11);
    for (int32_t k = 0; k <= kBands; ++k) running.gainMid[k] = running.gainSide[k] = 1.0f;
    resetLoopState();
}

AlignedPtr<StereoBoostCore> StereoBoostCore::create(const StereoBoostParams* boostParams)
{
    return makeAlignedZeroed<StereoBoostCore>(boostParams);
}

void StereoBoostCore::reset()
{
    std::memset(current, 0, sizeof current);
    std::memset(overlapped, 0, sizeof overlapped);
    resetLoopState();
}

void StereoBoostCore::resetLoopState()
{
    DspModule::reset();
    stereoMeter.reset();
    for (int32_t k = 0; k <= kBands; ++k) {
        running.gainMid[k] = std::min(running.gainMid[k], 1.0f);
        running.gainSide[k] = std::min(running.gainSide[k], 1.0f);
        committed.gainMid[k] = running.gainMid[k];
        committed.gainSide[k] = running.gainSide[k];
        committed.peak[k] = 0.0f;
        running.rampMid[k] = running.rampSide[k] = committed.rampMid[k] = committed.rampSide[k] = 1.0f;
        lastTrigger[k] = -1.0f;
    }
}

void StereoBoostCore::rebuildLayout(const StereoBoostParams& p)
{
    const int32_t h = halfSize();
    if (!(sampleRate() > 0.0f)) {
        for (int32_t k = 1; k <= kBands; ++k) shapes[k].edges = shapes[k].rounded = BandEdges{};
        return;
    }
    int32_t e[9] = {};
    for (int32_t j = 1; j <= 8; ++j)
        e[j] = static_cast<int32_t>(
            std::min(kEdgeHz[j] * fftSize() / sampleRate(), static_cast<double>(h + 1)));
    const BandEdges edges[kBands + 1] = {{},
                                         {0, 0, e[1], e[2]},
                                         {e[1], e[2], e[3], e[4]},
                                         {e[3], e[4], e[5], e[6]},
                                         {e[5], e[6], e[7], e[8]},
                                         {e[7], e[8], h + 1, h + 1}};
    for (int32_t k = 1; k <= kBands; ++k) {
        setBandEdges(shapes[k], edges[k]);
        buildBandCurves(shapes[k], bandGains[k], p.flatResponse != 0, h + 7);
    }
}

namespace {

std::atomic<bool> wideBoostLoopOn{true};

}  // namespace

bool useWideBoostLoop(bool on)
{
    wideBoostLoopOn.store(on, std::memory_order_relaxed);
    return wideBoostLoopRun();
}

bool wideBoostLoopRun()
{
    return wideBoostLoopOn.load(std::memory_order_relaxed) && wideRegistersAvailable();
}

void StereoBoostCore::process(const BlockContext& context) noexcept
{
    if (!context.work || !context.info) return;
    float* audio = context.block;
    attachWorkMemory(*context.work);
    const BlockFraming f = blockFramingOf(*context.info, kSplitMaxOrder, true);
    if (f.length <= 0 || !fftWorkBuffer() || !audio || !params) return;
    setSampleRate(f.sampleRate);
    if (f.fftOrder != fftOrder()) {
        setFftOrder(f.fftOrder);
        lastRate = -1.0f;
    }
    const StereoBoostParams& p = *params;

    // Layout keys.
    bool rebuild = sampleRate() != lastRate || p.flatResponse != lastFlat;
    for (int32_t k = 1; k <= kBands; ++k) {
        const float g = p.bandGainMode ? p.bandGain[k] : 1.0f;
        if (bandGains[k] != g) {
            bandGains[k] = g;
            rebuild = true;
        }
        if (p.layoutTrigger[k] != lastTrigger[k]) rebuild = true;
        lastTrigger[k] = p.layoutTrigger[k];
    }
    if (rebuild) {
        lastRate = sampleRate();
        lastFlat = p.flatResponse;
        rebuildLayout(p);
    }
    for (int32_t k = 1; k <= kBands; ++k)
        limits[k] = p.bandGainMode && p.limitsFollowGains ? p.bandLimit[k] * p.bandGain[k] : p.bandLimit[k];

    const int32_t n = fftSize();
    const FkFftSpec32* spec = fftSpec(fftOrder());
    fkFftFwdRToCCS32(audio, frameA, spec, fftWorkBuffer());
    fkFftFwdRToCCS32(audio + kStride, frameB, spec, fftWorkBuffer());
    if (p.lowpassEnabled)
        spectralLowPass(frameA, frameB, n, sampleRate(), p.lowpassFrequency, halfSize(), halfSize() - 1);
    for (int32_t k = 1; k <= kBands; ++k) {
        splitBand(shapes[k], halfSize() + 1, frameA, frameB, workA, workB, fftOrder(), fftWorkBuffer(),
                  current[k]);
        overlapAddBand(overlapped[k], current[k], f.weights.input, n, f.overlap, f.heavy);
    }

    LoopState& st = running;
    for (int32_t k = 1; k <= kBands; ++k) {
        st.gainMid[k] = restoredValue(committed.gainMid[k], 1.0f);
        st.gainSide[k] = restoredValue(committed.gainSide[k], 1.0f);
        st.rampMid[k] = restoredValue(committed.rampMid[k], 1.0f);
        st.rampSide[k] = restoredValue(committed.rampSide[k], 1.0f);
        st.peak[k] = committed.peak[k];
    }
    float* left = audio;
    float* right = audio + kStride;
    if (!p.bandProcessing) {
        for (int32_t i = 0; i < n; ++i) {
            float outL = current[1][2 * i], outR = current[1][2 * i + 1];
            for (int32_t k = 2; k <= kBands; ++k) {
                outL += current[k][2 * i];
                outR += current[k][2 * i + 1];
            }
            left[i] = outL;
            right[i] = outR;
        }
        hasRun = 1;
        return;
    }

    alignas(16) float sums[3][4];
    if (wideBoostLoopRun()) {
        gainLoopWide(f, left, right, sums);
    } else {
        gainLoop(f, left, right, sums);
    }
    const float levelSum = (sums[0][0] + sums[0][1]) + (sums[0][2] + sums[0][3]);
    const float sideSum = (sums[1][0] + sums[1][1]) + (sums[1][2] + sums[1][3]);
    const float boostedSum = (sums[2][0] + sums[2][1]) + (sums[2][2] + sums[2][3]);
    const int32_t counted = 4 * n;
    stereoMeter.add(levelSum, sideSum, counted, boostedSum);
    hasRun = 1;
}

namespace {

// The mid and side gain trackers of bands 2..5 (a band a lane), each lane
// with its band's speeds and limit. The 128-bit form runs the two trackers
// one after the other.
struct NarrowTrackers {
    __m128 gainMid, gainSide, rampMid, rampSide;
    __m128 a, d, limit, strength;

    NarrowTrackers(const float* gainMids, const float* gainSides, const float* rampMids,
                   const float* rampSides, const StereoBoostParams& p, const float* limits)
        : gainMid(_mm_loadu_ps(gainMids + 2))
        , gainSide(_mm_loadu_ps(gainSides + 2))
        , rampMid(_mm_loadu_ps(rampMids + 2))
        , rampSide(_mm_loadu_ps(rampSides + 2))
        , a(_mm_loadu_ps(p.recoverySpeed + 2))
        , d(_mm_loadu_ps(p.reductionSpeed + 2))
        , limit(_mm_loadu_ps(limits + 2))
        , strength(_mm_set1_ps(std::max(p.stereoStrength, 0.001f)))
    {}

    void step(__m128 level, __m128 detectedSide, __m128 r)
    {
        const __m128 one = _mm_set1_ps(1.0f), four = _mm_set1_ps(4.0f);
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        auto track = [&](__m128& g, __m128& ramp, __m128 e) {
            const __m128 above = _mm_cmpgt_ps(e, limit);
            const __m128 reduced = _mm_mul_ps(
                g, _mm_add_ps(_mm_sub_ps(one, d), _mm_mul_ps(_mm_mul_ps(d, limit), _mm_rcp_ps(e))));
            g = _mm_or_ps(_mm_and_ps(above, reduced), _mm_andnot_ps(above, g));
            ramp = _mm_min_ps(_mm_add_ps(_mm_andnot_ps(above, ramp), _mm_mul_ps(four, a)), one);
            const __m128 ra = _mm_mul_ps(ramp, a);
            g = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, ra), g), ra);
        };
        track(gainMid, rampMid,
              _mm_mul_ps(_mm_add_ps(_mm_and_ps(_mm_mul_ps(_mm_mul_ps(level, strength), r), absMask), limit),
                         gainMid));
        track(gainSide, rampSide,
              _mm_mul_ps(
                  _mm_add_ps(_mm_and_ps(_mm_mul_ps(_mm_mul_ps(detectedSide, strength), r), absMask), limit),
                  gainSide));
    }
    __m128 mid() const { return gainMid; }
    __m128 side() const { return gainSide; }
    __m128 midRamp() const { return rampMid; }
    __m128 sideRamp() const { return rampSide; }
};

__attribute__((target("avx"))) inline __m256 halves(__m128 low, __m128 high)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

// The two trackers in the halves of a 256-bit register (mid low, side
// high), each lane the 128-bit form's operations in its order.
struct WideTrackers {
    __m256 gain, ramp;
    __m256 a, limit, strength, reduceKeep, reduceLimit, rampStep;

    __attribute__((target("avx")))
    WideTrackers(const float* gainMids, const float* gainSides, const float* rampMids, const float* rampSides,
                 const StereoBoostParams& p, const float* limits)
    {
        gain = halves(_mm_loadu_ps(gainMids + 2), _mm_loadu_ps(gainSides + 2));
        ramp = halves(_mm_loadu_ps(rampMids + 2), _mm_loadu_ps(rampSides + 2));
        const __m128 a4 = _mm_loadu_ps(p.recoverySpeed + 2);
        const __m128 d4 = _mm_loadu_ps(p.reductionSpeed + 2);
        const __m128 limit4 = _mm_loadu_ps(limits + 2);
        a = halves(a4, a4);
        const __m256 d = halves(d4, d4);
        limit = halves(limit4, limit4);
        strength = _mm256_set1_ps(std::max(p.stereoStrength, 0.001f));
        reduceKeep = _mm256_sub_ps(_mm256_set1_ps(1.0f), d);
        reduceLimit = _mm256_mul_ps(d, limit);
        rampStep = _mm256_mul_ps(_mm256_set1_ps(4.0f), a);
    }

    __attribute__((target("avx"))) void step(__m128 level, __m128 detectedSide, __m128 r4)
    {
        const __m256 one = _mm256_set1_ps(1.0f);
        const __m256 absMask8 = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
        const __m256 r = _mm256_insertf128_ps(_mm256_castps128_ps256(r4), r4, 1);
        const __m256 detected = _mm256_insertf128_ps(_mm256_castps128_ps256(level), detectedSide, 1);
        const __m256 e = _mm256_mul_ps(
            _mm256_add_ps(_mm256_and_ps(_mm256_mul_ps(_mm256_mul_ps(detected, strength), r), absMask8),
                          limit),
            gain);
        const __m256 above = _mm256_cmp_ps(e, limit, _CMP_GT_OS);
        const __m256 reduced = _mm256_mul_ps(
            gain, _mm256_add_ps(reduceKeep, _mm256_mul_ps(reduceLimit, _mm256_rcp_ps(e))));
        gain = _mm256_or_ps(_mm256_and_ps(above, reduced), _mm256_andnot_ps(above, gain));
        ramp = _mm256_min_ps(_mm256_add_ps(_mm256_andnot_ps(above, ramp), rampStep), one);
        const __m256 ra = _mm256_mul_ps(ramp, a);
        gain = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, ra), gain), ra);
    }
    __attribute__((target("avx"))) __m128 mid() const { return _mm256_castps256_ps128(gain); }
    __attribute__((target("avx"))) __m128 side() const { return _mm256_extractf128_ps(gain, 1); }
    __attribute__((target("avx"))) __m128 midRamp() const { return _mm256_castps256_ps128(ramp); }
    __attribute__((target("avx"))) __m128 sideRamp() const { return _mm256_extractf128_ps(ramp, 1); }
};

}  // namespace

// The gain loop over bands 2..5 side by side in the four lanes of a vector,
// with the trackers of one of the two forms; the callers inline it whole
// (flatten), so that each form is one function of its own target.
template <class Trackers>
void StereoBoostCore::boostLoop(const BlockFraming& f, float* left, float* right, float (*sums)[4])
{
    const StereoBoostParams& p = *params;
    LoopState& st = running;
    const int32_t n = fftSize();
    const int32_t c = f.overlap;
    const int32_t commitAt = std::min(n - c, n - 1);
    const float* detection = f.weights.detection;
    Trackers t(st.gainMid, st.gainSide, st.rampMid, st.rampSide, p, limits);
    __m128 peak = _mm_loadu_ps(st.peak + 2);
    const __m128 keep = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_loadu_ps(p.recoverySpeed + 2));
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 floor = _mm_set1_ps(1e-7f), full = _mm_set1_ps(32768.0f);
    const __m128 multiply = _mm_set1_ps(p.stereoMultiply);
    const __m128 maxIncrease = _mm_set1_ps(p.stereoMaxIncrease);
    const bool capped = p.stereoMaxIncrease >= 0.0f;
    const bool notBelow = p.stereoNotBelowOriginal != 0;
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 levelSums = _mm_setzero_ps(), sideSums = _mm_setzero_ps(), boostedSums = _mm_setzero_ps();
    for (int32_t i = 0; i < n; ++i) {
        alignas(16) float ul[4], ur[4], xl[4], xr[4];
        for (int32_t k = 0; k < 4; ++k) {
            ul[k] = current[k + 2][2 * i];
            ur[k] = current[k + 2][2 * i + 1];
        }
        const __m128 uL = _mm_load_ps(ul), uR = _mm_load_ps(ur);
        __m128 xL, xR;
        if (i < c) {
            for (int32_t k = 0; k < 4; ++k) {
                xl[k] = overlapped[k + 2][2 * i];
                xr[k] = overlapped[k + 2][2 * i + 1];
            }
            xL = _mm_load_ps(xl);
            xR = _mm_load_ps(xr);
        } else {
            const __m128 w = _mm_set1_ps(detection[i]);
            xL = _mm_mul_ps(uL, w);
            xR = _mm_mul_ps(uR, w);
        }
        const __m128 m = _mm_mul_ps(_mm_add_ps(uL, uR), half);
        const __m128 sd = _mm_mul_ps(_mm_sub_ps(uL, uR), half);
        const __m128 level = _mm_mul_ps(_mm_add_ps(_mm_and_ps(xL, absMask), _mm_and_ps(xR, absMask)), half);
        const __m128 detectedSide = _mm_mul_ps(_mm_sub_ps(xL, xR), half);
        levelSums = _mm_add_ps(levelSums, level);
        sideSums = _mm_add_ps(sideSums, _mm_and_ps(sd, absMask));
        peak = _mm_max_ps(level, _mm_max_ps(floor, _mm_mul_ps(keep, peak)));
        const __m128 r = _mm_mul_ps(full, _mm_rcp_ps(peak));
        t.step(level, detectedSide, r);
        const __m128 gainMid = t.mid(), gainSide = t.side();
        __m128 q = _mm_mul_ps(gainSide, _mm_rcp_ps(gainMid));
        if (capped) q = _mm_min_ps(maxIncrease, q);
        __m128 boosted = _mm_mul_ps(_mm_mul_ps(multiply, sd), q);
        const __m128 sdAbs = _mm_and_ps(sd, absMask);
        if (notBelow) {
            const __m128 below = _mm_cmplt_ps(_mm_and_ps(boosted, absMask), sdAbs);
            boosted = _mm_or_ps(_mm_and_ps(below, sd), _mm_andnot_ps(below, boosted));
            boostedSums = _mm_add_ps(boostedSums, _mm_max_ps(sdAbs, _mm_and_ps(boosted, absMask)));
        } else {
            boostedSums = _mm_add_ps(boostedSums, _mm_and_ps(boosted, absMask));
        }
        alignas(16) float outL[4], outR[4];
        _mm_store_ps(outL, _mm_add_ps(m, boosted));
        _mm_store_ps(outR, _mm_sub_ps(m, boosted));
        left[i] = current[1][2 * i] + outL[0] + outL[1] + outL[2] + outL[3];
        right[i] = current[1][2 * i + 1] + outR[0] + outR[1] + outR[2] + outR[3];
        if (i == commitAt) {
            _mm_storeu_ps(committed.peak + 2, peak);
            _mm_storeu_ps(committed.gainMid + 2, gainMid);
            _mm_storeu_ps(committed.gainSide + 2, gainSide);
            _mm_storeu_ps(committed.rampMid + 2, t.midRamp());
            _mm_storeu_ps(committed.rampSide + 2, t.sideRamp());
        }
    }
    _mm_storeu_ps(st.peak + 2, peak);
    _mm_storeu_ps(st.gainMid + 2, t.mid());
    _mm_storeu_ps(st.gainSide + 2, t.side());
    _mm_storeu_ps(st.rampMid + 2, t.midRamp());
    _mm_storeu_ps(st.rampSide + 2, t.sideRamp());
    _mm_store_ps(sums[0], levelSums);
    _mm_store_ps(sums[1], sideSums);
    _mm_store_ps(sums[2], boostedSums);
}

__attribute__((flatten)) void StereoBoostCore::gainLoop(const BlockFraming& f, float* left, float* right,
                                                        float (*sums)[4])
{
    boostLoop<NarrowTrackers>(f, left, right, sums);
}

__attribute__((target("avx"), flatten)) void StereoBoostCore::gainLoopWide(const BlockFraming& f, float* left,
                                                                           float* right, float (*sums)[4])
{
    boostLoop<WideTrackers>(f, left, right, sums);
}

}  // namespace velorin
