// The clip loop of a stage's low band: clip level and sub-block weights from
// a statistics band, the low band with its pre-clip against the unclipped
// spectrum, the split of the lowest part and its clip envelope, and the
// clip history that consecutive blocks of the channel share.
#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "clipping/ClipKernels.h"
#include "clipping/ClipStage.h"
#include "clipping/ClipWideLoops.h"
#include "clipping/StageMath.h"
#include "core/FftSpecs.h"
#include "dsp/LimitToReference.h"
#include "dsp/SseMath.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

using namespace stagemath;

constexpr float kStateLimit = 4e27f;
constexpr float kStateFloor = -3.9e27f;

inline float tableAt(const float* table, int32_t i)
{
    return table ? table[i] : 1.0f;
}

inline int32_t wrapRing(int32_t p)
{
    p %= EnvelopeHistory::kRing;
    return p < 0 ? p + EnvelopeHistory::kRing : p;
}

// Calls run(from, to, offset) for the block samples [from, to) that lie
// in ring slots i + offset: the n slots from slot `start` (in the ring)
// on wrap at most once, so there are one or two runs.
template <class Run>
void forRingRuns(int32_t start, int32_t n, Run&& run)
{
    const int32_t first = std::min(n, EnvelopeHistory::kRing - start);
    run(0, first, start);
    if (first < n) run(first, n, start - EnvelopeHistory::kRing);
}

// Sub-block energies of x: weighted (with g) and plain, each sum in sample
// order; eight sub-blocks side by side where the wide clip loops run.
void subBlockEnergies(const float* x, const float* g, int32_t m, int32_t count, float* weighted, float* plain)
{
    if (count == 8 && g && m % 8 == 0 && wideClipLoopsRun()) {
        subBlockEnergiesEight(x, g, m, weighted, plain);
        return;
    }
    for (int32_t b = 0; b < count; ++b) {
        float w = 0.0f;
        float e = 0.0f;
        for (int32_t i = b * m; i < (b + 1) * m; ++i) {
            const float xg = x[i] * tableAt(g, i);
            w += xg * xg;
            e += x[i] * x[i];
        }
        weighted[b] = w;
        plain[b] = e;
    }
}

// The clipped energies of the envelope search: for each of the eight
// candidate scales c, 1 + sum over i of min(c * w[i], |x[i]|)^2, two
// groups of four candidates side by side, each sum in the plain loop's
// order. With Squares, also *squares = 1 + sum of y[i]^2, in order.
template <bool Squares>
void clippedEnergies(const float* x, const float* w, int32_t n, const float* scales, float* sums,
                     const float* y, float* squares)
{
    const __m128 scaleA = _mm_loadu_ps(scales);
    const __m128 scaleB = _mm_loadu_ps(scales + 4);
    __m128 a = _mm_set1_ps(1.0f);
    __m128 b = a;
    float u = 1.0f;
    for (int32_t i = 0; i < n; ++i) {
        const __m128 wi = _mm_set1_ps(w[i]);
        const __m128 xi = lanesAbs(_mm_set1_ps(x[i]));
        // std::min(c * w, |x|): |x| only when it is below.
        const __m128 ca = _mm_min_ps(xi, _mm_mul_ps(scaleA, wi));
        const __m128 cb = _mm_min_ps(xi, _mm_mul_ps(scaleB, wi));
        a = _mm_add_ps(a, _mm_mul_ps(ca, ca));
        b = _mm_add_ps(b, _mm_mul_ps(cb, cb));
        if constexpr (Squares) u += y[i] * y[i];
    }
    _mm_storeu_ps(sums, a);
    _mm_storeu_ps(sums + 4, b);
    if constexpr (Squares) *squares = u;
}

}  // namespace

