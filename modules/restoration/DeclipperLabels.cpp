// Stage 3 of the clip analysis: labels of the clipped samples of the tilted
// frame (1 positive, 2 negative) and the veil rows, the frame's two-sided
// peak envelope.
#include <atomic>
#include <cmath>
#include <cstring>

#include <immintrin.h>

#include "dsp/SseMath.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/LibraryMinMax.h"
#include "modules/restoration/RestorationWideLoops.h"

namespace velorin {

namespace {

constexpr int32_t kNeighbourhood = 10;

std::atomic<bool> pairedVeilsOn{true};

// One veil's peak hold (see DeclipperChannel::buildVeil): the held value
// and its fall, and one sample's step.
struct VeilHold {
    float sign, gN, q, afterPeak;
    float prev = 0.0f, g;
    VeilHold(float signIn, float gNIn, float qIn, float afterPeakIn)
        : sign(signIn)
        , gN(gNIn)
        , q(qIn)
        , afterPeak(afterPeakIn)
        , g(gNIn)
    {}
    float operator()(float x)
    {
        const float c = prev * g;
        if (x > c) {
            prev = x;
            g = afterPeak;
        } else {
            prev = c;
            g = sseMin(g + q, gN);
        }
        return sign * prev;
    }
};

// Both veils of the tilted frame in one pass each way: the two holds'
// serial chains run side by side, each with buildVeil's steps in their order.
void buildVeilPair(const float* __restrict tilted, float* __restrict plus, float* __restrict minus, int32_t n,
                   float gN, float gS, float q)
{
    const float afterPeak = sseMin(gS + q, gN);
    VeilHold up(1.0f, gN, q, afterPeak);
    VeilHold down(-1.0f, gN, q, afterPeak);
    for (int32_t j = 0; j < n; ++j) {
        const float x = tilted[j];
        plus[j] = up(1.0f * x);
        minus[j] = down(-1.0f * x);
    }
    up.g = down.g = gN;
    for (int32_t j = n - 1; j >= 0; --j) {
        plus[j] = up(1.0f * plus[j]);
        minus[j] = down(-1.0f * minus[j]);
    }
}

// The labels' third and fourth steps eight samples a step in 256-bit
// registers from sample 0 while k + 8 <= n, the labels as the lanes' bits;
// return the first sample left. Each lane takes the one-sample step's
// assignments in their order as picks (the comparisons fail for NaN as the
// one-sample ones do).
__attribute__((target("avx"))) int32_t definiteLabelsEight(const float* y, int32_t* labels, int32_t n,
                                                           const ClipLevels& v, bool raised)
{
    const __m256 ones = _mm256_castsi256_ps(_mm256_set1_epi32(1));
    const __m256 twos = _mm256_castsi256_ps(_mm256_set1_epi32(2));
    const __m256 zero = _mm256_setzero_ps();
    const __m256 definitePlus = _mm256_set1_ps(v.definitePlus);
    const __m256 definiteMinus = _mm256_set1_ps(-v.definiteMinus);
    const __m256 raisedPlus = _mm256_set1_ps(v.maybeRaisedPlus);
    const __m256 raisedMinus = _mm256_set1_ps(-v.maybeRaisedMinus);
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        auto* at = reinterpret_cast<float*>(labels + k);
        const __m256 x = _mm256_loadu_ps(y + k);
        __m256 l = _mm256_blendv_ps(_mm256_loadu_ps(at), ones, _mm256_cmp_ps(x, definitePlus, _CMP_GE_OQ));
        const __m256 beyondMinus = _mm256_cmp_ps(x, definiteMinus, _CMP_LE_OQ);
        l = _mm256_blendv_ps(l, twos, beyondMinus);
        if (raised) {
            const __m256 positive = _mm256_cmp_ps(x, zero, _CMP_GT_OQ);
            const __m256 insidePlus = _mm256_and_ps(_mm256_andnot_ps(beyondMinus, positive),
                                                    _mm256_cmp_ps(x, raisedPlus, _CMP_LT_OQ));
            const __m256 insideMinus = _mm256_and_ps(
                _mm256_andnot_ps(positive, _mm256_cmp_ps(x, zero, _CMP_LT_OQ)),
                _mm256_cmp_ps(x, raisedMinus, _CMP_GT_OQ));
            l = _mm256_andnot_ps(_mm256_or_ps(insidePlus, insideMinus), l);
        }
        _mm256_storeu_ps(at, l);
    }
    return k;
}

__attribute__((target("avx"))) int32_t vetoInsideVeilsEight(const float* y, const float* veilMinus,
                                                            const float* veilPlus, float margin,
                                                            int32_t* labels, int32_t n)
{
    const __m256 margins = _mm256_set1_ps(margin);
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        auto* at = reinterpret_cast<float*>(labels + k);
        const __m256 x = _mm256_loadu_ps(y + k);
        const __m256 inside = _mm256_and_ps(
            _mm256_cmp_ps(x, _mm256_mul_ps(_mm256_loadu_ps(veilMinus + k), margins), _CMP_GT_OQ),
            _mm256_cmp_ps(x, _mm256_mul_ps(_mm256_loadu_ps(veilPlus + k), margins), _CMP_LT_OQ));
        _mm256_storeu_ps(at, _mm256_andnot_ps(inside, _mm256_loadu_ps(at)));
    }
    return k;
}

}  // namespace

