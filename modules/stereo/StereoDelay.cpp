#include "modules/stereo/StereoDelay.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/BlockFraming.h"
#include "dsp/SettingsFieldRows.h"
#include "platform/FftKit.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

constexpr int32_t kLargestBlockOrder = 12;
constexpr float kStateLimit = 4e20f;
// The least narrowing stop the width detectors divide by (its row lets it
// reach 0): the fast detector's, and the narrowing's own.
constexpr float kNarrowStopFloor = 0.01f;
constexpr float kNarrowingStopFloor = 0.001f;

std::atomic<bool> splitDetectorsOn{true};

int32_t binOf(float hz, float rate, int32_t size)
{
    const int32_t bin = static_cast<int32_t>(std::lround(hz / rate * static_cast<float>(size)));
    return std::clamp(bin, 0, size / 2);
}

}  // namespace

StereoDelay::StereoDelay(const StereoDelaySettings* block) : settings(block)
{
    StereoDelay::reset();
}

void StereoDelay::reset()
{
    DspModule::reset();
    state = Detectors{};
    displayGain = displayWidth = displayEffect = 1.0f;
}

bool StereoDelay::useSplitDetectorPasses(bool on)
{
    return splitDetectorsOn.exchange(on, std::memory_order_relaxed);
}

void StereoDelay::rebuildSpeedTables(const StereoDelaySettings& s)
{
    cachedRelease = s.attenuationRelease;
    cachedAttack = s.attenuationAttack;
    cachedSwitchOff = s.switchOffSpeed;
    for (int32_t i = 0; i < kSpeedSteps; ++i) {
        const float p = static_cast<float>(i) / 10.0f;
        releaseTable[i] = std::pow(1.0f + s.attenuationRelease, p);
        attackTable[i] = 1.0f - std::pow(1.0f - s.attenuationAttack, p);
        switchOffTable[i] = 1.0f - std::pow(1.0f - s.switchOffSpeed, p);
    }
}

// Band limit of one signal in its transform of the block's size; the
// spectrum lies in a row of its own (spectrumRow, z + 2 values), so neither
// transform stages through the kit's work area. The high-pass clear and
// ramp, the low-pass ramp and the end level in that order, then every
// value times the inverse's 1/z as the kit's scaled copy took it.
void StereoDelay::bandLimit(float* x, float* spectrumRow, const StereoDelaySettings& s, int32_t order,
                            float rate)
{
    const int32_t z = 1 << order;
    const FkFftSpec32* spec = fftSpec(order);
    float* y = spectrumRow;
    fkFftFwdRToCCS32(x, y, spec, fftWorkBuffer());
    auto scale = [y](int32_t bin, float g) {
        y[2 * bin] *= g;
        y[2 * bin + 1] *= g;
    };
    if (z > 511) {
        const int32_t start = binOf(s.highpassStartHz, rate, z);
        const int32_t stop = binOf(s.highpassStopHz, rate, z);
        for (int32_t b = 0; b < start; ++b) scale(b, 0.0f);
        const int32_t n = stop - start;
        for (int32_t j = 0; j < n; ++j)
            scale(start + j, static_cast<float>(j + 1) / static_cast<float>(n + 1));
    }
    const int32_t start = binOf(s.lowpassStartHz, rate, z);
    const int32_t stop = binOf(s.lowpassStopHz, rate, z);
    const int32_t n = stop - start;
    const float drop = 1.0f - s.lowpassEndLevel;
    for (int32_t j = 0; j < n; ++j)
        scale(start + j, 1.0f - static_cast<float>(j + 1) * drop / static_cast<float>(n + 1));
    if (stop < z / 2) {
        for (int32_t b = stop; b <= z / 2; ++b) scale(b, s.lowpassEndLevel);
    } else {
        scale(z / 2, s.lowpassEndLevel);
    }
    const float inverseScale = fkFftInvScale32(spec);
    for (int32_t i = 0; i < z + 2; ++i) y[i] *= inverseScale;
    fkFftInvScaledCCSToR32(y, x, z, spec, fftWorkBuffer());
}

