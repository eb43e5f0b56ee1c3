// Band passes of a clip stage around its clip loop: the bass limit and band
// sum with the spectral peak map, the segment envelope clamp, the frame
// limits of the STFT steps and the composite route's steps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

#include "clipping/ClipKernels.h"
#include "clipping/ClipStage.h"
#include "clipping/ClipWideLoops.h"
#include "clipping/StageMath.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "dsp/LayoutHelpers.h"
#include "dsp/LimitToReference.h"
#include "dsp/SseMath.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

using namespace stagemath;

constexpr float kNoClip = 65536.0f;

inline float magnitude(const float* x, int32_t k)
{
    return std::sqrt(x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
}

}  // namespace

// ---- Bass limit and band sum ----

void ClipStage::bandSplitPass(float* work, float* output, float* bassBand)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    const int32_t half = n / 2;
    float* c = sumScratch;
    // Four samples at a time (n is a power of two of 256 or more), each as
    // the scalar form: std::clamp(y, -l, l) is min(max(y, -l), l), and
    // std::max(y, -l) and std::min(m, l) are _mm_max_ps(-l, y) and
    // _mm_min_ps(l, m), not-a-number operands included.
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 factor = _mm_set1_ps(q.bandLimitFactor);
    auto clampToLimit = [&](int32_t i, __m128 y) {
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_loadu_ps(workBand + i), _mm_loadu_ps(secondBand + i)),
                                      _mm_loadu_ps(thirdBand + i));
        const __m128 l = _mm_mul_ps(factor, lanesAbs(sum));
        return _mm_min_ps(l, _mm_max_ps(_mm_xor_ps(l, signBit), y));
    };
    if (q.stageMode == 1) {
        for (int32_t i = 0; i < n; i += 4) {
            const __m128 y = clampToLimit(i, _mm_loadu_ps(c + i));
            _mm_storeu_ps(c + i, y);
            _mm_storeu_ps(bassBand + i, _mm_add_ps(_mm_loadu_ps(bassBand + i), y));
        }
    } else {
        gateBelowPeakFraction(work, c, q.imdGateFraction);
        // Zero up to the knee e, slope 2 beyond it up to the identity, by
        // the sign of x; std::min(d, a) is _mm_min_ps(a, d).
        const __m128 knee = _mm_set1_ps(q.bassKneeLevel);
        const __m128 fullScale = _mm_set1_ps(kFullScale);
        const __m128 two = _mm_set1_ps(2.0f);
        for (int32_t i = 0; i < n; i += 4) {
            const __m128 e = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(stageEnvelope() + i), knee), fullScale);
            const __m128 x = _mm_loadu_ps(c + i);
            const __m128 a = lanesAbs(x);
            const __m128 d = _mm_min_ps(a, _mm_mul_ps(two, _mm_sub_ps(a, e)));
            const __m128 shaped = lanesCopySign(d, x);
            const __m128 y = _mm_andnot_ps(_mm_cmple_ps(a, e), shaped);
            _mm_storeu_ps(c + i, clampToLimit(i, y));
        }
        // The spectrum in the band scratch: no staged copy of the transform.
        forward(c, bandScratchArray);
        bandMaskInverse(bandScratchArray, c, 0.0f, 0.0f, 200.0f, 300.0f);
        for (int32_t i = 0; i < n; ++i) bassBand[i] += c[i];
    }
    sumBandsWithPrevious(n, output, workBand, secondBand, thirdBand, bassBand, lowScratch);

    // The spectral peak map of the correction (stage mode 1).
    if (!(q.stageMode == 1)) return;
    forward(c, work);
    const float ratio = q.highLowRatioEnable ? highOverLowRatio(work) : 1.0f;
    float* m = upperBandCeiling();
    for (int32_t k = 0; k <= half; ++k) {
        const float s = magnitude(work, k);
        m[k] = q.peakMapPlain ? s + 1e-8f : s * ((weightsBlock[k] - 1.0f) * ratio + 1.0f) + 1e-8f;
    }
    const float slope = sampleRate() * q.peakMapSlope * 0.01f / static_cast<float>(n);
    const float decay = slope <= 1.0f ? 1.0f - slope : 0.0f;
    float p = 0.0f;
    for (int32_t k = 0; k <= half; ++k) {
        bandMask()[k] = m[k] >= p ? 1 : 0;
        p = std::max(p, m[k]) * decay;
    }
    for (int32_t k = half; k >= 0; --k) {
        if (m[k] >= p) {
            p = m[k] * decay;
        } else {
            bandMask()[k] = 0;
            p *= decay;
        }
    }
}