void DeclipperChannel::labelClippedSamples(const ClipLevels& v, bool permitted)
{
    const DeclipperSettings& s = parameters.settings;
    const int32_t n = fftSize();
    const float* y = tilted;
    std::memset(labels, 0, sizeof(int32_t) * n);

    if (permitted) {
        // 1. Candidates: samples beyond the clip level, and the gaps between
        // two of one sign when every sample between stayed beyond the maybe
        // threshold of that sign.
        int32_t p = 0;
        float a = 0.0f;
        float lo = 32767.0f;
        float hi = -32768.0f;
        const float clipPlus = static_cast<float>(v.clipPlus);
        const float clipMinus = static_cast<float>(v.clipMinus);
        for (int32_t i = 0; i < n; ++i) {
            const float x = y[i];
            if (x >= v.maybePlus) {
                if (x < clipPlus) {
                    lo = libraryFmin(lo, x);
                    hi = libraryFmax(hi, x);
                } else {
                    if (a >= v.maybePlus && lo >= v.maybePlus) {
                        for (int32_t k = p + 1; k < i; ++k) labels[k] = 1;
                    }
                    labels[i] = 1;
                    p = i;
                    a = lo = hi = x;
                }
            } else if (x <= -v.maybeMinus) {
                if (x > -clipMinus) {
                    lo = libraryFmin(lo, x);
                    hi = libraryFmax(hi, x);
                } else {
                    if (-v.maybeMinus >= a && -v.maybeMinus >= hi) {
                        for (int32_t k = p + 1; k < i; ++k) labels[k] = 2;
                    }
                    labels[i] = 2;
                    p = i;
                    a = lo = hi = x;
                }
            } else {
                a = 0.0f;
            }
        }

        // 2. Run checks on every maximal run of equal labels that is longer
        // than one sample and ends before the last sample.
        int32_t i = 0;
        while (i < n) {
            if (labels[i] == 0) {
                ++i;
                continue;
            }
            int32_t j = i;
            while (j + 1 < n && labels[j + 1] == labels[i]) ++j;
            const int32_t length = j - i + 1;
            if (length >= 2 && j < n - 1) {
                if (labels[i] == 1)
                    checkRun(i, length, v.likelyPlus, 1.0f);
                else
                    checkRun(i, length, v.likelyMinus, -1.0f);
            }
            i = j + 1;
        }

        // 3. Samples beyond the definite thresholds; with the raised maybe
        // thresholds also the clearing inside them.
        const bool wide = wideRestorationLoopsRun();
        for (int32_t k = wide ? definiteLabelsEight(y, labels, n, v, s.raiseMaybe != 0) : 0; k < n; ++k) {
            const float x = y[k];
            if (x >= v.definitePlus) labels[k] = 1;
            if (!s.raiseMaybe) {
                if (x <= -v.definiteMinus) labels[k] = 2;
            } else if (x > 0.0f) {
                if (x <= -v.definiteMinus)
                    labels[k] = 2;
                else if (x < v.maybeRaisedPlus)
                    labels[k] = 0;
            } else {
                if (x <= -v.definiteMinus) labels[k] = 2;
                if (x < 0.0f && x > -v.maybeRaisedMinus) labels[k] = 0;
            }
        }
    }

    // 4. Veils, and the veto of samples well inside them.
    buildVeils();
    for (int32_t k = wideRestorationLoopsRun()
                         ? vetoInsideVeilsEight(y, veilMinus, veilPlus, s.veilMargin, labels, n)
                         : 0;
         k < n; ++k) {
        if (y[k] > veilMinus[k] * s.veilMargin && y[k] < veilPlus[k] * s.veilMargin) labels[k] = 0;
    }
}

