#include "modules/fftdynamics/NoiseGate.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include <emmintrin.h>
#include <immintrin.h>

#include "core/FftSpecs.h"
#include "core/ZeroedAlloc.h"
#include "dsp/BlockFraming.h"
#include "dsp/LayoutHelpers.h"
#include "dsp/SseMath.h"
#include "platform/FftKit.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

// Band b has its flat part from 0.9 to 1.1 times its centre 344.53125 x
// 2^(b-1) Hz; the transition to band b + 1 runs from 1.1 x its centre to
// 0.9 x the next.
constexpr double kEdgeHz[13] = {0.0,       378.98437500000006, 620.15625, 757.9687500000001,
                                1240.3125, 1515.9375000000002, 2480.625,  3031.8750000000005,
                                4961.25,   6063.750000000001,  9922.5,    12127.500000000002,
                                19845.0};

constexpr float kLimitOff = 20.0f;  // a clip position of 20 or more switches the limit off

std::atomic<bool> wideGateOn{true};

// Two float pairs, at a and b, as the low and high halves of a register.
inline __m128 loadPairs(const float* a, const float* b)
{
    return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(a)),
                        reinterpret_cast<const __m64*>(b));
}

}  // namespace

bool useWideGateLoop(bool on)
{
    wideGateOn.store(on, std::memory_order_relaxed);
    return wideGateLoopRuns();
}

bool wideGateLoopRuns()
{
    return wideGateOn.load(std::memory_order_relaxed) && wideRegistersAvailable();
}

NoiseGate::NoiseGate(const NoiseGateSettings* gateSettings) : settings(gateSettings)
{
    setFftOrder(11);
    setSampleRate(0.0f);
    lastRate = -1.0f;
    lastFlat = 0;
    for (float& v : lastScale) v = -1.0f;
    for (auto& band : gain) band[0] = band[1] = 10000.0f;
    resetGateState();
    done = 0;
}

AlignedPtr<NoiseGate> NoiseGate::create(const NoiseGateSettings* gateSettings)
{
    return makeAlignedZeroed<NoiseGate>(gateSettings);
}

void NoiseGate::reset()
{
    std::memset(current, 0, sizeof current);
    std::memset(overlapped, 0, sizeof overlapped);
    std::memset(histogram, 0, sizeof histogram);
    resetGateState();
}

void NoiseGate::resetGateState()
{
    DspModule::reset();
    for (int32_t b = 0; b <= kBands; ++b) {
        for (int32_t ch = 0; ch < 2; ++ch) {
            gain[b][ch] = std::min(gain[b][ch], 1.0f);
            committedGain[b][ch] = gain[b][ch];
            ramp[b][ch] = committedRamp[b][ch] = 1.0f;
            clipMax[b][ch] = clipMaxShown[b][ch] = 0.0f;
            clipShownReset[b][ch] = 1;
        }
        lastFrequency[b] = -1.0f;
    }
    framesRecorded = 0;
}

void NoiseGate::rebuildTables(const NoiseGateSettings& s, const float* scales)
{
    const int32_t h = halfSize();
    if (!(sampleRate() > 0.0f)) {
        for (int32_t b = 1; b <= kBands; ++b) shapes[b].edges = shapes[b].rounded = BandEdges{};
        return;
    }
    auto bin = [&](int32_t k) {
        const double v = kEdgeHz[k] * (1.0 / static_cast<double>(sampleRate())) * fftSize();
        return static_cast<int32_t>(std::min(v, static_cast<double>(h)));
    };
    for (int32_t b = 1; b <= kBands; ++b) {
        BandEdges e;
        e.riseStart = b == 1 ? 0 : bin(2 * b - 3);
        e.riseEnd = b == 1 ? 0 : bin(2 * b - 2);
        e.fallStart = b == kBands ? h : bin(2 * b - 1);
        e.fallEnd = b == kBands ? h : bin(2 * b);
        BandShape& shape = shapes[b];
        setBandEdges(shape, e);
        if (b == kBands) {
            const int32_t width = e.riseEnd - e.riseStart;
            shape.stepRise = width == 0 ? 1.0f : 1.0f / static_cast<float>(width);
            shape.stepFall = -1.0f;
        }
        buildBandCurves(shape, scales[b], s.flatResponse != 0, h + 7);
    }
}