// The statistics band's power over the envelope, with the sub-block
// weights and energies of the band (phase 1).
float ClipStage::statisticsBandPower(const float* spectrum, int32_t m, int32_t count)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    const int32_t half = n / 2;
    const float* w = stageEnvelope();
    const float* g = sampleWeight ? sampleWeight : stageEnvelope();
    const float ratio = q.shelfGain / std::max(q.bandGain, 0.0001f);
    const float lo = q.stageMode ? 5000.0f : q.shelfFrequency - 200.0f;
    const float hi = q.stageMode ? 6000.0f : q.shelfFrequency + 200.0f;
    // The envelope's sum (in sample order) goes with the band's energy in
    // one loop: two chains of additions in flight.
    float envelopeSum = 0.0f;
    float power;
    if (q.shelfGain >= q.bandGain) {
        const int32_t b1 = frequencyToBin(400.0f);
        const int32_t b2 = frequencyToBin(600.0f);
        const int32_t b3 = frequencyToBin(lo);
        const int32_t b4 = frequencyToBin(hi);
        auto put = [&](int32_t k, float weight) {
            scratch[2 * k] = spectrum[2 * k] * weight;
            scratch[2 * k + 1] = spectrum[2 * k + 1] * weight;
        };
        for (int32_t k = 0; k < b1; ++k) put(k, 0.0f);
        for (int32_t k = b1; k < b2; ++k)
            put(k, static_cast<float>(k - b1) / static_cast<float>(b2 - b1 + 1));
        for (int32_t k = b2; k < b3; ++k) put(k, 1.0f);
        for (int32_t k = b3; k < b4; ++k)
            put(k, 1.0f - static_cast<float>(k - b3) * (1.0f - ratio) / static_cast<float>(b4 - b3 + 1));
        for (int32_t k = b4; k <= half; ++k) put(k, ratio);
        inverse(scratch, scratch);
        float e = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            e += scratch[i] * scratch[i];
            envelopeSum += w[i];
        }
        power = envelopeSum > 0.0f ? e / envelopeSum : 0.0f;
        subBlockEnergies(scratch, g, m, count, subBlockWeight, subBlockEnergy);
    } else {
        bandToTime(spectrum, scratch, 400.0f, 600.0f, lo, hi);
        float e1 = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            e1 += scratch[i] * scratch[i];
            envelopeSum += w[i];
        }
        subBlockEnergies(scratch, g, m, count, subBlockWeight, subBlockEnergy);
        float weighted[kSubBlocks];
        float plain[kSubBlocks];
        bandToTime(spectrum, scratch, 400.0f, 600.0f, -1.0f, -1.0f);
        float e2 = 0.0f;
        for (int32_t i = 0; i < n; ++i) e2 += scratch[i] * scratch[i];
        subBlockEnergies(scratch, g, m, count, weighted, plain);
        for (int32_t b = 0; b < count; ++b) {
            subBlockWeight[b] = std::max(subBlockWeight[b], weighted[b]);
            subBlockEnergy[b] = std::max(subBlockEnergy[b], plain[b]);
        }
        power = envelopeSum > 0.0f ? std::max(ratio * ratio * e2, e1) / envelopeSum : 0.0f;
    }
    return power;
}

// The clip level, and the sub-block weights turned into each sub-block's
// share between the level and the ceiling (phase 2).
float ClipStage::subBlockClipLevel(float power, int32_t m, int32_t count)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    if (2 * m < n) {
        subBlockWeight[0] = subBlockWeight[1];
        subBlockWeight[count - 1] = subBlockWeight[count - 2];
    }
    const float t0 = std::max(q.bandGain, 0.0001f) / kFullScale * std::sqrt(power);
    const float level = std::max(std::min(std::max(1.0f - t0, q.levelFloor), q.levelCeiling), 0.00001f);
    float peak = 1.0f;
    for (int32_t b = 0; b < count; ++b) peak = std::max(peak, subBlockEnergy[b]);
    if (level < q.levelCeiling) {
        const float k = t0 * q.subBlockDepth / std::sqrt(peak);
        for (int32_t b = 0; b < count; ++b) {
            const float v = std::min(std::max(1.0f - k * std::sqrt(subBlockWeight[b]), q.levelFloor),
                                     q.levelCeiling);
            subBlockWeight[b] = (std::max(v, level) - level) / (q.levelCeiling - level);
        }
    } else {
        std::fill(subBlockWeight, subBlockWeight + count, 0.0f);
    }
    return level;
}