namespace {

// The values a block's gain steps read, from the settings.
struct GainCoefficients {
    float fa, frl, sa, srl, z, zz, dr, hr, wl, F;
    float limit, boost;
    // The speed-step tables (kSpeedSteps entries each).
    const float* releaseTable;
    const float* attackTable;
    const float* switchOffTable;
};

GainCoefficients gainCoefficientsOf(const StereoDelaySettings& s, const float* releaseTable,
                                    const float* attackTable, const float* switchOffTable)
{
    GainCoefficients c;
    const float p = s.secondarySpeedup;
    c.fa = 1.0f - std::pow(1.0f - s.peakAttack, p);
    c.frl = std::pow(1.0f - s.peakRelease, p);
    c.sa = s.peakAttack;
    c.srl = 1.0f - s.peakRelease;
    c.z = 1.0f / std::max(s.narrowStop, kNarrowStopFloor);
    c.zz = 1.0f / std::max(s.narrowStop, kNarrowingStopFloor);
    c.dr = 1.0f - s.detectionRelease * s.relativeVolumeRelease;
    c.hr = 1.0f - s.detectionRelease;
    c.wl = 1.0f / std::max(s.wideStop - s.limit, 0.1f);
    c.F = s.limitAll ? 1.0f : 0.0f;
    c.limit = s.limit;
    c.boost = s.boost;
    c.releaseTable = releaseTable;
    c.attackTable = attackTable;
    c.switchOffTable = switchOffTable;
    return c;
}

// State that ran away starts again from 1.
StereoDelay::Detectors restartedDetectors(StereoDelay::Detectors st)
{
    for (float* v :
         {&st.slowSum, &st.slowDifference, &st.fastSum, &st.fastDifference, &st.attenuation, &st.widthFade,
          &st.narrow, &st.contrast, &st.slowSumDetector, &st.differencePeak, &st.sumPeak, &st.previousSumPeak,
          &st.previousDifferencePeak, &st.sumRise, &st.differenceRise, &st.volume})
        if (!(*v > -kStateLimit && *v < kStateLimit)) *v = 1.0f;
    if (!std::isfinite(st.speedup)) st.speedup = 0.0f;
    return st;
}

// What the detectors give one sample's gain chains.
struct DetectorOutputs {
    float q1;        // the wide ratio the limit factor reads
    float q2;        // the narrowing ratio
    float term;      // the speed-up term
    float contrast;  // the smaller of the two contrasts, at most 1
};

// The level, peak, rise and contrast detectors of one sample.
//
// The four level detectors sit in the lanes of one register (fast
// difference, fast sum, slow difference, slow sum), each lane the
// one-detector steps in their order: MAXPS against +0 picks as
// std::max(0, v), SQRTPS and DIVPS round as their one-value forms, the
// sums keep their first operands. The ratios' numerators are lanes
// (rvS boost + 1, rwS boost + 1, rvS + 1, rwS + 1): rvS x 1 is rvS.
//
// The two peak detectors and the slow sum detector sit in the lanes of a
// second register (difference peak, sum peak, -, slow sum: the lanes of the
// level inputs e), their two rises in the low lanes of a third, and the two
// contrasts from them in lanes: std::max(0, v) is MAXPS(v, 0), std::max(A, B)
// is MAXPS(B, A), std::min(q, 1) is MINPS(1, q), the sums keep their first
// operands.
struct DetectorLanes {
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 releases;
    const __m128 attacks;
    const __m128 boosts;
    const __m128 zs;
    const __m128 detectionAttacks;
    const __m128 peakReleases;
    const __m128 riseReleases;
    const __m128 halves = _mm_set1_ps(0.5f);
    const __m128 smallestRise = _mm_set1_ps(1e-9f);
    const __m128 smallestPeak = _mm_set1_ps(0.1f);
    const __m128 twos = _mm_set1_ps(2.0f);
    const __m128 contrasts;
    __m128 levels;
    __m128 peaks;
    __m128 previousPeaks;
    __m128 rises;

    DetectorLanes(const StereoDelaySettings& s, const GainCoefficients& c, const StereoDelay::Detectors& st)
        : releases(_mm_setr_ps(c.frl, c.frl, c.srl, c.srl))
        , attacks(_mm_setr_ps(c.fa, c.fa, c.sa, c.sa))
        , boosts(_mm_setr_ps(c.boost, c.boost, 1.0f, 1.0f))
        , zs(_mm_set1_ps(c.z))
        , detectionAttacks(_mm_set1_ps(s.detectionAttack))
        , peakReleases(_mm_setr_ps(c.dr, c.dr, 0.0f, c.hr))
        , riseReleases(_mm_set1_ps(c.hr))
        , contrasts(_mm_setr_ps(s.contrastDifference, s.contrastSum, 0.0f, 0.0f))
        , levels(_mm_setr_ps(st.fastDifference, st.fastSum, st.slowDifference, st.slowSum))
        , peaks(_mm_setr_ps(st.differencePeak, st.sumPeak, 0.0f, st.slowSumDetector))
        , previousPeaks(_mm_setr_ps(st.previousDifferencePeak, st.previousSumPeak, 0.0f, 0.0f))
        , rises(_mm_setr_ps(st.differenceRise, st.sumRise, 0.0f, 0.0f))
    {}