void NoiseGate::process(const BlockContext& context) noexcept
{
    if (!context.work || !context.info) return;
    float* frame = context.block;
    const bool subtract = !difference_;
    attachWorkMemory(*context.work);
    const BlockFraming f = blockFramingOf(*context.info, kSplitMaxOrder, true);
    if (f.length <= 0 || !fftWorkBuffer() || !frame || !settings) return;
    setSampleRate(f.sampleRate);
    if (f.fftOrder != fftOrder()) {
        setFftOrder(f.fftOrder);
        lastRate = -1.0f;
    }
    NoiseGateSettings s;
    readSettingsBlock(*settings, s, kNoiseGateFields);

    // Table keys: band scales and band frequencies, rate, flat response.
    float scales[kBands + 1] = {};
    bool rebuild = sampleRate() != lastRate || s.flatResponse != lastFlat;
    for (int32_t b = 1; b <= kBands; ++b) {
        scales[b] = s.customBandScales ? s.bandScale[b] : 1.0f;
        if (scales[b] != lastScale[b] || s.bandFrequency[b - 1] != lastFrequency[b]) rebuild = true;
        lastScale[b] = scales[b];
        lastFrequency[b] = s.bandFrequency[b - 1];
    }
    if (rebuild) {
        lastRate = sampleRate();
        lastFlat = s.flatResponse;
        rebuildTables(s, scales);
    }
    for (int32_t b = 1; b <= kBands; ++b)
        thresholds[b] = s.bandThreshold[b] *
                        (s.customBandScales && s.scaleThresholds ? s.bandScale[b] : 1.0f);

    const FkFftSpec32* spec = fftSpec(fftOrder());
    fkFftFwdRToCCS32(frame, frameA, spec, fftWorkBuffer());
    fkFftFwdRToCCS32(frame + kStride, frameB, spec, fftWorkBuffer());
    int32_t lowpassEnd = halfSize();
    if (s.lowpassEnabled)
        lowpassEnd = spectralLowPass(frameA, frameB, fftSize(), sampleRate(), s.lowpassFrequency,
                                     halfSize() - 1, halfSize() - 2);

    for (int32_t b = 1; b <= kBands; ++b) {
        clipCount[b] = 0;
        splitBand(shapes[b], halfSize(), frameA, frameB, workA, workB, fftOrder(), fftWorkBuffer(),
                  current[b]);
        overlapAddBand(overlapped[b], current[b], f.weights.input, fftSize(), f.overlap, f.heavy);
    }

    gateLoop(s, f);
    reassemble(s, lowpassEnd);
    const int32_t n = fftSize();
    for (int32_t ch = 0; ch < 2; ++ch) {
        float* x = frame + ch * kStride;
        const float* r = removed[ch];
        if (subtract) {
            for (int32_t i = 0; i < n; ++i) x[i] -= r[i];
        } else {
            std::memcpy(x, r, sizeof(float) * static_cast<size_t>(n));
        }
    }
    done = 1;
}