// ---- Segment envelope clamp ----

namespace {

// The bass term from the tonality of the bass source's spectrum: bias less
// the peak over the mean of the bins to 160 Hz (and one beyond), within
// 0 .. 0.125; 0 without a bias or where the bins do not fit.
float bassTonalityTerm(const float* spectrum, int32_t n, float fs, float bias)
{
    float bassTerm = 0.0f;
    const int32_t nb = static_cast<int32_t>(static_cast<float>(n) * 160.0f / fs);
    if (bias > 0.0f && nb + 1 > 4 && nb + 1 <= n / 2) {
        float peak = 0.1f;
        float sum = 0.1f;
        for (int32_t k = 0; k <= nb; ++k) {
            const float mk = magnitude(spectrum, k);
            peak = std::max(peak, mk);
            sum += mk;
        }
        sum += magnitude(spectrum, nb + 1);
        bassTerm = std::clamp(bias - peak / ((sum / static_cast<float>(nb + 2)) * static_cast<float>(nb + 1)),
                              0.0f, 0.125f);
    }
    return bassTerm;
}

// Window levels: the sums over the 50 samples from 25 k, eight windows a
// register where the wide clip loops run, then four side by side, each
// adding its samples in order (a last group of fewer windows repeats the
// last window in its spare lanes). The loudest window's level.
float bassWindowLevels(const float* e, const float* a, const float* b, int32_t windows, float* u, float* v)
{
    float loudest = 0.0f;
    const int32_t eightsDone = wideClipLoopsRun() ? bassWindowLevelsEight(e, a, b, windows, u, v, &loudest)
                                                  : 0;
    for (int32_t k = eightsDone; k < windows; k += 4) {
        int32_t from[4];
        for (int32_t t = 0; t < 4; ++t) from[t] = 25 * std::min(k + t, windows - 1);
        auto gather = [&](const float* x, int32_t j) {
            return _mm_setr_ps(x[from[0] + j], x[from[1] + j], x[from[2] + j], x[from[3] + j]);
        };
        __m128 su = _mm_set1_ps(0.001f);
        __m128 sv = su;
        __m128 sp = su;
        for (int32_t j = 0; j < 50; ++j) {
            const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), gather(e, j));
            const __m128 aj = gather(a, j);
            const __m128 as = _mm_mul_ps(aj, inverse);
            const __m128 bs = _mm_mul_ps(gather(b, j), inverse);
            su = _mm_add_ps(su, _mm_mul_ps(as, as));
            sv = _mm_add_ps(sv, _mm_mul_ps(bs, bs));
            sp = _mm_add_ps(sp, _mm_mul_ps(aj, aj));
        }
        float sums[3][4];
        _mm_storeu_ps(sums[0], su);
        _mm_storeu_ps(sums[1], sv);
        _mm_storeu_ps(sums[2], sp);
        for (int32_t t = 0; t < std::min(4, windows - k); ++t) {
            u[k + t] = std::sqrt(sums[0][t]);
            v[k + t] = std::sqrt(sums[1][t]);
            loudest = std::max(loudest, std::sqrt(sums[2][t]));
        }
    }
    return loudest;
}