    // The detectors' values into st.
    void store(StereoDelay::Detectors& st) const
    {
        alignas(16) float l[4];
        _mm_store_ps(l, peaks);
        st.differencePeak = l[0];
        st.sumPeak = l[1];
        st.slowSumDetector = l[3];
        _mm_store_ps(l, previousPeaks);
        st.previousDifferencePeak = l[0];
        st.previousSumPeak = l[1];
        _mm_store_ps(l, rises);
        st.differenceRise = l[0];
        st.sumRise = l[1];
        _mm_store_ps(l, levels);
        st.fastDifference = l[0];
        st.fastSum = l[1];
        st.slowDifference = l[2];
        st.slowSum = l[3];
    }

    // One sample with the sum and difference level inputs em and es.
    DetectorOutputs step(float em, float es)
    {
        const __m128 e = _mm_unpacklo_ps(_mm_set1_ps(es), _mm_set1_ps(em));  // es, em, es, em
        const __m128 held = _mm_mul_ps(levels, releases);
        levels = addKeepingFirst(held, _mm_mul_ps(_mm_max_ps(_mm_sub_ps(e, held), zero), attacks));
        const __m128 roots = _mm_sqrt_ps(levels);  // rvS, rvM, rwS, rwM
        const __m128 sides = _mm_shuffle_ps(roots, roots, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 sums = _mm_shuffle_ps(roots, roots, _MM_SHUFFLE(3, 1, 3, 1));
        alignas(16) float ratio[4];
        _mm_store_ps(ratio,
                     _mm_div_ps(addKeepingFirst(_mm_mul_ps(sides, boosts), one), addKeepingFirst(sums, zs)));
        DetectorOutputs out;
        out.q1 = std::min(ratio[0], ratio[1]);
        out.q2 = std::min(ratio[2], ratio[3]);

        // pS, pM, -, h; the rises uS, uM.
        const __m128 peaksHeld = _mm_mul_ps(peaks, peakReleases);
        const __m128 p = addKeepingFirst(
            peaksHeld, _mm_mul_ps(_mm_max_ps(_mm_sub_ps(e, peaksHeld), zero), detectionAttacks));
        rises = _mm_max_ps(
            addKeepingFirst(_mm_max_ps(_mm_sub_ps(p, peaks), zero),
                            _mm_max_ps(_mm_mul_ps(halves, p), _mm_mul_ps(rises, riseReleases))),
            smallestRise);
        const float slowSumDetector = _mm_cvtss_f32(_mm_shuffle_ps(peaks, peaks, _MM_SHUFFLE(3, 3, 3, 3)));
        const float h = _mm_cvtss_f32(_mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3)));
        previousPeaks = peaks;
        peaks = p;

        // cDiff, cSum.
        const __m128 contrast = _mm_mul_ps(
            _mm_sub_ps(_mm_mul_ps(twos, _mm_min_ps(one, _mm_div_ps(rises, _mm_max_ps(p, smallestPeak)))),
                       one),
            contrasts);
        const float cDiff = _mm_cvtss_f32(contrast);
        const float cSum = _mm_cvtss_f32(_mm_shuffle_ps(contrast, contrast, _MM_SHUFFLE(1, 1, 1, 1)));
        out.term = std::max(0.0f, (h + 1.0f) / (slowSumDetector + 1.0f) - 1.0f);
        out.contrast = std::min(1.0f, std::min(cSum, cDiff));
        return out;
    }
};