// A bass band that swings further one way than the other lowers the clip
// level and the ceiling (phase 3).
void ClipStage::bassAsymmetry(const float* spectrum, float power, float level, float* clipLevel,
                              float* ceiling)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    const float* w = stageEnvelope();
    bandToTime(spectrum, scratch, 0.0f, 0.0f, 150.0f, 200.0f);
    float mx = 1.0f;
    float mn = 1.0f;
    ratioRange(n, scratch, w, &mx, &mn);
    const float big = std::max(mx, -mn);
    const float small = std::min(mx, -mn);
    const float reference = std::min(std::max(big, bassPeaks[1]), 1.05f * std::min(big, bassPeaks[1]));
    const float symmetry = std::max(small, bassPeaks[0]) / reference;
    bassPeaks[0] = small;
    bassPeaks[1] = big;
    if (symmetry <= 0.975f) {
        const float a = power <= 16777218.0f ? std::sqrt(power) / 4096.0f : 1.0f;
        const float y = (symmetry - 0.975f) * a;
        if (y <= -0.024999976f) {
            const float f = std::max(y + 1.025f, 0.5f);
            *clipLevel = level * f;
            *ceiling = q.levelCeiling * f;
        }
    }
    const float floor = std::min(q.levelFloor, q.levelCeiling);
    *clipLevel = std::max(*clipLevel, floor);
    *ceiling = std::max(*ceiling, floor);
}

// The low band's pre-clip and its passes held by the correction history
// (phases 4 and 5); true when it waited for the blocks before.
bool ClipStage::lowBandPreclip(float level, int32_t hold, bool history)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    const int32_t half = n / 2;
    const float* w = stageEnvelope();
    // Phase 4: the low-band pre-clip up to its first use of the correction
    // history. The wait for the blocks before comes just ahead of the first
    // use of the shared history, here or in phase 7.
    const float k = level * q.preclipLevelScale;
    bool waited = false;
    if (!q.skipLowBandPreclip && k < 1.0f) {
        forward(secondBand, scratch);
        const int32_t a = frequencyToBin(q.lowSplitHz);
        const int32_t b = frequencyToBin(q.upperLimitHz);
        float g0 = 1.0f;
        if (b >= a) {
            const float denominator = 1.0f / k - 1.0f;
            for (int32_t j = 0; j <= b - a; ++j) {
                const float t = static_cast<float>(j) / static_cast<float>(b - a + 1);
                const float weight = (1.0f / (t + k * (1.0f - t)) - 1.0f) / denominator;
                scratch[2 * (a + j)] *= weight;
                scratch[2 * (a + j) + 1] *= weight;
                if (j == 1) g0 = weight;
            }
        }
        const ClipBlockRecord* record = tapContext();
        const float rr = record && record->frameLength > 0 ? static_cast<float>(record->freshCount) /
                                                                 static_cast<float>(record->frameLength)
                                                           : 0.5f;
        float cm = std::max(rr - 0.2f, 0.0f);
        float co = 0.4f;
        const int32_t order = record ? record->fftOrder : fftOrder();
        if (order < 12) {
            cm *= std::pow(0.75f, static_cast<float>(12 - order));
            co *= std::pow(0.5f, static_cast<float>(12 - order));
        }
        const float mr = std::max(cm, co);
        float gj = g0;
        for (int32_t j = std::min(a, half); j >= 0; --j) {
            gj = 1.0f + mr * (gj - 1.0f);
            scratch[2 * j] *= gj;
            scratch[2 * j + 1] *= gj;
        }
        for (int32_t j = b + 1; j <= half; ++j) scratch[2 * j] = scratch[2 * j + 1] = 0.0f;
        std::memcpy(lowBandReference, scratch, static_cast<size_t>(n + 2) * sizeof(float));
        inverse(scratch, scratch);
        float* s = scratch;
        for (int32_t i = 0; i < n; ++i) secondBand[i] -= s[i];
        const float limit = k * kFullScale;
        auto clipCorrection = [&]() {
            for (int32_t i = 0; i < n; ++i) {
                const float hiLimit = limit * q.posFactor * w[i];
                const float loLimit = -limit * q.negFactor * w[i];
                correction[i] = std::min(std::max(s[i], loLimit), hiLimit) - s[i];
            }
        };
        if (q.preclipPasses > 0) clipCorrection();

        // Phase 5: the pre-clip passes, held by the correction history.
        if (history && q.preclipPasses > 0) {
            progress.wait();
            waited = true;
        }
        for (int32_t pass = 0; pass < q.preclipPasses; ++pass) {
            if (pass > 0) clipCorrection();
            if (history) {
                if (pass == 0) {
                    float values[EnvelopeHistory::kDecimated] = {};
                    for (int32_t j = 0; j < n / 8; ++j) values[j] = std::fabs(correction[8 * j + 4]);
                    updateHistory(shared->correction, values, n);
                }
                heldEnvelope(shared->correction, hold, upperLimitEnvelope, n);
                for (int32_t i = 0; i < n; ++i) {
                    const float h = upperLimitEnvelope[i];
                    correction[i] = std::min(std::max(correction[i], -h), h);
                    s[i] += correction[i];
                }
            } else {
                for (int32_t i = 0; i < n; ++i) s[i] += correction[i];
            }
            if (pass < q.preclipPasses - 1) {
                forward(s, bandScratchArray);  // no staged copy of the transform
                limitToReferenceSpectrumScaledOut(n, bandScratchArray, lowBandReference, 1.0f,
                                                  inverseScale());
                inverseScaled(bandScratchArray, s);
            }
        }
        for (int32_t i = 0; i < n; ++i) secondBand[i] += s[i];
        forward(secondBand, bandScratchArray);
        limitBlockInverse(bandScratchArray, secondBand, q.spectralLimitFlag != 0);
    }
    return waited;
}