__attribute__((target("avx"))) void NoiseGate::gateFourBands(const NoiseGateSettings& s,
                                                             const BlockFraming& f, int32_t firstBand)
{
    // The two-band form's steps, lane by lane, for four bands: lanes 2j and
    // 2j + 1 hold band firstBand + j, left and right. A band past kBands
    // repeats the last band in its lanes and is not stored.
    const int32_t n = fftSize();
    const int32_t c = f.overlap;
    const int32_t commitAt = std::min(n - c, n - 1);
    const float* out = f.weights.output;
    const float* in = f.weights.input;
    const __m256 offset = _mm256_set1_ps(s.thresholdOffset);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 signMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    int32_t bands[4];
    const int32_t used = std::min(4, kBands - firstBand + 1);
    for (int32_t j = 0; j < 4; ++j) bands[j] = std::min(firstBand + j, kBands);
    // The lanes' values, value(band, channel), for a 256-bit load (the
    // lambda holds no 256-bit operation: it does not take the function's
    // target).
    float lane[8];
    auto lanes = [&](auto value) {
        for (int32_t k = 0; k < 8; ++k) lane[k] = value(bands[k / 2], k % 2);
        return static_cast<const float*>(lane);
    };
    for (int32_t j = 0; j < used; ++j) {
        const int32_t b = bands[j];
        for (int32_t ch = 0; ch < 2; ++ch) {
            if (clipShownReset[b][ch]) {
                clipMaxShown[b][ch] = 0.0f;
                clipShownReset[b][ch] = 0;
            }
        }
    }
    __m256 g = _mm256_loadu_ps(
        lanes([&](int32_t b, int32_t ch) { return restoredValue(committedGain[b][ch], 1.0f); }));
    __m256 r = _mm256_loadu_ps(
        lanes([&](int32_t b, int32_t ch) { return restoredValue(committedRamp[b][ch], 1.0f); }));
    const __m256 t = _mm256_loadu_ps(lanes([&](int32_t b, int32_t) { return thresholds[b]; }));
    const __m256 a = _mm256_loadu_ps(lanes([&](int32_t b, int32_t) { return s.attackStrength[b]; }));
    const __m256 keep = _mm256_sub_ps(one, a);
    const __m256 speed = _mm256_loadu_ps(lanes([&](int32_t b, int32_t) { return s.releaseSpeed[b]; }));
    const __m256 speed4 = _mm256_mul_ps(_mm256_set1_ps(4.0f), speed);
    const __m256 clipPosition = _mm256_loadu_ps(lanes([&](int32_t b, int32_t) { return s.clipPosition[b]; }));
    const __m256 limits = _mm256_loadu_ps(lanes([&](int32_t b, int32_t) {
        return std::bit_cast<float>(s.bandLimiterEnabled && s.clipPosition[b] < kLimitOff ? 0xffffffffu : 0u);
    }));
    const bool limitAny = _mm256_movemask_ps(limits) != 0;
    __m256 peak = _mm256_loadu_ps(lanes([&](int32_t b, int32_t ch) { return clipMax[b][ch]; }));
    __m256 shown = _mm256_loadu_ps(lanes([&](int32_t b, int32_t ch) { return clipMaxShown[b][ch]; }));
    // Each lane's clip count: its all-ones masks (-1) subtracted.
    __m128i clipsLow = _mm_setzero_si128();
    __m128i clipsHigh = _mm_setzero_si128();
    const float* cur[4];
    const float* ov[4];
    float* est[4];
    for (int32_t j = 0; j < 4; ++j) {
        cur[j] = current[bands[j]];
        ov[j] = overlapped[bands[j]];
        est[j] = estimate[bands[j]];
    }
    for (int32_t i = 0; i < n; ++i) {
        const bool head = i < c;
        const __m256 w = head ? t : _mm256_mul_ps(_mm256_set1_ps(out[i]), t);
        const float* const* detected = head ? ov : cur;
        const __m256 d = _mm256_insertf128_ps(
            _mm256_castps128_ps256(loadPairs(detected[0] + 2 * i, detected[1] + 2 * i)),
            loadPairs(detected[2] + 2 * i, detected[3] + 2 * i), 1);
        const __m256 v = _mm256_mul_ps(_mm256_add_ps(_mm256_and_ps(d, signMask), _mm256_mul_ps(offset, w)),
                                       g);
        const __m256 above = _mm256_cmp_ps(v, w, _CMP_GT_OS);
        const __m256 reduced = _mm256_mul_ps(
            g, _mm256_add_ps(keep, _mm256_mul_ps(_mm256_mul_ps(a, w), _mm256_rcp_ps(v))));
        g = _mm256_or_ps(_mm256_and_ps(above, reduced), _mm256_andnot_ps(above, g));
        r = _mm256_andnot_ps(above, r);
        r = _mm256_min_ps(_mm256_add_ps(r, speed4), one);
        const __m256 rho = _mm256_mul_ps(r, speed);
        g = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, rho), g), rho);
        const __m256 u = _mm256_insertf128_ps(
            _mm256_castps128_ps256(loadPairs(cur[0] + 2 * i, cur[1] + 2 * i)),
            loadPairs(cur[2] + 2 * i, cur[3] + 2 * i), 1);
        __m256 x = _mm256_mul_ps(u, g);
        if (limitAny) {
            const __m256 lambda = _mm256_mul_ps(
                _mm256_mul_ps(_mm256_set1_ps(0.8f * out[i] + 0.2f), clipPosition), t);
            const __m256 over = _mm256_and_ps(limits,
                                              _mm256_cmp_ps(_mm256_and_ps(x, signMask), lambda, _CMP_GT_OS));
            if (_mm256_movemask_ps(over)) {
                const __m256 positive = _mm256_cmp_ps(x, zero, _CMP_GT_OS);
                const __m256 limited = _mm256_or_ps(_mm256_and_ps(positive, lambda),
                                                    _mm256_andnot_ps(positive, _mm256_sub_ps(zero, lambda)));
                const __m256 phi = _mm256_mul_ps(
                    _mm256_set1_ps(in[i] * out[i]),
                    _mm256_sub_ps(one, _mm256_mul_ps(limited, _mm256_rcp_ps(x))));
                peak = _mm256_or_ps(_mm256_and_ps(over, _mm256_max_ps(phi, peak)),
                                    _mm256_andnot_ps(over, peak));
                shown = _mm256_or_ps(_mm256_and_ps(over, _mm256_max_ps(phi, shown)),
                                     _mm256_andnot_ps(over, shown));
                clipsLow = _mm_sub_epi32(clipsLow, _mm_castps_si128(_mm256_castps256_ps128(over)));
                clipsHigh = _mm_sub_epi32(clipsHigh, _mm_castps_si128(_mm256_extractf128_ps(over, 1)));
                x = _mm256_or_ps(_mm256_and_ps(over, limited), _mm256_andnot_ps(over, x));
            }
        }
        const __m128 xLow = _mm256_castps256_ps128(x);
        const __m128 xHigh = _mm256_extractf128_ps(x, 1);
        _mm_storel_pi(reinterpret_cast<__m64*>(est[0] + 2 * i), xLow);
        if (used > 1) _mm_storeh_pi(reinterpret_cast<__m64*>(est[1] + 2 * i), xLow);
        if (used > 2) _mm_storel_pi(reinterpret_cast<__m64*>(est[2] + 2 * i), xHigh);
        if (used > 3) _mm_storeh_pi(reinterpret_cast<__m64*>(est[3] + 2 * i), xHigh);
        if (i == commitAt) {
            float gains[8], ramps[8];
            _mm256_storeu_ps(gains, g);
            _mm256_storeu_ps(ramps, r);
            commitBandGains(bands, 2 * used, gains, ramps);
        }
    }
    float gains[8], ramps[8], peaks[8], shownPeaks[8];
    int32_t counts[8];
    _mm256_storeu_ps(gains, g);
    _mm256_storeu_ps(ramps, r);
    _mm256_storeu_ps(peaks, peak);
    _mm256_storeu_ps(shownPeaks, shown);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(counts), clipsLow);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(counts + 4), clipsHigh);
    keepBandState(bands, 2 * used, gains, ramps, peaks, shownPeaks, counts);
}