// One sample's speed-up, narrowing, attenuation, width and volume chains
// from its limit factor f and its detector values; returns its gain.
float gainChainStep(StereoDelay::Detectors& st, const StereoDelaySettings& s, const GainCoefficients& c,
                    float f, float q2, float term, float contrast)
{
    st.speedup = st.speedup * (1.0f - s.dropSpeed) + term;
    const float scaled = s.speedupMultiplier * st.speedup;
    const int32_t i = scaled <= 19.0f ? static_cast<int32_t>((scaled + 1.0f) * 10.0f + 0.5f) : 200;
    const int32_t step = std::clamp(i, 0, StereoDelay::kSpeedSteps - 1);
    const float t3 = c.switchOffTable[step];
    const float t1 = c.releaseTable[step];
    const float t2 = c.attackTable[step];

    st.narrow = std::min(3.0f, std::min(q2 * c.zz, 24.0f) * t3 + (1.0f - t3) * st.narrow);
    st.attenuation = std::min(1.0f, st.attenuation * t1);
    st.attenuation -= std::max(0.0f, st.attenuation - f) * t2;
    st.widthFade = std::min(1.0f,
                            std::max(c.F, ((c.limit - q2) * c.wl + 1.0f) * t3 + st.widthFade * (1.0f - t3)));
    st.contrast = std::max(st.contrast * (1.0f - s.methodOneRelease), contrast);
    st.volume = 1.0f - s.volumeEffect * (1.0f - std::min(st.contrast, 1.0f));

    float gk = 0.5f * c.boost * st.attenuation * st.widthFade * st.volume;
    if (st.narrow <= 2.0f) gk *= std::max(st.narrow - 1.0f, c.F);
    return gk;
}

// The limit factor of the wide ratio q1.
float limitFactor(float q1, float limit)
{
    return q1 >= limit ? limit / q1 : 1.0f;
}

// The gain per sample into xm (each gain over the sum level it no longer
// needs), in one loop; returns the state after sample C - 1.
StereoDelay::Detectors gainsInOneLoop(const StereoDelaySettings& s, const GainCoefficients& c,
                                      StereoDelay::Detectors st, float* xm, const float* xs, int32_t N,
                                      int32_t C)
{
    StereoDelay::Detectors kept = st;
    DetectorLanes lanes(s, c, st);
    for (int32_t k = 0; k < N; ++k) {
        if (k == C) {
            lanes.store(st);
            kept = st;
        }
        const DetectorOutputs o = lanes.step(xm[k], xs[k]);
        xm[k] = gainChainStep(st, s, c, limitFactor(o.q1, c.limit), o.q2, o.term, o.contrast);
    }
    lanes.store(st);
    if (C >= N) kept = st;
    return kept;
}

// The same in two passes (the same steps in their order, the state at C
// taken from each): the level, peak, rise and contrast detectors first,
// each sample's limit factor, narrowing ratio, speed-up term and contrast
// into rows (over the level inputs, which each sample reads before its
// results are written); then the speed-up, narrowing, attenuation, width
// and volume chains from the rows. Each pass keeps more samples in flight
// than the one loop, whose square roots and divisions stood between its
// chains. rowPair: two scratch rows of kStride.
StereoDelay::Detectors gainsInTwoPasses(const StereoDelaySettings& s, const GainCoefficients& c,
                                        StereoDelay::Detectors st, float* xm, float* xs, float* rowPair,
                                        int32_t N, int32_t C)
{
    StereoDelay::Detectors kept = st;
    float* const factors = xm;  // f, then the gain
    float* const narrowing = xs;
    float* const terms = rowPair;
    float* const contrastsOf = rowPair + StereoDelay::kStride;
    StereoDelay::Detectors keptLevels = st;
    DetectorLanes lanes(s, c, st);
    for (int32_t k = 0; k < N; ++k) {
        if (k == C) {
            lanes.store(st);
            keptLevels = st;
        }
        const DetectorOutputs o = lanes.step(xm[k], xs[k]);
        factors[k] = limitFactor(o.q1, c.limit);
        narrowing[k] = o.q2;
        terms[k] = o.term;
        contrastsOf[k] = o.contrast;
    }
    lanes.store(st);
    const auto takeLevels = [](StereoDelay::Detectors& to, const StereoDelay::Detectors& from) {
        to.slowSum = from.slowSum;
        to.slowDifference = from.slowDifference;
        to.fastSum = from.fastSum;
        to.fastDifference = from.fastDifference;
        to.slowSumDetector = from.slowSumDetector;
        to.differencePeak = from.differencePeak;
        to.sumPeak = from.sumPeak;
        to.previousSumPeak = from.previousSumPeak;
        to.previousDifferencePeak = from.previousDifferencePeak;
        to.sumRise = from.sumRise;
        to.differenceRise = from.differenceRise;
    };
    for (int32_t k = 0; k < N; ++k) {
        if (k == C) {
            kept = st;
            takeLevels(kept, keptLevels);
        }
        factors[k] = gainChainStep(st, s, c, factors[k], narrowing[k], terms[k], contrastsOf[k]);
    }
    if (C >= N) kept = st;
    return kept;
}