// The split of the lowest part and its clip envelopes (phase 6); returns
// the low part's energy for the history.
float ClipStage::lowBandEnvelopes(float clipLevel, float ceiling, int32_t m, int32_t count, bool history)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    const float* w = stageEnvelope();
    // Phase 6: split of the lowest part and its clip envelope.
    const float f2 = q.upperLimitHz;
    forward(secondBand, workBand);
    blockSumMode = static_cast<uint8_t>(
        fftBandMask(workBand, 0.0f, 0.0f, f2, std::min(f2 + 100.0f, fftOrder() >= 12 ? 450.0f : 500.0f)));
    inverse(workBand, workBand);
    // The low part's energy for the history (phase 7, from 0) goes with
    // the envelope's (from 1) in one loop: two chains in flight. Nothing
    // writes workBand between here and phase 7.
    float ex = 1.0f;
    float energy = 0.0f;
    if (history) {
        for (int32_t i = 0; i < n; ++i) {
            secondBand[i] -= workBand[i];
            ex += workBand[i] * workBand[i];
            energy += workBand[i] * workBand[i];
        }
    } else {
        for (int32_t i = 0; i < n; ++i) {
            secondBand[i] -= workBand[i];
            ex += workBand[i] * workBand[i];
        }
    }
    const float top = std::max(q.levelCeiling, (1.0f + q.levelCeiling) * 0.5f);
    if (q.passLevel >= 4) {
        const float flat = std::min(top, (ceiling + clipLevel) * 0.5f);
        for (int32_t i = 0; i < n; ++i) adaptedEnvelope[i] = flat * w[i];
    } else {
        // Both envelopes lift the same low band: one transform serves them.
        // At the same level (bit for bit) they are the same envelope, which
        // is then built once (the limiter's overshoot record aside, which
        // every build writes).
        forward(workBand, lowBandSpectrum);
        buildLowBandEnvelope(workBand, lowBandSpectrum, scratch, upperLimitEnvelope, ceiling, ex);
        // The same envelope is kept in the pass that bounds the upper one.
        const bool sameLevel = !limiterMode() &&
                               std::bit_cast<uint32_t>(ceiling) == std::bit_cast<uint32_t>(clipLevel);
        if (sameLevel) {
            for (int32_t i = 0; i < n; ++i) {
                const float envelope = upperLimitEnvelope[i];
                levelLimitEnvelope[i] = envelope;
                upperLimitEnvelope[i] = std::min(envelope, ceiling * kFullScale * w[i]);
            }
        } else {
            for (int32_t i = 0; i < n; ++i)
                upperLimitEnvelope[i] = std::min(upperLimitEnvelope[i], ceiling * kFullScale * w[i]);
            buildLowBandEnvelope(workBand, lowBandSpectrum, scratch, levelLimitEnvelope, clipLevel, ex);
        }
        if (2 * m >= n) {
            for (int32_t i = 0; i < n; ++i)
                adaptedEnvelope[i] = std::min(std::max(levelLimitEnvelope[i] / kFullScale, clipLevel * w[i]),
                                              top * w[i]);
        } else {
            for (int32_t b = 0; b < count; ++b) {
                float a = subBlockWeight[b];
                float z = subBlockWeight[b];
                for (int32_t j = std::max(b - 2, 0); j <= b; ++j) a = std::min(a, subBlockWeight[j]);
                for (int32_t j = b; j <= std::min(b + 2, count - 1); ++j) z = std::min(z, subBlockWeight[j]);
                for (int32_t j = 0; j < m; ++j) {
                    float u;
                    if (b == 0)
                        u = z;
                    else if (b == count - 1)
                        u = a;
                    else
                        u = a + static_cast<float>(j) * (z - a) / static_cast<float>(m);
                    const int32_t i = b * m + j;
                    const float lower = levelLimitEnvelope[i];
                    const float mix = lower + u * (upperLimitEnvelope[i] - lower);
                    adaptedEnvelope[i] = std::min(
                        std::max(std::max(lower / kFullScale, mix / kFullScale), clipLevel * w[i]),
                        top * w[i]);
                }
            }
        }
    }
    return energy;
}

