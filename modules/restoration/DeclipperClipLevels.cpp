// Stage 2 of the clip analysis: the clip levels of both sides from the spike
// that clipping leaves in amplitude histograms of the frame and of the
// recent frames, the long-term and frame peak levels, and the definite,
// likely and maybe thresholds of the labelling.
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "modules/restoration/Declipper.h"
#include "modules/restoration/LibraryMinMax.h"
#include "modules/restoration/RestorationWideLoops.h"

namespace velorin {

namespace {

constexpr int32_t kCentre = 640;  // ring bin of the amplitudes -63 .. 63
constexpr int32_t kRingBinWidth = 64;

// Truncation toward zero that saturates instead of overflowing (0 for NaN).
int32_t truncSaturated(float x)
{
    if (!(x == x)) return 0;
    if (x >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

// countAmplitudes' bins four samples a step (SSE4.1 integer maxima and
// minima); returns the first sample left. A NaN sample is taken as +0
// before the truncation, and the samples are held within +-2^20 (bin
// widths 1 to 64 give truncated values far beyond every clamp), so
// CVTTPS2DQ truncates exactly where truncSaturated would and the clamped
// bins are its bins.
__attribute__((target("sse4.1"))) int32_t amplitudeBinsFour(const float* y, int32_t j, int32_t last,
                                                            float inverseWidth, int32_t* histPlus,
                                                            int32_t* histMinus, int32_t* slot,
                                                            int32_t* ringSum)
{
    const __m128 widths = _mm_set1_ps(inverseWidth);
    const __m128 high = _mm_set1_ps(1048576.0f);
    const __m128 low = _mm_set1_ps(-1048576.0f);
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi32(DeclipperChannel::kHistogramBins - 1);
    const __m128i ringTop = _mm_set1_epi32(DeclipperChannel::kRingBins - 1);
    const __m128i centre = _mm_set1_epi32(kCentre);
    const __m128i roundTowardZero = _mm_set1_epi32(kRingBinWidth - 1);
    alignas(16) int32_t plus[4], minus[4], bins[4];
    for (; j + 3 <= last; j += 4) {
        const __m128 v = _mm_loadu_ps(y + j);
        const __m128 scaled = _mm_mul_ps(v, widths);
        // NaN to +0, then within the bounds (the product is NaN only where the sample is).
        const __m128 q = _mm_min_ps(_mm_max_ps(_mm_and_ps(scaled, _mm_cmpord_ps(scaled, scaled)), low), high);
        const __m128 a = _mm_min_ps(_mm_max_ps(_mm_and_ps(v, _mm_cmpord_ps(v, v)), low), high);
        const __m128i qi = _mm_cvttps_epi32(q);
        const __m128i ai = _mm_cvttps_epi32(a);
        _mm_store_si128(reinterpret_cast<__m128i*>(plus), _mm_min_epi32(_mm_max_epi32(qi, zero), top));
        _mm_store_si128(reinterpret_cast<__m128i*>(minus),
                        _mm_min_epi32(_mm_max_epi32(_mm_sub_epi32(zero, qi), zero), top));
        // ai / 64 toward zero: add 63 to the negative values before the shift.
        const __m128i biased = _mm_add_epi32(ai, _mm_and_si128(_mm_srai_epi32(ai, 31), roundTowardZero));
        const __m128i bin = _mm_add_epi32(centre, _mm_srai_epi32(biased, 6));
        _mm_store_si128(reinterpret_cast<__m128i*>(bins), _mm_min_epi32(_mm_max_epi32(bin, zero), ringTop));
        for (int32_t lane = 0; lane < 4; ++lane) {
            ++histPlus[plus[lane]];
            ++histMinus[minus[lane]];
            ++slot[bins[lane]];
            ++ringSum[bins[lane]];
        }
    }
    return j;
}

// Level of the loudest samples beyond `target` counted from the negative
// end (bins 0 upward) and from the positive end (bins 1,279 downward).
int32_t negativeLevel(const int32_t* bins, int64_t target)
{
    int64_t total = 0;
    for (int32_t i = 0; i < kCentre; ++i) {
        total += bins[i];
        if (total > target) return (kCentre - i) * kRingBinWidth;
    }
    return 0;
}

int32_t positiveLevel(const int32_t* bins, int64_t target)
{
    int64_t total = 0;
    for (int32_t i = 2 * kCentre - 1; i >= kCentre; --i) {
        total += bins[i];
        if (total > target) return (i - kCentre) * kRingBinWidth;
    }
    return 0;
}

int32_t maxOf(int32_t a, int32_t b)
{
    return a > b ? a : b;
}

int32_t minOf(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

// local[i] = max(0, hist[i - 16 .. i]) for i = from .. end - 1, four bins a
// step (PMAXSD; integer maxima are the same in any order); returns the first
// bin left.
__attribute__((target("avx"))) int32_t windowMaxima17(const int32_t* hist, int32_t* local, int32_t from,
                                                      int32_t end)
{
    int32_t i = from;
    for (; i + 4 <= end; i += 4) {
        __m128i m = _mm_setzero_si128();
        for (int32_t j = i - 16; j <= i; ++j)
            m = _mm_max_epi32(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(hist + j)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(local + i), m);
    }
    return i;
}

}  // namespace

int32_t selectClipLevel(int32_t declipIf, float margin, int32_t frameLevel, int32_t longLevel)
{
    switch (declipIf) {
    case 1: return frameLevel;
    case 2: return longLevel;
    case 3: return minOf(frameLevel, longLevel);
    case 4: return maxOf(frameLevel, truncSaturated(static_cast<float>(longLevel) * margin));
    default: return 0;
    }
}

void countAmplitudes(const float* y, int32_t first, int32_t last, float inverseWidth, int32_t* histPlus,
                     int32_t* histMinus, int32_t* slot, int32_t* ringSum)
{
    constexpr int32_t kBins = DeclipperChannel::kHistogramBins;
    constexpr int32_t kRingBins = DeclipperChannel::kRingBins;
    int32_t j = first;
    if (wideRestorationLoopsRun())
        j = amplitudeBinsFour(y, j, last, inverseWidth, histPlus, histMinus, slot, ringSum);
    for (; j <= last; ++j) {
        const int32_t q = truncSaturated(y[j] * inverseWidth);
        ++histPlus[q < 0 ? 0 : (q > kBins - 1 ? kBins - 1 : q)];
        ++histMinus[q > 0 ? 0 : (q < -(kBins - 1) ? kBins - 1 : -q)];
        const int32_t v = truncSaturated(y[j]);
        int32_t bin = kCentre + v / kRingBinWidth;
        bin = bin < 0 ? 0 : (bin > kRingBins - 1 ? kRingBins - 1 : bin);
        ++slot[bin];
        ++ringSum[bin];
    }
}

ClipLevels DeclipperChannel::estimateClipLevels(int32_t binWidth)
{
    const DeclipperSettings& s = parameters.settings;
    const float* y = tilted;
    const int32_t first = 32;
    const int32_t last = fftSize() - 33;

    // Frame histograms of bin width K (every sample counts on both sides)
    // and the history ring of the last L frames, bins of 64.
    const float inverseWidth = 1.0f / static_cast<float>(binWidth);
    int32_t* slot = ring[ringIndex];
    if (ringFull) {
        for (int32_t b = 0; b < kRingBins; ++b) ringSum[b] -= slot[b];
        std::memset(slot, 0, sizeof(int32_t) * kRingBins);
    }
    countAmplitudes(y, first, last, inverseWidth, histPlus, histMinus, slot, ringSum);

    // Peak levels, ignoring the loudest share of the history (computed for
    // a full ring) and of the frame.
    const double longShare = static_cast<double>(static_cast<float>((fftSize() - 64) * ringLength) *
                                                 (0.01f * s.ignoreLoudestLong));
    const int64_t longTarget = longShare >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(longShare);
    const int64_t frameTarget = truncSaturated(40.96f * s.ignoreLoudestShort);
    const int32_t longNegative = negativeLevel(ringSum, longTarget);
    const int32_t longPositive = positiveLevel(ringSum, longTarget);
    const int32_t frameNegative = negativeLevel(slot, frameTarget);
    const int32_t framePositive = positiveLevel(slot, frameTarget);
    if (++ringIndex >= ringLength) {
        ringIndex = 0;
        ringFull = 1;
    }

    ClipLevels r;
    r.peakPlus = static_cast<float>(maxOf(longPositive, framePositive)) - 2.0f;
    r.peakMinus = static_cast<float>(maxOf(longNegative, frameNegative)) - 2.0f;
    const float floor = s.notClippedBelow - 1.0f;
    r.definitePlus = libraryFmax(r.peakPlus * s.marginDefinite, floor);
    r.definiteMinus = libraryFmax(r.peakMinus * s.marginDefinite, floor);
    const float likelyPlus = libraryFmax(r.peakPlus * s.marginLikely, floor);
    const float likelyMinus = libraryFmax(r.peakMinus * s.marginLikely, floor);
    r.maybePlus = libraryFmax(r.peakPlus * s.marginMaybe, floor);
    r.maybeMinus = libraryFmax(r.peakMinus * s.marginMaybe, floor);

    // Spike estimates of the frame and of the history.
    const SpikeLevels framePlus = findClipLevel(histPlus, binWidth);
    const SpikeLevels frameMinus = findClipLevel(histMinus, binWidth);
    int32_t longHist[kHistogramBins];
    for (int32_t k = 0; k < kHistogramBins; ++k) longHist[k] = ringSum[kCentre + k];
    const SpikeLevels longPlus = findClipLevel(longHist, kRingBinWidth);
    for (int32_t k = 0; k < kHistogramBins; ++k) longHist[k] = ringSum[kCentre - 1 - k];
    const SpikeLevels longMinus = findClipLevel(longHist, kRingBinWidth);

    auto clipLevel = [&](const SpikeLevels& frame, const SpikeLevels& history) {
        return selectClipLevel(s.declipIf, s.declipIfMargin, s.symmetricSpike ? frame.refined : frame.coarse,
                               s.symmetricSpike ? history.refined : history.coarse);
    };
    r.clipPlus = clipLevel(framePlus, longPlus);
    r.clipMinus = clipLevel(frameMinus, longMinus);

    r.likelyPlus = likelyPlus;
    r.likelyMinus = likelyMinus;
    if (s.raiseLikely) {
        r.likelyPlus = libraryFmax(likelyPlus,
                                   static_cast<float>(maxOf(framePlus.refined, longPlus.refined)));
        r.likelyMinus = libraryFmax(likelyMinus,
                                    static_cast<float>(maxOf(frameMinus.refined, longMinus.refined)));
    }
    r.maybeRaisedPlus = r.maybePlus;
    r.maybeRaisedMinus = r.maybeMinus;
    if (s.raiseMaybe) {
        r.maybeRaisedPlus = libraryFmax(r.maybePlus,
                                        static_cast<float>(minOf(framePlus.coarse, longPlus.coarse)));
        r.maybeRaisedMinus = libraryFmax(r.maybeMinus,
                                         static_cast<float>(minOf(frameMinus.coarse, longMinus.coarse)));
    }
    return r;
}

SpikeLevels DeclipperChannel::findClipLevel(const int32_t* hist, int32_t width)
{
    constexpr int32_t top = kHistogramBins - 1;
    int32_t* r = excess;
    // Excess over a running minimum of 17-bin maxima.
    int32_t base = 0;
    for (int32_t i = 0; i < 16; ++i) {
        r[i] = 0;
        base = maxOf(base, hist[i]);
    }
    // The 17-bin maxima first into r where the wide form runs (each r[i] is
    // read before it is written), the rest as they come.
    const int32_t ready = wideRestorationLoopsRun() ? windowMaxima17(hist, r, 16, top + 1) : 16;
    for (int32_t i = 16; i <= top; ++i) {
        int32_t local = 0;
        if (i < ready) {
            local = r[i];
        } else {
            for (int32_t j = i - 16; j <= i; ++j) local = maxOf(local, hist[j]);
        }
        base = minOf(base, local);
        r[i] = maxOf(0, hist[i] - base);
    }

    int32_t d = 0;
    for (int32_t i = 1; i <= top; ++i) {
        if (r[i] > r[d]) d = i;
    }
    const int32_t e = minOf(d, top - 2);

    // The spike's foot: the first three empty excess bins below it.
    int32_t foot = top;
    if (e != 0 && r[e] + r[e + 1] + r[e + 2] != 0) {
        for (int32_t j = e - 1; j >= 0; --j) {
            if (r[j] + r[j + 1] + r[j + 2] == 0) {
                foot = j + 3;
                break;
            }
        }
    }

    // Four refinements towards the middle of the spike's mass.
    int32_t f = foot;
    for (int32_t pass = 0; pass < 4; ++pass) {
        if (f > top) {
            f = foot;
            continue;
        }
        int64_t sum = 0;
        for (int32_t t = f; t <= top; ++t) sum += r[t];
        const int64_t half = sum / 2;
        int64_t total = 0;
        int32_t h = 0;
        int32_t o = 0;
        for (int32_t t = f; t <= top; ++t) {
            total += r[t];
            if (total < half) h = t;
            if (r[t] > 0) o = t;
        }
        f = maxOf(foot, 2 * h - o);
    }
    return {width * foot, width * f};
}

}  // namespace velorin