// The gain smoothed in place.
void smoothGain(float* gain, int32_t N)
{
    float y0 = gain[0];
    float v = 0.0f;
    for (int32_t k = 0; k < N; ++k) {
        v = 0.95f * v + 0.05f * (0.025f * gain[k] - 0.02499997615814209f * y0);
        y0 += v;
        gain[k] = y0;
    }
}

// The difference signal S times the smaller of each sample's gain and the
// gain lookaheadMs later (the block's last gain past its end).
void applyLookAhead(float* S, const float* gain, int32_t N, float rate, float lookaheadMs)
{
    int32_t la = static_cast<int32_t>(0.001f * rate * lookaheadMs + 0.5f);
    la = (la + 7) & ~7;
    const int32_t split = std::max(0, N - la);
    for (int32_t k = 0; k < split; ++k) S[k] *= std::min(gain[k], gain[k + la]);
    for (int32_t k = split; k < N; ++k) S[k] *= std::min(gain[k], gain[N - 1]);
}

}  // namespace

// The detectors' level inputs, into xm (sum) and xs (difference), with the
// overlap's accumulated shares.
void StereoDelay::detectorInputs(const float* M, const float* S, float* xm, float* xs, const BlockWeights& wt,
                                 int32_t N, int32_t R, int32_t C, bool full)
{
    const float* Q = wt.input;
    const float* levelFull = wt.accumulated;  // the plain level of the accumulated shares
    const float* levelAhead = wt.tailFilter;  // the plain level of the provisional region
    const int32_t lo = std::min(R, C);
    const int32_t hi = std::max(R, C);
    if (full) {
        for (int32_t k = 0; k < N; ++k) {
            float m = Q[k] * M[k];
            float d = Q[k] * S[k];
            if (k < hi && k + C < N) {
                m += accumulatedSum[k + C];
                d += accumulatedDifference[k + C];
            }
            accumulatedSum[k] = m;
            accumulatedDifference[k] = d;
            xm[k] = (levelFull[k] * m) * (levelFull[k] * m);
            xs[k] = (levelFull[k] * d) * (levelFull[k] * d);
        }
    } else {
        for (int32_t k = 0; k < lo; ++k) {
            const float m = Q[k] * M[k] + accumulatedSum[k];
            const float d = Q[k] * S[k] + accumulatedDifference[k];
            xm[k] = m * m;
            xs[k] = d * d;
        }
        for (int32_t k = lo; k < hi; ++k) {
            xm[k] = M[k] * M[k];
            xs[k] = S[k] * S[k];
        }
        for (int32_t k = hi; k < N; ++k) {
            accumulatedSum[k - hi] = Q[k] * M[k];
            accumulatedDifference[k - hi] = Q[k] * S[k];
            xm[k] = (levelAhead[k] * M[k]) * (levelAhead[k] * M[k]);
            xs[k] = (levelAhead[k] * S[k]) * (levelAhead[k] * S[k]);
        }
    }
}

// The difference signal S through the delay ring (D samples); the delayed
// signal into d.
void StereoDelay::delayDifference(const float* S, float* d, const BlockWeights& wt, int32_t N, int32_t R,
                                  int32_t C, int32_t D, bool full)
{
    const float* U = wt.output;
    const float* Q = wt.input;
    const float* P = wt.tailFilter;
    const float* W = wt.accumulated;
    float* B = ring;
    int32_t q = ringPosition;
    if (!full) {
        const int32_t c = N - R;
        for (int32_t k = 0; k < R; ++k) {
            B[q] = sideTail[c + k] * Q[c + k] + S[k] * Q[k];
            sideTail[c + k] = S[c + k];
            d[k] = B[(q - D) & kRingMask] * U[k];
            q = (q + 1) & kRingMask;
        }
        for (int32_t k = R; k < c; ++k) {
            B[q] = S[k];
            d[k] = B[(q - D) & kRingMask];
            q = (q + 1) & kRingMask;
        }
        for (int32_t k = std::max(c, R); k < N; ++k) {
            B[(q + k - c) & kRingMask] = P[k] * S[k];
            d[k] = B[(q - D + k - c) & kRingMask] * U[k];
        }
    } else {
        for (int32_t k = 0; k < C; ++k) {
            B[q] += S[k] * Q[k];
            q = (q + 1) & kRingMask;
        }
        const int32_t added = std::max(R, N - R);
        for (int32_t k = C; k < added; ++k) B[(q + k - C) & kRingMask] += S[k] * Q[k];
        for (int32_t k = std::max(C, added); k < N; ++k) B[(q + k - C) & kRingMask] = S[k] * Q[k];
        for (int32_t k = 0; k < N; ++k) d[k] = B[(q - D + k - C) & kRingMask] * U[k] * W[std::max(0, k - D)];
    }
    ringPosition = q;
}