void ClipStage::clipIterations(const float* spectrum, float lowBandOffset)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    const int32_t m = std::min(n, 512);
    const int32_t count = std::max(n / m, 1);
    const int32_t hold = std::min(static_cast<int32_t>(q.holdTime * sampleRate()),
                                  EnvelopeHistory::kRing - n);
    const bool history = hold >= 2 && shared != nullptr;

    const float power = statisticsBandPower(spectrum, m, count);
    const float level = subBlockClipLevel(power, m, count);

    // Phase 3: low band and bass asymmetry.
    bandToTime(spectrum, secondBand, 0.0f, 0.0f, lowBandOffset + 500.0f, 800.0f);
    float clipLevel = level;
    float ceiling = q.levelCeiling;
    if (q.bassSymmetryOn) bassAsymmetry(spectrum, power, level, &clipLevel, &ceiling);

    const bool waited = lowBandPreclip(level, hold, history);
    const float energy = lowBandEnvelopes(clipLevel, ceiling, m, count, history);

    // Phase 7: the history of the low band's overshoot (of the split's low
    // part, still in workBand). The overshoot and the energy need nothing of
    // the blocks before, so they come ahead of the wait when the pre-clip
    // did not wait already.
    float relief = 0.0f;
    float overshoot[EnvelopeHistory::kDecimated] = {};
    if (history) {
        for (int32_t j = 0; j < n / 8; ++j)
            overshoot[j] = std::max(std::fabs(workBand[8 * j + 4]) - kFullScale * adaptedEnvelope[8 * j + 4],
                                    0.0f);
    }
    if (!waited) progress.wait();
    if (history) {
        updateHistory(shared->level, overshoot, n);
        if (pushBlockLevel(std::sqrt(energy), n)) relief = bassOnsetRelief(workBand, hold, n);
    }

    // Phase 8: exit.
    progress.post(progress.postValue);
    ++blockCount;
    finalLevel = clipLevel;
    finalLevelWithRelief = clipLevel + relief;
}

