#include "modules/stages/FinalLimiter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include <immintrin.h>

#include "platform/VectorForms.h"

namespace velorin {

namespace {

constexpr float kPreAmpFloor = 0.01f;
constexpr float kNoGainYet = 1e16f;
constexpr int32_t kMeterRun = 2048;

std::atomic<bool> wideRunScanOn{true};

bool wideRunScanRuns()
{
    return wideRunScanOn.load(std::memory_order_relaxed) && wideRegistersAvailable();
}

// The largest |x[i]| of n samples eight a step in 256-bit registers from
// -infinity, a NaN passed over (MAXPS(|x|, m) keeps m); returns the first
// sample left and the lanes' maximum in m.
__attribute__((target("avx"))) int32_t largestMagnitudeWide(const float* x, int32_t n, float& m)
{
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    __m256 lanes = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) lanes = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(x + i), magnitude), lanes);
    __m128 v = _mm_max_ps(_mm256_castps256_ps128(lanes), _mm256_extractf128_ps(lanes, 1));
    v = _mm_max_ps(v, _mm_movehl_ps(v, v));
    v = _mm_max_ss(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
    m = _mm_cvtss_f32(v);
    return i;
}

// The largest |x[i]| of n samples, a NaN passed over as std::max(m, NaN)
// does; -infinity for none. Every |x| is +0 or above or a NaN, so the
// maxima may come in any order: std::max(p, this) is the one-sample chain
// std::max(p, |x[i]|) from p, for every p.
float largestMagnitude(const float* x, int32_t n)
{
    float m = -std::numeric_limits<float>::infinity();
    int32_t i = wideRegistersAvailable() ? largestMagnitudeWide(x, n, m) : 0;
    for (; i < n; ++i) m = std::max(m, std::fabs(x[i]));
    return m;
}

// hi = std::max(hi, v) and lo = std::min(lo, v) over n values, eight a
// step in 256-bit registers, the rest one by one. From hi = lo = +0 the
// chains only ever take a value strictly beyond them (never a zero of
// the other sign) and pass a NaN over, so their results are the largest
// and smallest values in any order: MAXPS(v, hi) and MINPS(v, lo) pass a
// NaN over and keep hi or lo on a tie as std::max and std::min do.
__attribute__((target("avx"))) void runExtremes(const float* v, int32_t n, float& hi, float& lo)
{
    int32_t i = 0;
    if (n >= 8) {
        __m256 his = _mm256_set1_ps(hi);
        __m256 los = _mm256_set1_ps(lo);
        for (; i + 8 <= n; i += 8) {
            const __m256 x = _mm256_loadu_ps(v + i);
            his = _mm256_max_ps(x, his);
            los = _mm256_min_ps(x, los);
        }
        __m128 h = _mm_max_ps(_mm256_castps256_ps128(his), _mm256_extractf128_ps(his, 1));
        __m128 l = _mm_min_ps(_mm256_castps256_ps128(los), _mm256_extractf128_ps(los, 1));
        h = _mm_max_ps(h, _mm_movehl_ps(h, h));
        l = _mm_min_ps(l, _mm_movehl_ps(l, l));
        hi = _mm_cvtss_f32(_mm_max_ss(h, _mm_shuffle_ps(h, h, _MM_SHUFFLE(1, 1, 1, 1))));
        lo = _mm_cvtss_f32(_mm_min_ss(l, _mm_shuffle_ps(l, l, _MM_SHUFFLE(1, 1, 1, 1))));
    }
    for (; i < n; ++i) {
        hi = std::max(hi, v[i]);
        lo = std::min(lo, v[i]);
    }
}

}  // namespace

bool PeakWindow::useWideRunScan(bool on)
{
    wideRunScanOn.store(on, std::memory_order_relaxed);
    return wideRunScanRuns();
}