// The smallest ratio of the loud windows (from 2) and the smallest of the
// largest v around each of them (from 1e14).
struct LoudWindowMinima {
    float t;
    float uMin;
};

// Ratios of the windows' levels (the largest of v / u of a window and its
// neighbours, 1 at the ends) and the minima of the loud windows.
LoudWindowMinima windowRatios(float* r, const float* u, const float* v, int32_t windows, int32_t n,
                              float loudLimit)
{
    r[0] = r[1] = 1.0f;
    for (int32_t k = std::max(windows - 2, 0); k <= windows; ++k) r[k] = 1.0f;
    float t = 2.0f;
    float uMin = 1e14f;
    for (int32_t k = 2; k <= windows - 3; ++k) {
        r[k] = std::max({v[k - 1] / u[k - 1], v[k] / u[k], v[k + 1] / u[k + 1]});
        if (n > 299 && u[k] > loudLimit) {
            t = std::min(t, r[k]);
            uMin = std::min(uMin, std::max({v[k - 1], v[k], v[k + 1]}));
        }
    }
    return {t, uMin};
}

// Percentile floor of the ratios (the histogram's last entry takes no
// part); the histogram is left clear.
float ratioPercentileFloor(const float* r, int32_t windows, int32_t* histogram)
{
    for (int32_t k = 0; k < windows; ++k) {
        // Converted only within range: a ratio that is not a number counts
        // in the first entry.
        const float scaled = 1024.0f * r[k] + 0.5f;
        if (scaled >= 1024.0f) continue;
        ++histogram[scaled > 0.0f ? static_cast<int32_t>(scaled) : 0];
    }
    int32_t running = 0;
    int32_t found = 0;
    const int32_t limit = windows / 5;
    for (int32_t j = 0; j < 1024; ++j) {
        running += histogram[j];
        histogram[j] = 0;
        if (running <= limit) found = j;
    }
    const float pLevel = static_cast<float>(found + 1) / 1024.0f;
    return 3.0f * (pLevel - 1.0f) + 1.0f;
}

// Variation term: each ratio raised to the floor and to t by a factor that
// grows with the variation of the levels around its window, at most 1.
void applyVariationTerm(float* r, const float* u, int32_t windows, float floorR, float t)
{
    for (int32_t j = 0; j < windows; ++j) {
        float d = 0.0f;
        for (int32_t mIndex = std::max(1, j - 16); mIndex <= std::min(j + 16, windows - 1); ++mIndex)
            d += (1.0f - 0.05f * static_cast<float>(std::abs(mIndex - j))) * std::fabs(u[mIndex] - u[j]);
        const float qv = d / u[j];
        const float beta = qv >= 2.9999924f ? 0.0125f * qv + 1.0125f : 1.05f;
        r[j] = std::min(1.0f, std::max({r[j], floorR, beta * t}));
    }
}

// A walk over the ratios from `from` in direction `step` to `end` that
// follows the falling ratios; -1 when it found no value below the start.
int32_t ratioValley(const float* r, int32_t from, int32_t step, float startValue, int32_t end)
{
    float minimum = startValue;
    int32_t index = -1;
    for (int32_t k = from; step > 0 ? k < end : k >= end; k += step) {
        if (r[k] < minimum) {
            minimum = r[k];
            index = k;
        } else if (!(r[k] <= minimum + 0.2f * (startValue - minimum))) {
            break;
        }
    }
    return index;
}

// The allowances of windows from .. to - 1 (by `step`) raised from x by
// d a window, at most 1.
void extendAllowance(float* allowance, int32_t from, int32_t step, int32_t end, float x, float d)
{
    for (int32_t k = from; step > 0 ? k < end : k >= end; k += step) {
        x = std::min(x + d, 1.0f);
        allowance[k] = std::min(allowance[k], x);
    }
}