// A negative run is checked as the positive run of the negated frame.
void DeclipperChannel::checkRun(int32_t s, int32_t n, float likely, float sign)
{
    const DeclipperSettings& p = parameters.settings;
    auto y = [&](int32_t k) { return sign * tilted[k]; };
    const int32_t h = n / 2;
    float m1 = -32768.0f, m2 = -32768.0f;
    int32_t p1 = 0, p2 = 0;
    for (int32_t k = 0; k < h; ++k) {
        if (y(s + k) > m1) {
            m1 = y(s + k);
            p1 = k;
        }
    }
    for (int32_t k = 0; k < n - h; ++k) {
        if (y(s + h + k) > m2) {
            m2 = y(s + h + k);
            p2 = k;
        }
    }
    // The line through the two peaks, lowered by the margin, with a damped
    // slope: samples below it cannot be part of a flat top.
    const int32_t d = h + p2 - p1;
    const float g = (m2 - m1) / static_cast<float>(d);
    const float damp = libraryFmin(8.0f * static_cast<float>(d) / static_cast<float>(n), 1.0f);
    const float slope = damp * g * (n <= 12 ? static_cast<float>(n) / 12.0f : 1.0f);
    const float mid = libraryFmax(m1 + g * static_cast<float>(h - p1), m2 - g * static_cast<float>(p2));
    const float base = mid - std::fabs(libraryFmax(m1, m2)) * p.straightLineMargin -
                       static_cast<float>(h) * slope;
    for (int32_t k = 0; k < n; ++k) {
        const float x = y(s + k);
        if (base + static_cast<float>(k) * slope > x && likely > x) labels[s + k] = 0;
    }
    if (!p.shortTermMarginOn) return;
    // A sample with larger spikes within ten samples on both sides.
    for (int32_t j = s; j < s + n; ++j) {
        float before = 0.0f, after = 0.0f;
        for (int32_t k = (j - kNeighbourhood > 0 ? j - kNeighbourhood : 0); k < j; ++k)
            before = libraryFmax(before, y(k));
        for (int32_t k = j; k < (j + kNeighbourhood < fftSize() ? j + kNeighbourhood : fftSize()); ++k)
            after = libraryFmax(after, y(k));
        const float raised = y(j) * (1.0f + p.shortTermMargin);
        if (raised < before && raised < after) labels[j] = 0;
    }
}

void DeclipperChannel::buildVeils()
{
    const DeclipperSettings& s = parameters.settings;
    const float fs = sampleRate();
    const float t = s.veilSpeedTime >= 9.99999941e-08f ? s.veilSpeedTime * 0.001f : 1e-10f;
    const float millisecondsPerSample = 1000.0f / fs;
    const float gN = std::pow(2.0f, -0.16666667f * s.veilDownSpeed * millisecondsPerSample);
    const float gS = std::pow(2.0f, -0.16666667f * s.veilSpikeDownSpeed * millisecondsPerSample);
    const float q = (gN - gS) / (fs * t);
    if (pairedVeilsOn.load(std::memory_order_relaxed)) {
        buildVeilPair(tilted, veilPlus, veilMinus, fftSize(), gN, gS, q);
        return;
    }
    buildVeil(veilPlus, 1.0f, gN, gS, q);
    buildVeil(veilMinus, -1.0f, gN, gS, q);
}

bool usePairedDeclipperVeils(bool on)
{
    pairedVeilsOn.store(on, std::memory_order_relaxed);
    return on;
}

// The veil of sign x frame (V- is the negated veil of the negated frame):
// forward, then backward, each peak held and let fall by gN per sample, by
// gS right after a new peak, moving back to gN by q per sample.
void DeclipperChannel::buildVeil(float* veil, float sign, float gN, float gS, float q)
{
    VeilHold hold(sign, gN, q, sseMin(gS + q, gN));
    for (int32_t j = 0; j < fftSize(); ++j) veil[j] = hold(sign * tilted[j]);
    hold.g = gN;
    for (int32_t j = fftSize() - 1; j >= 0; --j) veil[j] = hold(sign * veil[j]);
}

}  // namespace velorin