void PeakWindow::prepare(bool difference)
{
    differenceOutput = difference ? 1 : 0;
    currentWindowLength = windowLength;
    const int32_t s = windowLength / runLength / 2;
    lookAheadRuns[0] = lookAheadRuns[1] = s;
    stepFactor = 1.0f / static_cast<float>(runLength);
    rampFactors[0] = rampFactors[1] = 1.0f / static_cast<float>(s);
    // A reduction that is no longer a number (a block of infinities) would
    // hold the gain at 0 for ever: the window starts afresh.
    if (!std::isfinite(reduction) || !std::isfinite(reductionStep)) ringLength = 0;
    if (ringLength != windowLength / 2) {
        ringLength = windowLength / 2;
        ringMask = ringLength - 1;
        std::memset(ring, 0, sizeof ring);
        std::memset(envelope, 0, sizeof envelope);
        envelopeIndex = 0;
        ringIndex = 0;
        runCounter = -1;
        reduction = 0.0f;
        reductionStep = 0.0f;
    }
}

// At the end of a run: its peak U goes into the envelope; the entry before
// it is raised to half of U (attack) and to half of the entry before that
// (release); the reduction then ramps over the next run towards the excess
// of the larger of U and that entry.
void PeakWindow::runBoundary()
{
    float hi = 0.0f;
    float lo = 0.0f;
    if (wideRunScanRuns() && runLength <= ringLength) {
        // The run's values lie in one or two stretches of the ring; the
        // extremes from +0 are the same in any order (see runExtremes).
        const int32_t first = (ringIndex - runLength) & ringMask;
        const int32_t head = std::min(runLength, ringLength - first);
        runExtremes(ring + first, head, hi, lo);
        runExtremes(ring, runLength - head, hi, lo);
    } else {
        for (int32_t j = 1; j <= runLength; ++j) {
            const float v = ring[(ringIndex - j) & ringMask];
            hi = std::max(hi, v);
            lo = std::min(lo, v);
        }
    }
    const float u = std::max(-negativeScale * lo, positiveScale * hi);
    const int32_t k = envelopeIndex;
    const int32_t previous = (k - 1) & (kEnvelope - 1);
    const int32_t before = (k - 2) & (kEnvelope - 1);
    envelope[k] = u;
    envelope[previous] = std::max(envelope[previous], u * rampFactors[0]);
    envelope[previous] = std::max(envelope[previous], envelope[before] * rampFactors[1]);
    const float target = std::max({u, envelope[previous], 0.0f});
    envelopeIndex = (k + 1) & (kEnvelope - 1);
    reductionStep = (std::max(target - kCeiling, 0.0f) - reduction) * stepFactor;
}

float PeakWindow::update(float x, float* gain)
{
    const float y = ring[ringIndex];
    ring[ringIndex] = x;
    if (++runCounter >= runLength) {
        runCounter = 0;
        runBoundary();
    }
    reduction += reductionStep;
    ringIndex = (ringIndex + 1) & ringMask;
    const float g = kCeiling / (reduction + kCeiling);
    *gain = g;
    if (differenceOutput) return (1.0f - g) * y;
    // The reduction reaches the peak's excess up to the rounding of its 512
    // steps; what that leaves above the ceiling is held at it.
    return std::clamp(g * y, -kCeiling, kCeiling);
}

template <class Input, class Output>
void PeakWindow::updateRun(int32_t n, Input input, Output output)
{
    // update's steps, its member state in locals (the caller's samples
    // might alias the members for all the compiler knows, so update
    // stored and reloaded them every sample); runBoundary reads the ring
    // position and the reduction, and sets the step.
    const int32_t mask = ringMask;
    const int32_t length = runLength;
    const bool difference = differenceOutput != 0;
    int32_t index = ringIndex;
    int32_t counter = runCounter;
    float r = reduction;
    float step = reductionStep;
    for (int32_t i = 0; i < n; ++i) {
        const float x = input(i);
        const float y = ring[index];
        ring[index] = x;
        if (++counter >= length) {
            counter = 0;
            ringIndex = index;
            reduction = r;
            runBoundary();
            step = reductionStep;
        }
        r += step;
        index = (index + 1) & mask;
        const float g = kCeiling / (r + kCeiling);
        output(i, difference ? (1.0f - g) * y : std::clamp(g * y, -kCeiling, kCeiling), g);
    }
    ringIndex = index;
    runCounter = counter;
    reduction = r;
}

FinalLimiter::FinalLimiter(const FinalLimiterSettings* settingsIn) : settings(settingsIn)
{
    DspModule::reset();
    activeFlag = 0;
    applied = 1.0f;
}