void ClipStage::buildLowBandEnvelope(const float* x, const float* spectrum, float* work, float* out,
                                     float level, float energy)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    const float* w = stageEnvelope();
    const int32_t c = frequencyToBin(q.lowSplitHz);
    const int32_t e = frequencyToBin(q.upperLimitHz);
    const float inverseLevel = 1.0f / level;
    // The lifted spectrum goes into the band scratch with the inverse's 1/n
    // (after the lift, as the transform's scaled copy rounds them), and the
    // inverse reads it there and writes work: no copy of the spectrum, no
    // scaled copy.
    const FkFftSpec32* spec = fftSpec(fftOrder());
    const float scale = fkFftInvScale32(spec);
    float* const lifted = bandScratchArray;
    const int32_t bins = n / 2 + 1;
    int32_t k = 0;
    for (; k < std::min(c, bins); ++k) {
        lifted[2 * k] = spectrum[2 * k] * inverseLevel * scale;
        lifted[2 * k + 1] = spectrum[2 * k + 1] * inverseLevel * scale;
    }
    for (k = c; k <= e; ++k) {
        const float t = static_cast<float>(k - c) / static_cast<float>(e - c + 1);
        const float lift = 1.0f / ((1.0f - t) * level + t);
        lifted[2 * k] = spectrum[2 * k] * lift * scale;
        lifted[2 * k + 1] = spectrum[2 * k + 1] * lift * scale;
    }
    for (k = std::max(e + 1, std::min(c, bins)); k < bins; ++k) {
        lifted[2 * k] = spectrum[2 * k] * scale;
        lifted[2 * k + 1] = spectrum[2 * k + 1] * scale;
    }
    fkFftInvScaledCCSToR32(lifted, work, n, spec, fftWorkBuffer());
    // out = |x| min(1, K w / (|work| + 0.00001)), four samples side by side
    // (std::min(1, r) is r only when r is below 1); the energy l in order.
    const __m128 one = _mm_set1_ps(1.0f);
    float l = 1.0f;
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 wk = _mm_loadu_ps(work + i);
        const __m128 r = _mm_div_ps(_mm_mul_ps(_mm_set1_ps(kFullScale), _mm_loadu_ps(w + i)),
                                    _mm_add_ps(lanesAbs(wk), _mm_set1_ps(0.00001f)));
        _mm_storeu_ps(out + i, _mm_mul_ps(lanesAbs(_mm_loadu_ps(x + i)), _mm_min_ps(r, one)));
        float squares[4];
        _mm_storeu_ps(squares, _mm_mul_ps(wk, wk));
        l += squares[0];
        l += squares[1];
        l += squares[2];
        l += squares[3];
    }
    for (; i < n; ++i) {
        out[i] = std::fabs(x[i]) * std::min(1.0f, kFullScale * w[i] / (std::fabs(work[i]) + 0.00001f));
        l += work[i] * work[i];
    }
    if (limiterMode())
        computeOvershoot(work, w, 1, kFullScale);
    else
        clampToEnvelopeBySwitch(n, work, w, kFullScale, q.posFactor, q.negFactor);

    // Seven halving steps towards the level whose clipped energy meets the
    // target. A step's sum needs only its level, so every pass sums the
    // levels of the next three steps on either branch (a tree of seven) and
    // then walks down it. A step that keeps its level (its sum equals the
    // target, or one is not a number) leaves it for all later steps, whose
    // sums are the same, so the search ends there. The first pass also sums
    // the clamped energy u that the target needs.
    float v = (level + 1.0f) * 0.5f;
    float s = (1.0f - level) * 0.5f;
    float target = 0.0f;
    const bool wide = wideClipLoopsRun();
    for (int32_t step = 0; step < 7;) {
        float levels[8];
        levels[0] = v;
        levels[7] = v;
        const float s1 = s * 0.5f;
        const float s2 = s1 * 0.5f;
        levels[1] = v + s1;
        levels[2] = v - s1;
        for (int32_t c = 1; c <= 2; ++c) {
            levels[2 * c + 1] = levels[c] + s2;
            levels[2 * c + 2] = levels[c] - s2;
        }
        float scales[8];
        float sums[8];
        for (int32_t c = 0; c < 8; ++c) scales[c] = kFullScale * levels[c];
        if (step == 0) {
            float u = 1.0f;
            if (wide)
                clippedEnergiesWide(x, w, n, scales, sums, work, &u);
            else
                clippedEnergies<true>(x, w, n, scales, sums, work, &u);
            target = (u / l) * energy;
        } else if (wide) {
            clippedEnergiesWide(x, w, n, scales, sums, nullptr, nullptr);
        } else {
            clippedEnergies<false>(x, w, n, scales, sums, nullptr, nullptr);
        }
        for (int32_t node = 0; node < 7 && step < 7; ++step) {
            s *= 0.5f;
            const float a = sums[node];
            if (target > a) {
                v += s;
                node = 2 * node + 1;
            } else if (target < a) {
                v -= s;
                node = 2 * node + 2;
            } else {
                step = 7;
                break;
            }
        }
    }
    const float level2 = kFullScale * v;

    // Runs of clipped samples longer than 48 get one level of their own. The
    // samples below the level are skipped four at a time.
    const __m128 levels2 = _mm_set1_ps(level2);
    i = 0;
    while (i < n) {
        if (i + 4 <= n) {
            const int mask = _mm_movemask_ps(
                _mm_cmpgt_ps(_mm_loadu_ps(out + i), _mm_mul_ps(levels2, _mm_loadu_ps(w + i))));
            if (mask == 0) {
                i += 4;
                continue;
            }
            i += __builtin_ctz(static_cast<unsigned>(mask));
        } else if (!(out[i] > level2 * w[i])) {
            ++i;
            continue;
        }
        const int32_t start = i;
        while (i < n && (out[i] > level2 * w[i] || std::fabs(x[i]) > level2 * w[i])) ++i;
        const int32_t end = i;
        if (start + 48 < end) {
            float d = 0.0f;
            for (int32_t j = start; j < end; ++j) d += std::max(x[j] - out[j], 0.0f);
            float r = level2;
            float h = level2 / 8.0f;
            for (int32_t step = 0; step < 7; ++step) {
                float excess = 0.0f;
                for (int32_t j = start; j < end; ++j) excess += std::max(x[j] - r * w[j], 0.0f);
                if (d < excess)
                    r += h;
                else if (d > excess)
                    r -= h;
                h *= 0.5f;
            }
            for (int32_t j = start; j < end; ++j) out[j] = r * w[j];
        }
    }
    for (int32_t j = 0; j < n; ++j) out[j] = std::max(out[j], level2 * w[j]);
}