void NoiseGate::commitBandGains(const int32_t* bands, int32_t lanes, const float* gains, const float* ramps)
{
    for (int32_t k = 0; k < lanes; ++k) {
        const int32_t b = bands[k / 2], ch = k % 2;
        committedGain[b][ch] = gains[k];
        committedRamp[b][ch] = ramps[k];
        const float scaled = std::clamp(gains[k] * kHistogramBuckets, 0.0f, 127.0f);
        ++histogram[2 * (b - 1) + ch][static_cast<int32_t>(scaled)];
    }
}

void NoiseGate::keepBandState(const int32_t* bands, int32_t lanes, const float* gains, const float* ramps,
                              const float* peaks, const float* shownPeaks, const int32_t* counts)
{
    for (int32_t k = 0; k < lanes; ++k) {
        const int32_t b = bands[k / 2], ch = k % 2;
        gain[b][ch] = gains[k];
        publishField(displayGain[b][ch], gains[k]);  // the meter hop reads it
        ramp[b][ch] = ramps[k];
        clipMax[b][ch] = peaks[k];
        clipMaxShown[b][ch] = shownPeaks[k];
    }
    for (int32_t j = 0; j < lanes / 2; ++j) clipCount[bands[j]] = counts[2 * j] + counts[2 * j + 1];
}