// Allowances from the valleys around the peaks of the ratios: lines
// between the valleys each side of a peak, extended from the first and
// the last valley to the ends.
void valleyAllowances(const float* r, float* allowance, int32_t windows)
{
    std::fill(allowance, allowance + windows, 1.0f);
    if (!(windows - 2 > 2)) return;
    int32_t v1 = -1;
    if (r[2] >= r[3] || windows == 5) {
        const int32_t index = ratioValley(r, 4, 1, r[2], windows);
        if (index >= 0 && index < 19) v1 = index;
    }
    int32_t v2 = -1;
    for (int32_t k = 3; k <= windows - 3; ++k) {
        if (!(r[k - 1] <= r[k] && (r[k] > r[k + 1] || k == windows - 3))) continue;
        const int32_t right = ratioValley(r, k + 2, 1, r[k], windows);
        const int32_t left = ratioValley(r, k - 2, -1, r[k], 1);
        if (left >= 0 && right >= 0) {
            for (int32_t mIndex = left + 1; mIndex < right; ++mIndex) {
                const float line = r[left] + (r[right] - r[left]) * static_cast<float>(mIndex - left) /
                                                 static_cast<float>(right - left);
                allowance[mIndex] = std::min(allowance[mIndex], line);
            }
        }
        if (k == windows - 3) v2 = (left >= 0 && (right < 0 ? -1 : right) - left < 20) ? left : -1;
    }
    if (v1 > 0 && allowance[v1 + 1] < 1.0f && allowance[v1 + 2] < 1.0f) {
        const float d = std::fabs(allowance[v1 + 1] - allowance[v1 + 2]);
        extendAllowance(allowance, v1 - 1, -1, 0, allowance[v1 + 1], d);
    }
    if (v2 >= 2 && allowance[v2 - 1] < 1.0f && allowance[v2 - 2] < 1.0f && v2 + 1 < windows) {
        const float d = std::fabs(allowance[v2 - 1] - allowance[v2 - 2]);
        extendAllowance(allowance, v2 + 1, 1, windows, allowance[v2 - 1], d);
    }
}

// Allowance scale and averaging: each allowance times scale, at most 1;
// unless per window, the inner windows take the mean of those below 1.
// The root mean square of the inner windows' levels, 0 if not averaged.
float scaleAndAverageAllowances(float* allowance, const float* u, int32_t windows, float scale,
                                bool perWindow)
{
    for (int32_t k = 0; k < windows; ++k) allowance[k] = std::min(allowance[k] * scale, 1.0f);
    float average = 0.0f;
    if (!perWindow && windows > 4) {
        float squares = 0.0f;
        float below = 0.0f;
        int32_t belowCount = 0;
        for (int32_t k = 2; k <= windows - 3; ++k) {
            squares += u[k] * u[k];
            if (allowance[k] < 1.0f) {
                below += allowance[k];
                ++belowCount;
            }
        }
        average = std::sqrt(squares / static_cast<float>(windows - 4));
        const float mean = belowCount > 0 ? below / static_cast<float>(belowCount) : 1.0f;
        for (int32_t k = 2; k <= windows - 3; ++k) allowance[k] = mean;
    }
    return average;
}

}  // namespace