// ---- Clip history ----

void ClipStage::updateHistory(EnvelopeHistory& h, const float* v, int32_t n)
{
    const ClipBlockRecord* record = tapContext();
    const int32_t hop = record && record->hop > 0 ? std::min(record->hop, n) : n / 2;
    const int32_t rewind = record ? std::clamp(record->rewind, 0, EnvelopeHistory::kRing) : n - hop;
    const bool overlapped = record && record->overlapped;
    const int32_t values = std::min(n / 8, EnvelopeHistory::kDecimated);
    const int32_t c = hop / 8;
    const int32_t d = values - c;
    auto index = [](int32_t k) { return 8 * k + 4; };

    // 1. Overlap with the previous block's values.
    if (overlapped) {
        const int32_t m = std::max(c, d);
        for (int32_t k = 0; k < values; ++k) {
            float carried = v[k] * tableAt(windowA, index(k));
            if (k < m && k + d < EnvelopeHistory::kDecimated) carried += h.carry[k + d];
            h.carry[k] = carried;
            h.input[k] = carried * tableAt(windowB, index(k));
        }
    } else {
        const float* g = sampleWeight;
        for (int32_t k = 0; k < values; ++k) {
            if (hop >= 8 && k < c) {
                const int32_t at = n - hop + index(k);
                h.input[k] = h.input[k + d] * stageEnvelope()[at] * tableAt(windowA, at) +
                             v[k] * tableAt(windowA, index(k));
            } else {
                h.input[k] = v[k] * tableAt(g, index(k));
            }
        }
    }

    // 2 to 6. Rewind, the four followers and the ring writes.
    int32_t position = wrapRing(h.position - rewind);
    float followers[4];
    for (int32_t i = 0; i < 4; ++i) {
        const float f = h.followers[i];
        followers[i] = (f > -kStateLimit && f < kStateLimit) ? std::max(f, kStateFloor) : 0.0f;
    }
    const float p = 2.0f * params().releaseRate / sampleRate();
    const float decays[4] = {std::pow(std::ldexp(1.0f, -16), p), std::pow(std::ldexp(1.0f, -8), p),
                             std::pow(0.0625f, p), std::pow(0.25f, p)};
    const float headroom[4] = {4.0f, 2.0f, 1.4142135f, 1.1892071f};
    for (int32_t k = 0; k < values; ++k) {
        const float x = h.input[k];
        float e = 0.0f;
        for (int32_t i = 0; i < 4; ++i) {
            followers[i] = std::max(followers[i] * decays[i], x);
            const float scaled = headroom[i] * followers[i];
            e = i == 0 ? scaled : std::min(e, scaled);
        }
        forRingRuns(position, 8, [&](int32_t from, int32_t to, int32_t offset) {
            std::fill(h.ring + from + offset, h.ring + to + offset, e);
        });
        position = position + 8 < EnvelopeHistory::kRing ? position + 8
                                                         : position + 8 - EnvelopeHistory::kRing;
        if (k == c - 1) {
            std::copy(followers, followers + 4, h.followers);
            h.position = position;
        }
    }
    h.position = position;
}