void NoiseGate::gateLoop(const NoiseGateSettings& s, const BlockFraming& f)
{
    if (wideGateLoopRuns()) {
        for (int32_t first = 1; first <= kBands; first += 4) gateFourBands(s, f, first);
        const int32_t size = fftSize();
        if (std::min(size - f.overlap, size - 1) < size) ++framesRecorded;
        return;
    }
    // The bands do not depend on each other: two bands at a time run over
    // the whole block, their two channels each in the four lanes of a
    // vector (band A left, right, band B left, right). Every lane computes
    // what the per-sample steps give for its band and channel.
    const int32_t n = fftSize();
    const int32_t c = f.overlap;
    const int32_t commitAt = std::min(n - c, n - 1);
    const float* out = f.weights.output;
    const float* in = f.weights.input;
    const __m128 offset = _mm_set1_ps(s.thresholdOffset);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 signMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (int32_t bandA = 1; bandA <= kBands; bandA += 2) {
        const int32_t bandB = std::min(bandA + 1, kBands);
        const bool pair = bandB != bandA;
        const int32_t bands[2] = {bandA, bandB};
        float lane[4];
        auto vector = [&](auto value) {
            for (int32_t k = 0; k < 4; ++k) lane[k] = value(bands[k / 2], k % 2);
            return _mm_loadu_ps(lane);
        };
        for (int32_t b : bands) {
            for (int32_t ch = 0; ch < 2; ++ch) {
                if (clipShownReset[b][ch]) {
                    clipMaxShown[b][ch] = 0.0f;
                    clipShownReset[b][ch] = 0;
                }
            }
        }
        __m128 g = vector([&](int32_t b, int32_t ch) { return restoredValue(committedGain[b][ch], 1.0f); });
        __m128 r = vector([&](int32_t b, int32_t ch) { return restoredValue(committedRamp[b][ch], 1.0f); });
        const __m128 t = vector([&](int32_t b, int32_t) { return thresholds[b]; });
        const __m128 a = vector([&](int32_t b, int32_t) { return s.attackStrength[b]; });
        const __m128 keep = _mm_sub_ps(one, a);
        const __m128 speed = vector([&](int32_t b, int32_t) { return s.releaseSpeed[b]; });
        const __m128 speed4 = _mm_mul_ps(_mm_set1_ps(4.0f), speed);
        const __m128 clipPosition = vector([&](int32_t b, int32_t) { return s.clipPosition[b]; });
        const __m128 limits = _mm_castsi128_ps(
            _mm_set_epi32(-(s.bandLimiterEnabled && s.clipPosition[bandB] < kLimitOff),
                          -(s.bandLimiterEnabled && s.clipPosition[bandB] < kLimitOff),
                          -(s.bandLimiterEnabled && s.clipPosition[bandA] < kLimitOff),
                          -(s.bandLimiterEnabled && s.clipPosition[bandA] < kLimitOff)));
        const bool limitAny = _mm_movemask_ps(limits) != 0;
        __m128 peak = vector([&](int32_t b, int32_t ch) { return clipMax[b][ch]; });
        __m128 shown = vector([&](int32_t b, int32_t ch) { return clipMaxShown[b][ch]; });
        __m128i clips = _mm_setzero_si128();
        const float* curA = current[bandA];
        const float* curB = current[bandB];
        const float* ovA = overlapped[bandA];
        const float* ovB = overlapped[bandB];
        float* estimateA = estimate[bandA];
        float* estimateB = estimate[bandB];
        for (int32_t i = 0; i < n; ++i) {
            const bool head = i < c;
            const __m128 w = head ? t : _mm_mul_ps(_mm_set1_ps(out[i]), t);
            const float* detectedA = head ? ovA : curA;
            const float* detectedB = head ? ovB : curB;
            const __m128 d = _mm_loadh_pi(
                _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(detectedA + 2 * i)),
                reinterpret_cast<const __m64*>(detectedB + 2 * i));
            const __m128 v = _mm_mul_ps(_mm_add_ps(_mm_and_ps(d, signMask), _mm_mul_ps(offset, w)), g);
            const __m128 above = _mm_cmpgt_ps(v, w);
            const __m128 reduced = _mm_mul_ps(g,
                                              _mm_add_ps(keep, _mm_mul_ps(_mm_mul_ps(a, w), _mm_rcp_ps(v))));
            g = _mm_or_ps(_mm_and_ps(above, reduced), _mm_andnot_ps(above, g));
            r = _mm_andnot_ps(above, r);
            r = _mm_min_ps(_mm_add_ps(r, speed4), one);
            const __m128 rho = _mm_mul_ps(r, speed);
            g = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, rho), g), rho);
            const __m128 u = _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(curA + 2 * i)),
                                          reinterpret_cast<const __m64*>(curB + 2 * i));
            __m128 x = _mm_mul_ps(u, g);
            if (limitAny) {
                const __m128 lambda = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.8f * out[i] + 0.2f), clipPosition),
                                                 t);
                const __m128 over = _mm_and_ps(limits, _mm_cmpgt_ps(_mm_and_ps(x, signMask), lambda));
                if (_mm_movemask_ps(over)) {
                    const __m128 positive = _mm_cmpgt_ps(x, zero);
                    const __m128 limited = _mm_or_ps(_mm_and_ps(positive, lambda),
                                                     _mm_andnot_ps(positive, _mm_sub_ps(zero, lambda)));
                    const __m128 phi = _mm_mul_ps(_mm_set1_ps(in[i] * out[i]),
                                                  _mm_sub_ps(one, _mm_mul_ps(limited, _mm_rcp_ps(x))));
                    peak = _mm_or_ps(_mm_and_ps(over, _mm_max_ps(phi, peak)), _mm_andnot_ps(over, peak));
                    shown = _mm_or_ps(_mm_and_ps(over, _mm_max_ps(phi, shown)), _mm_andnot_ps(over, shown));
                    clips = _mm_sub_epi32(clips, _mm_castps_si128(over));
                    x = _mm_or_ps(_mm_and_ps(over, limited), _mm_andnot_ps(over, x));
                }
            }
            _mm_storel_pi(reinterpret_cast<__m64*>(estimateA + 2 * i), x);
            if (pair) _mm_storeh_pi(reinterpret_cast<__m64*>(estimateB + 2 * i), x);
            if (i == commitAt) {
                float gains[4], ramps[4];
                _mm_storeu_ps(gains, g);
                _mm_storeu_ps(ramps, r);
                commitBandGains(bands, pair ? 4 : 2, gains, ramps);
            }
        }
        float gains[4], ramps[4], peaks[4], shownPeaks[4];
        int32_t counts[4];
        _mm_storeu_ps(gains, g);
        _mm_storeu_ps(ramps, r);
        _mm_storeu_ps(peaks, peak);
        _mm_storeu_ps(shownPeaks, shown);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(counts), clips);
        keepBandState(bands, pair ? 4 : 2, gains, ramps, peaks, shownPeaks, counts);
    }
    if (commitAt < n) ++framesRecorded;
}