void StereoDelay::process(const BlockContext& context) noexcept
{
    if (!context.info || !context.work) return;
    const FftWorkMemory& memory = *context.work;
    const AnalysisTableSpec& frame = *context.info;
    float* audio = context.block;
    attachWorkMemory(memory);
    if (!settings || !audio || !fftWorkBuffer()) return;
    const BlockFraming fr = blockFramingOf(frame, kLargestBlockOrder, true);
    if (fr.length <= 0 || frame.tailOverlap < 0 || frame.tailOverlap > fr.length || !(fr.sampleRate > 0.0f))
        return;
    const StereoDelaySettings s = readSettings(*settings, kStereoDelayFloatRows);
    const int32_t N = fr.length;
    const int32_t R = fr.overlap;
    const int32_t C = N - frame.tailOverlap;
    const bool full = frame.overlapsHalf;
    const float rate = fr.sampleRate;
    setSampleRate(rate);
    setFftOrder(fr.fftOrder);

    ScratchClaim<2> scratch(frame.scratchPool);
    if (!scratch.ok()) return;  // nothing claimed is kept: the block passes
    float* M = scratch[0];
    float* S = scratch[0] + kStride;
    float* g = scratch[1];
    float* left = audio;
    float* right = audio + kStride;

    // The delay and the sum and difference signals.
    const int32_t D = static_cast<int32_t>(std::min(std::fabs(s.delayMs) * rate * 0.001f, 16383.0f));
    delaySamples = D;
    const bool flipped = s.flip != 0 && s.delayMs > 0.0f;
    for (int32_t k = 0; k < N; ++k) {
        M[k] = left[k] + right[k];
        S[k] = flipped ? right[k] - left[k] : left[k] - right[k];
    }
    // Their band limits, the spectra in g's rows (free until the level inputs).
    bandLimit(M, g, s, fr.fftOrder, rate);
    bandLimit(S, g + kStride, s, fr.fftOrder, rate);

    float* xm = g;
    float* xs = g + kStride;
    detectorInputs(M, S, xm, xs, fr.weights, N, R, C, full);

    if (s.attenuationRelease != cachedRelease || s.attenuationAttack != cachedAttack ||
        s.switchOffSpeed != cachedSwitchOff)
        rebuildSpeedTables(s);
    const GainCoefficients c = gainCoefficientsOf(s, releaseTable, attackTable, switchOffTable);

    // The gain per sample over xm; the state after sample C - 1 is kept.
    const Detectors st = restartedDetectors(state);
    ScratchClaim<1> rows(frame.scratchPool);
    if (rows.ok() && splitDetectorsOn.load(std::memory_order_relaxed))
        state = gainsInTwoPasses(s, c, st, xm, xs, rows[0], N, C);
    else
        state = gainsInOneLoop(s, c, st, xm, xs, N, C);
    float* gain = xm;
    smoothGain(gain, N);
    applyLookAhead(S, gain, N, rate, s.lookaheadMs);

    // The whole difference signal too.
    if (s.limitAll) {
        for (int32_t k = 0; k < N; ++k) {
            const float mid = (left[k] + right[k]) * 0.5f;
            left[k] = mid + S[k];
            right[k] = mid - S[k];
        }
    }
    float* d = M;
    delayDifference(S, d, fr.weights, N, R, C, D, full);
    for (int32_t k = 0; k < N; ++k) {
        left[k] += d[k];
        right[k] -= d[k];
    }

    // Display values from the kept state.
    float effect = state.attenuation * state.widthFade;
    if (state.narrow <= 2.0f) effect *= std::max(state.narrow - 1.0f, c.F);
    displayGain = effect;
    displayWidth = (std::sqrt(state.slowDifference) + 1.0f) / (1.0f + std::sqrt(state.slowSum));
    displayEffect = c.boost * state.volume * displayGain * displayWidth;
}

}  // namespace velorin