void ClipStage::clampBassToEnvelope(float* spectrum, const float* a, const float* b, float* q, const float* s)
{
    const StageParameters& prm = params();
    const int32_t n = fftSize();
    const int32_t windows = std::min(n / 25 - 1, kMaxWindows - 2);
    const float* e = stageEnvelope();
    const float* w = sampleWeight ? sampleWeight : stageEnvelope();
    if (windows < 1) return;

    forward(s, spectrum);
    const float bassTerm = bassTonalityTerm(spectrum, n, sampleRate(), prm.bassTonalityBias);
    float* u = windowLevelA;
    float* v = windowLevelB;
    const float loudLimit = 0.5f * bassWindowLevels(e, a, b, windows, u, v);
    float* r = segmentRatios;
    const LoudWindowMinima loud = windowRatios(r, u, v, windows, n, loudLimit);
    const float floorR = ratioPercentileFloor(r, windows, levelHistogram);
    applyVariationTerm(r, u, windows, floorR, loud.t);
    float* allowance = segmentAllowance;
    valleyAllowances(r, allowance, windows);
    const float scale = 1.0f + std::clamp(prm.allowanceBias + bassTerm, 0.0f, 1.0f);
    const float average = scaleAndAverageAllowances(allowance, u, windows, scale,
                                                    prm.perWindowAllowance != 0);

    // Gains per window, in steps of 128.
    for (int32_t k = 0; k < windows; ++k) {
        const float lambda = std::max(std::max(u[k], average) * allowance[k], loud.uMin);
        if (0.95f * u[k] < lambda) {
            segmentGains[k] = kNoClip;
            continue;
        }
        for (int32_t i = 25 * k; i < 25 * k + 50; ++i) {
            // Converted only within range: not a number counts at level 0.
            const float scaled = std::fabs(b[i] * w[i]) / 128.0f + 0.75f;
            const int32_t level = scaled < 512.0f ? (scaled > 0.0f ? static_cast<int32_t>(scaled) : 0) : 512;
            ++levelHistogram[level];
        }
        const float limit2 = lambda * lambda;
        float below = 0.0f;  // sum of the squares of the levels under j
        int32_t above = 50;  // samples at level j or higher
        int32_t best = 0;    // the last level j that fits the limit
        auto fits = [&](int32_t j) {
            const float tj = 128.0f * static_cast<float>(j);
            return below + static_cast<float>(above) * tj * tj <= limit2;
        };
        int32_t j = 0;
        while (j <= 512) {
            if (levelHistogram[j] == 0) {
                // A run of empty levels leaves below and above as they
                // are (adding 0 to a sum of squares keeps it), and the
                // test's left side grows with j: the levels that fit are
                // the first part of the run, its last one found by halving.
                int32_t end = j + 1;
                while (end <= 512 && levelHistogram[end] == 0) ++end;
                if (fits(j)) {
                    int32_t lo = j;
                    int32_t hi = end - 1;
                    while (lo < hi) {
                        const int32_t mid = lo + (hi - lo + 1) / 2;
                        if (fits(mid))
                            lo = mid;
                        else
                            hi = mid - 1;
                    }
                    best = lo;
                }
                j = end;
                continue;
            }
            if (fits(j)) best = j;
            const float lj = 128.0f * static_cast<float>(j);
            below += static_cast<float>(levelHistogram[j]) * lj * lj;
            above -= levelHistogram[j];
            levelHistogram[j] = 0;
            ++j;
        }
        segmentGains[k] = 128.0f * static_cast<float>(best);
    }
    clampToSegmentEnvelope(q);
}

void ClipStage::clampToSegmentEnvelope(float* q) const
{
    const int32_t n = fftSize();
    const float* e = stageEnvelope();
    const float* g = segmentGains;
    for (int32_t i = 0; i < std::min(12, n); ++i) {
        const float l = e[i] * g[0];
        q[i] = std::clamp(q[i], -l, l);
    }
    if (n < 100) return;
    const int32_t segments = n / 25 - 3;
    if (wideClipLoopsRun()) {
        clampToSegmentGainsEight(q, e, g, segments);
        return;
    }
    for (int32_t k = 1; k <= segments; ++k) {
        for (int32_t j = 0; j < 25; ++j) {
            const int32_t i = 12 + 25 * k + j;
            const float weight = 0.04f * static_cast<float>(j);
            const float l = e[i] * ((1.0f - weight) * g[k] + weight * g[k + 1]);
            q[i] = std::clamp(q[i], -l, l);
        }
    }
}

// ---- Frame limits ----