void NoiseGate::reassemble(const NoiseGateSettings& s, int32_t lowpassEnd)
{
    const int32_t n = fftSize();
    const int32_t h = halfSize();
    const bool quick = !s.bandLimiterEnabled && !s.flatResponse && !s.forceCleanup;
    bool spectral = false;
    // Only the first n values of each row are read. The spectral bands add
    // into the rows after the straight ones, all at the end; whichever adds
    // first writes +0 + its value, the sum a cleared row gives (-0 becomes
    // +0), so the rows are never cleared.
    bool written = false;
    for (int32_t b = 1; b <= kBands; ++b) {
        const float* e = estimate[b];
        if (quick || !(s.forceCleanup || clipCount[b] != 0 || s.flatResponse)) {
            if (!written) {
                for (int32_t i = 0; i < n; ++i) {
                    removed[0][i] = 0.0f + e[2 * i];
                    removed[1][i] = 0.0f + e[2 * i + 1];
                }
                written = true;
                continue;
            }
            for (int32_t i = 0; i < n; ++i) {
                removed[0][i] += e[2 * i];
                removed[1][i] += e[2 * i + 1];
            }
            continue;
        }
        if (!spectral) {
            std::memset(accumulatedA, 0, sizeof accumulatedA);
            std::memset(accumulatedB, 0, sizeof accumulatedB);
            spectral = true;
        }
        bandSpectra(e, separatedA, separatedB, bandA, bandB, fftOrder(), fftWorkBuffer());
        const BandShape& shape = shapes[b];
        if (s.flatResponse) {
            accumulateFlatBand(accumulatedA, accumulatedB, bandA, bandB, shape);
            continue;
        }
        int32_t width = 3;
        if (b > 2) {
            const int32_t base = n < 384 ? 3 : n >= 2176 ? 16 : n / 128;
            width = base - static_cast<int32_t>(s.attackStrength[b] * s.releaseSpeed[b] * 20000000.0f +
                                                static_cast<float>(clipCount[b]));
            width = std::max(width, n / 2048);
        }
        int32_t end = std::min(shape.edges.fallEnd, h - 1);
        if (s.lowpassEnabled) end = std::min(end, lowpassEnd);
        accumulateTapered(accumulatedA, accumulatedB, bandA, bandB, std::max(shape.edges.riseStart, 0), end,
                          width, 1, h);
    }
    // Every band is straight or spectral: without a spectral band the rows
    // are written.
    if (spectral)
        addCleanedBands(accumulatedA, accumulatedB, separatedA, separatedB, removed[0], removed[1],
                        fftOrder(), fftWorkBuffer(), !written);
}

}  // namespace velorin