void ClipStage::heldEnvelope(const EnvelopeHistory& h, int32_t hold, float* held, int32_t n) const
{
    forRingRuns(wrapRing(h.position - n - hold), n, [&](int32_t from, int32_t to, int32_t offset) {
        for (int32_t i = from; i < to; ++i) held[i] = stageEnvelope()[i] * h.ring[i + offset];
    });
}

bool ClipStage::pushBlockLevel(float level, int32_t n)
{
    StageSharedBuffer& s = *shared;
    constexpr int32_t kLevels = StageSharedBuffer::kBlockLevels;
    int32_t index = std::clamp(s.blockLevelIndex, 0, kLevels - 1);
    s.blockLevels[index] = level;
    const int32_t a = std::max(4096 / std::max(n, 1), 1);
    float rise = 1.0f;
    float base = 1.0f;
    auto at = [&](int32_t j) { return s.blockLevels[((j % kLevels) + kLevels) % kLevels]; };
    for (int32_t j = 0; j < a; ++j) {
        rise += at(index - j);
        base += at(index - a - 1 - j);
    }
    s.blockLevelIndex = index >= kLevels - 1 ? 0 : index + 1;
    return rise > 1.125f * base;
}

float ClipStage::bassOnsetRelief(const float* lowBand, int32_t hold, int32_t n)
{
    const StageParameters& q = params();
    const EnvelopeHistory& h = shared->level;
    const float* w = stageEnvelope();
    const float* g = sampleWeight ? sampleWeight : stageEnvelope();
    float largest = 0.0f;
    forRingRuns(wrapRing(h.position - n - hold), n, [&](int32_t from, int32_t to, int32_t offset) {
        for (int32_t i = from; i < to; ++i) {
            const float e = adaptedEnvelope[i];
            const float over = std::max(std::fabs(lowBand[i]) - kFullScale * e, largest);
            const float held = w[i] * h.ring[i + offset];
            if (!(over > held)) continue;
            const float r = (over - held) / kFullScale;
            const float cap1 = std::max(w[i] * q.reliefCeiling - e, largest);
            const float r1 = std::min(r, cap1);
            float raise;
            if (!q.stageMode) {
                const float cap2 = std::max(w[i] * q.levelCeiling - e, largest);
                raise = r1 - q.reliefDamping * std::min(cap2, r1);
            } else {
                raise = std::min(r1 - q.reliefDamping * (w[i] * q.levelCeiling - e), r1);
            }
            adaptedEnvelope[i] = e + raise;
            largest = std::max(largest, raise * std::min(g[i], 4.0f));
        }
    });
    return largest;
}

}  // namespace velorin