bool ClipStage::limitToFrameCeilings(float* buffer, int32_t frameOrder, int32_t frameSize, int32_t fadeLength,
                                     float* signal, const float* referenceSamples, float* reference,
                                     bool buildCeilings, bool referenceReady)
{
    const int32_t n = fftSize();
    const int32_t c = frameSize;
    const int32_t hop = c - fadeLength;
    if (n < c || hop <= 0 || c > 256) return true;
    const int32_t top = c / 2;
    // Spectra in the band scratch: no staged copy of the transforms.
    float* const spectrum = bandScratchArray;
    if (buildCeilings) {
        for (int32_t s = 0, f = 0; s <= n - c && f < shortRowsReady(); s += hop, ++f) {
            copyWithEdgeFades(buffer, referenceSamples + s, c, fadeLength, s > 0, s < n - c, frameWindow);
            forwardOrder(frameOrder, buffer, spectrum);
            float* row = ceilingShort() + f * kShortRowFloats;
            int32_t k0 = 0;
            for (; k0 + 4 <= top + 1; k0 += 4)
                _mm_storeu_ps(frameMagnitude + k0,
                              _mm_add_ps(binMagnitudes4(spectrum, k0), _mm_set1_ps(1e-8f)));
            for (; k0 <= top; ++k0) frameMagnitude[k0] = magnitude(spectrum, k0) + 1e-8f;
            neighbourCeilingPairs(frameMagnitude, top, row);
            row[2 * (top + 1)] = row[2 * (top + 1) + 1] = 0.0f;
        }
        if (!referenceReady) forward(referenceSamples, reference);
    }
    // The frames' limits take the inverse's 1/n (the clamped DC too, value
    // by value as the kit's scaled copy), so the inverse reads the spectrum
    // as it is.
    const FkFftSpec32* frameSpec = fftSpec(frameOrder);
    const float frameScale = fkFftInvScale32(frameSpec);
    auto framePass = [&](const float* source, float* target) {
        for (int32_t s = 0, f = 0; s <= n - c && f < shortRowsReady(); s += hop, ++f) {
            const float* row = ceilingShort() + f * kShortRowFloats;
            copyWithEdgeFades(buffer, source + s, c, fadeLength, s > 0, s < n - c, frameWindow);
            forwardOrder(frameOrder, buffer, spectrum);
            const float dc = spectrum[0];
            limitFrameForScaledInverse(c, spectrum, row, 1.0f, frameScale);
            spectrum[0] = std::clamp(dc, -2.0f * row[0], 2.0f * row[0]) * frameScale;
            fkFftInvScaledCCSToR32(spectrum, buffer, c, frameSpec, fftWorkBuffer());
            overlapAddWithEdgeFades(buffer, target + s, c, fadeLength, s > 0, s < n - c, frameWindow);
        }
    };
    framePass(signal, altSignal());
    forward(altSignal(), spectrum);
    limitToReferenceSpectrumScaledOut(n, spectrum, reference, 1.0f, inverseScale());
    inverseScaled(spectrum, altSignal());
    framePass(altSignal(), signal);
    // The frames write both rows whole (the first frame's rising edge and
    // the last's falling edge copied, every other value added onto the
    // frame before's stored edge) when they reach the block's end.
    const int32_t frames = (n - c) / hop + 1;
    return (n - c) % hop == 0 && frames <= shortRowsReady();
}

// ---- Steps of the composite route ----

void ClipStage::lowBandGainPass(float a, float b)
{
    applyWorkGain(static_cast<int32_t>(a), static_cast<int32_t>(b));
}

void ClipStage::frameEnergyPass(int32_t n, const float* a, float* b)
{
    // The alternate route's frame pass hands A through: B = A.
    if (a != b && n > 0) std::copy(a, a + n, b);
}

void ClipStage::spectralCeilingPass(float* p1, const float* a, int32_t n) const
{
    // The alternate route's ceiling pass hands A through: P1's spectrum
    // (bins 0 .. n/2, packed in pairs) becomes A's.
    if (p1 != a && n > 0) std::copy(a, a + n + 2, p1);
}

}  // namespace velorin