FinalLimiter::~FinalLimiter() = default;

void FinalLimiter::reset()
{
    DspModule::reset();
    activeFlag = 0;
    applied = 1.0f;
}

void FinalLimiter::meter(int32_t channel, const float* x, int32_t n)
{
    // The three running maxima in registers (the samples might alias the
    // members for all the compiler knows, so it stored them every sample);
    // each takes the largest magnitude of the samples up to the history
    // run's end at once (the same result as sample by sample, see
    // largestMagnitude); the history slot goes to memory when the run ends.
    float peak0 = outputPeak[0][channel];
    float peak1 = outputPeak[1][channel];
    float held = outputPeakHistory[historyIndex][channel];
    int32_t metered = meteredSamples;
    for (int32_t i = 0; i < n;) {
        const int32_t run = std::min(n - i, std::max(kMeterRun - metered, 1));
        const float a = largestMagnitude(x + i, run);
        peak0 = std::max(peak0, a);
        peak1 = std::max(peak1, a);
        held = std::max(held, a);
        i += run;
        metered += run;
        if (metered >= kMeterRun) {
            metered = 0;
            outputPeakHistory[historyIndex][channel] = held;
            historyIndex = (historyIndex + 1) % kHistory;
            outputPeakHistory[historyIndex][0] = outputPeakHistory[historyIndex][1] = 0.0f;
            held = 0.0f;
        }
    }
    outputPeak[0][channel] = peak0;
    outputPeak[1][channel] = peak1;
    outputPeakHistory[historyIndex][channel] = held;
    meteredSamples = metered;
}

void FinalLimiter::process(const BlockContext& context) noexcept
{
    if (!settings || !settings->active || !context.info || !context.traversal) return;
    const AnalysisTableSpec& block = *context.info;
    float* samples = context.block;
    const int32_t channels = context.channels;
    uint8_t* toggle = context.traversal;
    const FinalLimiterSettings s = readSettings(*settings, kFinalLimiterFloatRows);
    setSampleRate(block.sampleRate);
    setFftOrder(block.fftOrder);
    const int32_t count = std::min(1 << block.fftOrder, 4096);
    const float d = s.preAmp;
    const bool descending = *toggle != 0;
    *toggle = descending ? 0 : 1;
    const int32_t used = std::clamp(channels, 0, 2);
    const bool limiting = s.enabled && !stageDifference && (s.limiterMode || s.preLimit);
    applied = d;

    if (!limiting) {
        activeFlag = s.enabled;
        const float g = unity ? 1.0f : d;
        for (int32_t c = 0; c < used; ++c) {
            float* x = samples + c * 4224;
            for (int32_t i = 0; i < count; ++i) x[i] *= g;
        }
        return;
    }

    activeFlag = 1;
    const float l = s.preLimitVolume / std::max(kPreAmpFloor, d);
    const float inScale = 1.0f / l;
    const float outScale = unity ? l : d * l;
    const int32_t ahead = std::min(kLookAhead, count);
    for (int32_t k = 0; k < used; ++k) {
        const int32_t c = descending ? used - 1 - k : k;
        float* x = samples + c * 4224;
        window.prepare(s.limiterMode ? s.difference != 0 : false);
        // The ring is primed with the block's end and its start, so that the
        // look-ahead costs no delay.
        const int32_t wrap = count - 1;
        window.updateRun(
            2 * PeakWindow::kRing, [&](int32_t i) { return inScale * x[(i - PeakWindow::kRing) & wrap]; },
            [](int32_t, float, float) {});
        float least = kNoGainYet;
        window.updateRun(
            count - ahead, [&](int32_t i) { return inScale * x[i + ahead]; },
            [&](int32_t i, float value, float g) {
                x[i] = value * outScale;
                least = std::min(least, g);
            });
        float* tail = x + (count - ahead);
        window.updateRun(
            ahead, [](int32_t) { return 0.0f; },
            [&](int32_t i, float value, float) { tail[i] = value * outScale; });
        minimumGain[0][c] = std::min(minimumGain[0][c], least);
        minimumGain[1][c] = std::min(minimumGain[1][c], least);
        if (outputMeterEnable) meter(c, x, count);
    }
}

}  // namespace velorin
