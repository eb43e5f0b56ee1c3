// The highs generator's frame step: the spacing of the input's spectral
// peaks sets the width of a peak-hold envelope that limits the generated
// spectrum, which then keeps only what exceeds the input, capped by the
// input one octave below.
#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "modules/spectral/SpectralWorker.h"
#include "modules/spectral/SpectralWorkerMath.h"
#include "platform/VectorForms.h"

namespace velorin {

using namespace spectral_worker;

namespace {

// Four holds of a group in one register, put together in registers: the
// same values through an array would be four scalar stores read back by
// one vector load, which the processor cannot forward and waits for.
inline __m128 heldOf(float h0, float h1, float h2, float h3)
{
    return _mm_movelh_ps(_mm_unpacklo_ps(_mm_set_ss(h0), _mm_set_ss(h1)),
                         _mm_unpacklo_ps(_mm_set_ss(h2), _mm_set_ss(h3)));
}

}  // namespace

namespace {

// Lanes k = 0 .. 3 of the peak of the log powers over the windows of
// scales l + k at bin i: the peak of scale l - 1 (`below`, broadcast) and
// of the k + 1 values from logPower[i + l - 1] (the log powers are at least
// +0 and never NaN, so the order of the maxima does not matter).
inline __m128 scalePeaks(const float* from, __m128 below)
{
    __m128 v = _mm_loadu_ps(from);
    v = _mm_max_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)));
    v = _mm_max_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 8)));
    return _mm_max_ps(v, below);
}

// The two register forms of windowsStep: four lanes, and eight where AVX
// runs. Vectors are passed by reference, so that the 256-bit form can be
// named where the caller alone has AVX (windowsStep is only ever inlined).
struct NarrowLanes {
    using Vector = __m128;
    static constexpr int32_t kLanes = 4;
    static void fill(Vector& v, float x) { v = _mm_set1_ps(x); }
    static void load(Vector& v, const float* from) { v = _mm_loadu_ps(from); }
    static void add(Vector& sum, const Vector& v) { sum = _mm_add_ps(sum, v); }
    static void max(Vector& peak, const Vector& v) { peak = _mm_max_ps(peak, v); }
    static void store(float* to, const Vector& v) { _mm_storeu_ps(to, v); }
};

struct WideLanes {
    using Vector = __m256;
    static constexpr int32_t kLanes = 8;
    __attribute__((target("avx"))) static void fill(Vector& v, float x) { v = _mm256_set1_ps(x); }
    __attribute__((target("avx"))) static void load(Vector& v, const float* from)
    {
        v = _mm256_loadu_ps(from);
    }
    __attribute__((target("avx"))) static void add(Vector& sum, const Vector& v)
    {
        sum = _mm256_add_ps(sum, v);
    }
    __attribute__((target("avx"))) static void max(Vector& peak, const Vector& v)
    {
        peak = _mm256_max_ps(peak, v);
    }
    __attribute__((target("avx"))) static void store(float* to, const Vector& v) { _mm256_storeu_ps(to, v); }
};

// The sums (from 1, in bin order) and, with kPeaks, the peaks (from 1) of
// the windows of `width` values below bins b .. b + 4 kLanes - 1, in four
// registers of L; the values are never NaN, so the maxima's order does not
// matter.
template <class L, bool kPeaks>
__attribute__((always_inline)) inline void windowsStep(const float* values, float* sums, float* peaks,
                                                       int32_t b, int32_t width)
{
    constexpr int32_t k = L::kLanes;
    typename L::Vector s0, s1, s2, s3, p0, p1, p2, p3, v0, v1, v2, v3;
    L::fill(s0, 1.0f);
    s1 = s2 = s3 = p0 = p1 = p2 = p3 = s0;
    for (const float* v = values + b - width; v < values + b; ++v) {
        L::load(v0, v);
        L::load(v1, v + k);
        L::load(v2, v + 2 * k);
        L::load(v3, v + 3 * k);
        L::add(s0, v0);
        L::add(s1, v1);
        L::add(s2, v2);
        L::add(s3, v3);
        if constexpr (kPeaks) {
            L::max(p0, v0);
            L::max(p1, v1);
            L::max(p2, v2);
            L::max(p3, v3);
        }
    }
    L::store(sums + b, s0);
    L::store(sums + b + k, s1);
    L::store(sums + b + 2 * k, s2);
    L::store(sums + b + 3 * k, s3);
    if constexpr (kPeaks) {
        L::store(peaks + b, p0);
        L::store(peaks + b + k, p1);
        L::store(peaks + b + 2 * k, p2);
        L::store(peaks + b + 3 * k, p3);
    }
}

// windowsStep over bins from .. to - 1, 32 windows a step in 256-bit
// registers, each lane the 128-bit loop's operations. Returns the first bin
// left to the caller.
template <bool kPeaks>
__attribute__((target("avx"))) int32_t windowSumsWide(const float* values, float* sums, float* peaks,
                                                      int32_t from, int32_t to, int32_t width)
{
    int32_t b = from;
    for (; b + 32 <= to; b += 32) windowsStep<WideLanes, kPeaks>(values, sums, peaks, b, width);
    return b;
}

}  // namespace

// The curve of scale l at bin i is the peak of logPower[i .. i + l - 1]
// (zero from nb up): eight scales at a time, four per vector, each lane
// adding its own differences in bin order from +0 (a lane adds +0 before
// its first bin).
namespace {

// One pass of scaleVariations over the 4 x kVectors scales l .. l + 4
// kVectors - 1 (every lane's sum in bin order from +0): lane k of vector q
// counts from bin l + 4q + k + 1 on, so every lane from bin l + 4 kVectors
// on, where the masks are all ones and are left out. peak[i] holds scale
// l - 1's peaks before and the last scale's after.
template <int kVectors>
void variationPass(const float* logPower, int32_t nb, float* peak, int32_t l, __m128 (&tv)[kVectors])
{
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    for (__m128& t : tv) t = _mm_setzero_ps();
    if (l >= nb) return;
    auto top = [](__m128 v) { return _mm_shuffle_ps(v, v, 0xFF); };
    __m128 prev[kVectors];
    prev[0] = scalePeaks(logPower + 2 * l - 1, _mm_set1_ps(peak[l]));
    for (int q = 1; q < kVectors; ++q) prev[q] = scalePeaks(logPower + 2 * l - 1 + 4 * q, top(prev[q - 1]));
    _mm_store_ss(peak + l, top(prev[kVectors - 1]));
    const int32_t masked = std::min(nb, l + 4 * kVectors);
    int32_t i = l + 1;
    for (; i < masked; ++i) {
        __m128 cur[kVectors];
        cur[0] = scalePeaks(logPower + i + l - 1, _mm_set1_ps(peak[i]));
        for (int q = 1; q < kVectors; ++q) cur[q] = scalePeaks(logPower + i + l - 1 + 4 * q, top(cur[q - 1]));
        _mm_store_ss(peak + i, top(cur[kVectors - 1]));
        for (int q = 0; q < kVectors; ++q) {
            const __m128 on = _mm_castsi128_ps(_mm_cmplt_epi32(lanes, _mm_set1_epi32(i - l - 4 * q)));
            tv[q] = _mm_add_ps(tv[q], _mm_and_ps(_mm_and_ps(_mm_sub_ps(cur[q], prev[q]), absMask), on));
            prev[q] = cur[q];
        }
    }
    for (; i < nb; ++i) {
        __m128 cur[kVectors];
        cur[0] = scalePeaks(logPower + i + l - 1, _mm_set1_ps(peak[i]));
        for (int q = 1; q < kVectors; ++q) cur[q] = scalePeaks(logPower + i + l - 1 + 4 * q, top(cur[q - 1]));
        _mm_store_ss(peak + i, top(cur[kVectors - 1]));
        for (int q = 0; q < kVectors; ++q) {
            tv[q] = _mm_add_ps(tv[q], _mm_and_ps(_mm_sub_ps(cur[q], prev[q]), absMask));
            prev[q] = cur[q];
        }
    }
}

// scalePeaks for eight scales l + k (k = 0 .. 7) in one 256-bit register:
// each half the 128-bit steps, and the upper half's maxima with the lower
// half's last (as the 128-bit form's next group takes it as `below`; the
// order of the maxima does not matter, see above).
__attribute__((target("avx2"), always_inline)) inline __m256 scalePeaksWide(const float* from, __m256 below)
{
    __m256 v = _mm256_loadu_ps(from);
    v = _mm256_max_ps(v, _mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(v), 4)));
    v = _mm256_max_ps(v, _mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(v), 8)));
    // The lower half's lane 3 in every lane of the upper half.
    const __m256 low = _mm256_permute2f128_ps(v, v, 0x00);
    const __m256 carry = _mm256_shuffle_ps(low, low, 0xFF);
    v = _mm256_blend_ps(v, _mm256_max_ps(v, carry), 0xF0);
    return _mm256_max_ps(v, below);
}

// The last lane in every lane.
__attribute__((target("avx2"), always_inline)) inline __m256 top(__m256 v)
{
    const __m256 high = _mm256_permute2f128_ps(v, v, 0x11);
    return _mm256_shuffle_ps(high, high, 0xFF);
}

// variationPass with 8 x kVectors scales, eight a register: lane k of
// register q is lane k mod 4 of the 128-bit form's register 2q + k / 4, with
// the same operations on it.
template <int kVectors>
__attribute__((target("avx2"))) void variationPassWide(const float* logPower, int32_t nb, float* peak,
                                                       int32_t l, float* sums)
{
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256 tv[kVectors];
    for (__m256& t : tv) t = _mm256_setzero_ps();
    if (l >= nb) {
        for (int q = 0; q < kVectors; ++q) _mm256_storeu_ps(sums + 8 * q, tv[q]);
        return;
    }
    __m256 prev[kVectors];
    prev[0] = scalePeaksWide(logPower + 2 * l - 1, _mm256_set1_ps(peak[l]));
    for (int q = 1; q < kVectors; ++q)
        prev[q] = scalePeaksWide(logPower + 2 * l - 1 + 8 * q, top(prev[q - 1]));
    _mm_store_ss(peak + l, _mm256_castps256_ps128(top(prev[kVectors - 1])));
    const int32_t masked = std::min(nb, l + 8 * kVectors);
    int32_t i = l + 1;
    for (; i < masked; ++i) {
        __m256 cur[kVectors];
        cur[0] = scalePeaksWide(logPower + i + l - 1, _mm256_set1_ps(peak[i]));
        for (int q = 1; q < kVectors; ++q)
            cur[q] = scalePeaksWide(logPower + i + l - 1 + 8 * q, top(cur[q - 1]));
        _mm_store_ss(peak + i, _mm256_castps256_ps128(top(cur[kVectors - 1])));
        for (int q = 0; q < kVectors; ++q) {
            const __m256 on = _mm256_castsi256_ps(
                _mm256_cmpgt_epi32(_mm256_set1_epi32(i - l - 8 * q), lanes));
            tv[q] = _mm256_add_ps(tv[q],
                                  _mm256_and_ps(_mm256_and_ps(_mm256_sub_ps(cur[q], prev[q]), absMask), on));
            prev[q] = cur[q];
        }
    }
    for (; i < nb; ++i) {
        __m256 cur[kVectors];
        cur[0] = scalePeaksWide(logPower + i + l - 1, _mm256_set1_ps(peak[i]));
        for (int q = 1; q < kVectors; ++q)
            cur[q] = scalePeaksWide(logPower + i + l - 1 + 8 * q, top(cur[q - 1]));
        _mm_store_ss(peak + i, _mm256_castps256_ps128(top(cur[kVectors - 1])));
        for (int q = 0; q < kVectors; ++q) {
            tv[q] = _mm256_add_ps(tv[q], _mm256_and_ps(_mm256_sub_ps(cur[q], prev[q]), absMask));
            prev[q] = cur[q];
        }
    }
    for (int q = 0; q < kVectors; ++q) _mm256_storeu_ps(sums + 8 * q, tv[q]);
}

}  // namespace

bool spectral_worker::variationLanesRun()
{
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
}

// Sixteen scales a pass while sixteen remain, then eight: a pass of scales
// up to L reads logPower below nb + L + 7, inside the padding. The wide
// form takes the same passes eight scales a register.
void spectral_worker::scaleVariations(float* logPower, int32_t nb, float* peak, float* variation, bool wide)
{
    for (int32_t i = nb; i < nb + kVariationPadding; ++i) logPower[i] = 0.0f;
    for (int32_t i = 0; i < nb; ++i) peak[i] = 0.0f;
    alignas(32) float tv[16];
    int32_t l = 1;
    auto store = [&](int32_t count) {
        for (int32_t k = 0; k < count && l + k <= kVariationScales; ++k)
            variation[l + k] = std::sqrt(static_cast<float>(l + k)) * tv[k];
        l += count;
    };
    while (l + 15 <= kVariationScales) {
        if (wide) {
            variationPassWide<2>(logPower, nb, peak, l, tv);
        } else {
            __m128 sums[4];
            variationPass<4>(logPower, nb, peak, l, sums);
            for (int q = 0; q < 4; ++q) _mm_store_ps(tv + 4 * q, sums[q]);
        }
        store(16);
    }
    while (l <= kVariationScales) {
        if (wide) {
            variationPassWide<1>(logPower, nb, peak, l, tv);
        } else {
            __m128 sums[2];
            variationPass<2>(logPower, nb, peak, l, sums);
            for (int q = 0; q < 2; ++q) _mm_store_ps(tv + 4 * q, sums[q]);
        }
        store(8);
    }
}

void spectral_worker::scaleVariationsPlain(const float* logPower, int32_t nb, int32_t a, float* peak,
                                           float* variation)
{
    for (int32_t l = 1; l <= kVariationScales; ++l) {
        const int32_t count = std::min(l + nb, a) - l;
        for (int32_t m = 0; m < count; ++m) {
            const float added = m + l <= nb - 1 ? logPower[m + l] : 0.0f;
            peak[m + 1] = l == 1 ? added : std::max(peak[m + 1], added);
        }
        float tv = 0.0f;
        for (int32_t i = l + 1; i <= nb - 1; ++i) tv += std::fabs(peak[i] - peak[i - 1]);
        variation[l] = std::sqrt(static_cast<float>(l)) * tv;
    }
}

namespace {

// One limit-curve pass (see limitCurvePass). kBoost: boost is not null
// (the bin loops then keep no test for it).
template <bool kBoost>
class LimitCurveRun {
public:
    LimitCurveRun(const float* analysis, const float* reference, const float* shaped, float* limit,
                  float* boost, int32_t a, int32_t width, float cap)
        : analysis(analysis)
        , reference(reference)
        , shaped(shaped)
        , limit(limit)
        , boost(boost)
        , a(a)
        , width(width)
        , half(width / 2)
        , cap(cap)
    {}

    // `fast` asks for the speculative form (see limitCurvePass), which
    // every caller may ask for.
    void run(bool fast)
    {
        fast = fast && a <= kMaxBins && width >= 3 * kAhead;
        if (fast) fast = fastFormHolds();
        if (!fast) {
            for (int32_t m = 0; m < a; ++m) plainBin(m);
            return;
        }
        if constexpr (kBoost) takeOctaveSums();
        // Every window's peak is at least 1 (it starts there and no NaN enters
        // it), so with a cap below 1 the capped term is the cap whatever the
        // peak: the peaks are then left out (each bin finishes with peak 1).
        if (cap < 1.0f)
            fastRun<false>();
        else
            fastRun<true>();
    }

private:
    static constexpr int32_t kMaxBins = 1024;
    static constexpr int32_t kAhead = 4;

    const float* const analysis;
    const float* const reference;
    const float* const shaped;
    float* const limit;
    float* const boost;
    const int32_t a;
    const int32_t width;
    const int32_t half;
    const float cap;
    float hold = 1.0f;
    // The octave sum of the boost, kept for the next bin: it often covers
    // the same bins (each bound moves every other bin).
    int32_t sumFrom = -1;
    int32_t sumTo = -1;
    float octaveSum = 1.0f;
    // From bin `width` up, the octave sums taken ahead (see below), in
    // bin order.
    const float* octaveSums = nullptr;
    // The boost's octave sums do not depend on the curve: from bin width
    // up, bin m = 2t + q sums reference[t + c .. t - 1] from 1 in order,
    // c = floor((q - width) / 2), a window of -c values for each parity q.
    // Four windows a step (consecutive t in the lanes, each in order).
    alignas(16) float octaveRows[2][kMaxBins / 2 + 8];
    alignas(16) float octaveOf[kMaxBins];
    // The analysis sums and peaks of the full windows (bins from width
    // up), eight windows at a time, each lane adding in bin order.
    alignas(16) float sumAnalysis[kMaxBins];
    alignas(16) float peakAnalysis[kMaxBins];

    // Bin m's limit from its window's peak.
    float limitOf(int32_t m, float peak) const
    {
        return std::min(1.0f,
                        (std::min(std::max(2.0f * analysis[m], peak), cap) + 1.0f) / (1.0f + shaped[m]));
    }

    // Bin m's boost and the hold from its window's sums; rescales
    // limit[m - half] and returns the factor (1 when it keeps it).
    float holdStep(int32_t m, float sumLimited, float analysisSum)
    {
        if constexpr (kBoost) {
            const int32_t lo2 = std::max(0, m - width) / 2;
            const int32_t m2 = m / 2;
            float ratio = 1.0f;
            if (octaveSums && m >= width) {
                ratio = 2.0f * sumLimited / octaveSums[m];
            } else if (lo2 < m2) {
                if (lo2 != sumFrom || m2 != sumTo) {
                    octaveSum = 1.0f;
                    for (int32_t j = lo2; j < m2; ++j) octaveSum += reference[j];
                    sumFrom = lo2;
                    sumTo = m2;
                }
                ratio = 2.0f * sumLimited / octaveSum;
            }
            ratio = std::min(ratio, 1.0f);
            boost[m] = ratio >= 0.75f ? 4.0f * ratio - 2.0f : 1.0f;
        }
        hold = std::max(std::min(hold, sumLimited), analysisSum);
        float factor = 1.0f;
        // With hold >= sumLimited > 0 the quotient is at least 1 (or NaN
        // for inf / inf) and the factor 1: no division, the limit kept.
        if (m >= half && !(hold >= sumLimited && sumLimited > 0.0f)) {
            factor = std::min(1.0f, hold / sumLimited);
            limit[m - half] *= factor;
        }
        return factor;
    }

    // Both for bin m.
    float finish(int32_t m, float sumLimited, float analysisSum, float peak)
    {
        limit[m] = limitOf(m, peak);
        return holdStep(m, sumLimited, analysisSum);
    }

    // Bin m with its window summed in bin order from the limits as they are.
    void plainBin(int32_t m)
    {
        float sumLimited = 1.0f;
        float analysisSum = 1.0f;
        float peak = 1.0f;
        for (int32_t j = std::max(0, m - width); j < m; ++j) {
            const float limited = limit[j] * reference[j];
            sumLimited += limited;
            analysisSum += analysis[j];
            peak = std::max(peak, std::max(limited, analysis[j]));
        }
        finish(m, sumLimited, analysisSum, peak);
    }

    // Whether the fast form holds: an analysis value that is a number and
    // a finite reference in every bin, four bins a step (NaN fails both
    // comparisons).
    bool fastFormHolds() const
    {
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        const __m128 infinity = _mm_set1_ps(INFINITY);
        __m128 good = _mm_castsi128_ps(_mm_set1_epi32(-1));
        int32_t j = 0;
        for (; j + 4 <= a; j += 4) {
            const __m128 an = _mm_loadu_ps(analysis + j);
            const __m128 finite = _mm_cmplt_ps(_mm_and_ps(_mm_loadu_ps(reference + j), magnitude), infinity);
            good = _mm_and_ps(good, _mm_and_ps(_mm_cmpord_ps(an, an), finite));
        }
        bool fast = _mm_movemask_ps(good) == 0xF;
        for (; j < a && fast; ++j) fast = analysis[j] == analysis[j] && std::fabs(reference[j]) < INFINITY;
        return fast;
    }

    // The boost's octave sums (see above): four windows a step
    // (consecutive t in the lanes, each in order).
    void takeOctaveSums()
    {
        for (int32_t q = 0; q < 2; ++q) {
            const int32_t c = q - width >= 0 ? (q - width) / 2 : -((width - q + 1) / 2);
            const int32_t length = -c;
            const int32_t t0 = (width - q + 1) / 2;  // the first t with 2t + q >= width
            const int32_t t1 = (a - 1 - q) / 2;      // the last t with 2t + q < a
            float* row = octaveRows[q];
            for (int32_t t = t0; t <= t1; t += 4) {
                __m128 sum = _mm_set1_ps(1.0f);
                for (const float* v = reference + t + c; v < reference + t + c + length; ++v)
                    sum = _mm_add_ps(sum, _mm_loadu_ps(v));
                _mm_storeu_ps(row + t, sum);
            }
        }
        for (int32_t m = width; m < a; ++m) octaveOf[m] = octaveRows[m & 1][m >> 1];
        octaveSums = octaveOf;
    }

    // The analysis sums and peaks of the full windows (see above).
    template <bool kPeaks>
    void analysisWindows()
    {
        int32_t m = width;
        if (wideFormsRun()) m = windowSumsWide<kPeaks>(analysis, sumAnalysis, peakAnalysis, m, a, width);
        // Sixteen windows a step first (an analysis value is never NaN and a
        // peak never +-0, so max(peak, v) is max(v, peak) bit for bit).
        for (; m + 16 <= a; m += 16)
            windowsStep<NarrowLanes, kPeaks>(analysis, sumAnalysis, peakAnalysis, m, width);
        for (; m + 8 <= a; m += 8) {
            __m128 sum0 = _mm_set1_ps(1.0f);
            __m128 sum1 = sum0;
            __m128 peak0 = sum0;
            __m128 peak1 = sum0;
            for (int32_t j = m - width; j < m; ++j) {
                const __m128 v0 = _mm_loadu_ps(analysis + j);
                const __m128 v1 = _mm_loadu_ps(analysis + j + 4);
                sum0 = _mm_add_ps(sum0, v0);
                sum1 = _mm_add_ps(sum1, v1);
                if constexpr (kPeaks) {
                    peak0 = _mm_max_ps(v0, peak0);
                    peak1 = _mm_max_ps(v1, peak1);
                }
            }
            _mm_storeu_ps(sumAnalysis + m, sum0);
            _mm_storeu_ps(sumAnalysis + m + 4, sum1);
            if constexpr (kPeaks) {
                _mm_storeu_ps(peakAnalysis + m, peak0);
                _mm_storeu_ps(peakAnalysis + m + 4, peak1);
            }
        }
        for (; m < a; ++m) {
            float sum = 1.0f;
            float peak = 1.0f;
            for (int32_t j = m - width; j < m; ++j) {
                sum += analysis[j];
                if constexpr (kPeaks) peak = std::max(peak, analysis[j]);
            }
            sumAnalysis[m] = sum;
            peakAnalysis[m] = peak;
        }
    }

    template <bool kPeaks>
    void fastRun()
    {
        analysisWindows<kPeaks>();
        // The first bins' windows start at bin 0: one at a time.
        int32_t m = 0;
        for (; m < width && m < a; ++m) plainBin(m);
        // limit x reference of every bin so far, kept up to date.
        alignas(16) float limited[kMaxBins];
        for (int32_t j = 0; j < m; ++j) limited[j] = limit[j] * reference[j];
        // Four bins at a time: their windows up to the group's first bin
        // summed in four lanes (each in bin order) as if none of the four
        // rescaled a limit, then each bin's additions from the group's first
        // bin on and its step. A bin that does rescale ends the group, and
        // the next group starts after it with the rescaled limit. The last
        // kAhead steps of the lanes add +0 where a lane's window reaches the
        // group (lane i from step kAhead - i on): a sum starts at 1 and so is
        // never -0, and x + +0 is x for every other x; a peak is at least 1,
        // so max(+0, peak) is the peak.
        if constexpr (!kPeaks)
            finishWithoutPeaks(limited, m);
        else
            finishInGroups<kPeaks>(limited, m);
    }

    // The bins from m up where the peaks are left out.
    void finishWithoutPeaks(float* limited, int32_t m)
    {
        // Without peaks a limit is its bin's own (the capped term is the
        // cap) and is only changed later by a rescale, which reaches back
        // half a window, before the bin: every limit and limited value
        // from here up is set first, four bins a step, and the windows
        // are summed whole in the lanes, each in bin order.
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 capped = _mm_set1_ps(cap + 1.0f);
        int32_t j = m;
        for (; j + 4 <= a; j += 4) {
            // std::min(1, q) is _mm_min_ps(q, 1), NaN included.
            const __m128 l = _mm_min_ps(_mm_div_ps(capped, _mm_add_ps(one, _mm_loadu_ps(shaped + j))), one);
            _mm_storeu_ps(limit + j, l);
            _mm_storeu_ps(limited + j, _mm_mul_ps(l, _mm_loadu_ps(reference + j)));
        }
        for (; j < a; ++j) {
            limit[j] = limitOf(j, 1.0f);
            limited[j] = limit[j] * reference[j];
        }
        // Every window's sum first, sixteen windows a step; after a
        // rescale only the windows that hold the rescaled bin again.
        alignas(16) float sumLimited[kMaxBins];
        const bool wide = wideFormsRun();
        auto windowSums = [&](int32_t from, int32_t to) {
            int32_t b = wide ? windowSumsWide<false>(limited, sumLimited, nullptr, from, to, width) : from;
            for (; b + 16 <= to; b += 16)
                windowsStep<NarrowLanes, false>(limited, sumLimited, nullptr, b, width);
            for (; b + 4 <= to; b += 4) {
                __m128 s0 = one;
                for (const float* v = limited + b - width; v < limited + b; ++v)
                    s0 = _mm_add_ps(s0, _mm_loadu_ps(v));
                _mm_storeu_ps(sumLimited + b, s0);
            }
            for (; b < to; ++b) {
                float sum = 1.0f;
                for (int32_t j = b - width; j < b; ++j) sum += limited[j];
                sumLimited[b] = sum;
            }
        };
        windowSums(m, a);
        const __m128 zero = _mm_setzero_ps();
        while (m < a) {
            // Without a boost, four bins' holds in order first: where
            // none rescales (each hold at least its positive sum) the
            // four steps are done.
            if constexpr (!kBoost) {
                if (m + 4 <= a) {
                    const float* s = sumLimited + m;
                    const float* t = sumAnalysis + m;
                    const float h0 = std::max(std::min(hold, s[0]), t[0]);
                    const float h1 = std::max(std::min(h0, s[1]), t[1]);
                    const float h2 = std::max(std::min(h1, s[2]), t[2]);
                    const float h = std::max(std::min(h2, s[3]), t[3]);
                    const __m128 sums = _mm_loadu_ps(s);
                    const __m128 kept = _mm_and_ps(_mm_cmpge_ps(heldOf(h0, h1, h2, h), sums),
                                                   _mm_cmpgt_ps(sums, zero));
                    if (_mm_movemask_ps(kept) == 0xF) {
                        hold = h;
                        m += 4;
                        continue;
                    }
                }
            }
            if (holdStep(m, sumLimited[m], sumAnalysis[m]) != 1.0f) {
                const int32_t rescaled = m - half;
                limited[rescaled] = limit[rescaled] * reference[rescaled];
                windowSums(m + 1, std::min(a, rescaled + width + 1));
            }
            ++m;
        }
    }

    // The bins from m up, four at a time with their peaks.
    template <bool kPeaks>
    void finishInGroups(float* limited, int32_t m)
    {
        static_assert(kAhead == 4, "the last steps mask one lane more each");
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 two = _mm_set1_ps(2.0f);
        const __m128 cap4 = _mm_set1_ps(cap);
        const int32_t prefix = width - kAhead;
        const __m128 keep3 = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
        const __m128 keep2 = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, 0));
        const __m128 keep1 = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, 0, 0));
        while (m + 4 <= a) {
            __m128 sum = _mm_set1_ps(1.0f);
            __m128 peak = sum;
            // The peak is at least 1 and, as above, does not depend on the
            // order of its maxima, so max(peak, v) is max(v, peak).
            auto add = [&](__m128 v) {
                sum = _mm_add_ps(sum, v);
                if constexpr (kPeaks) peak = _mm_max_ps(peak, v);
            };
            // Four steps a pass (the same additions and maxima in order).
            const float* from = limited + m - width;
            int32_t s = 0;
            for (; s + 4 <= prefix; s += 4) {
                add(_mm_loadu_ps(from + s));
                add(_mm_loadu_ps(from + s + 1));
                add(_mm_loadu_ps(from + s + 2));
                add(_mm_loadu_ps(from + s + 3));
            }
            for (; s < prefix; ++s) add(_mm_loadu_ps(from + s));
            const float* near = limited + m - kAhead;
            add(_mm_loadu_ps(near));
            // The last three steps' values before any of the group's own are
            // written, and the peaks of the windows' parts below the group
            // with the analysis peaks.
            const __m128 near1 = _mm_loadu_ps(near + 1);
            const __m128 near2 = _mm_loadu_ps(near + 2);
            const __m128 near3 = _mm_loadu_ps(near + 3);
            __m128 below = _mm_max_ps(peak, _mm_and_ps(near1, keep3));
            below = _mm_max_ps(below, _mm_and_ps(near2, keep2));
            below = _mm_max_ps(below, _mm_and_ps(near3, keep1));
            below = _mm_max_ps(below, _mm_loadu_ps(peakAnalysis + m));
            // The group's four limits as if none of the group's limited
            // values raised a later window's peak (limitOf lane by lane:
            // std::max(a, b) is _mm_max_ps(b, a), std::min(a, b)
            // _mm_min_ps(b, a)); they are the limits when no lane's peak is
            // below a limited value of the lanes before it.
            const __m128 twice = _mm_mul_ps(two, _mm_loadu_ps(analysis + m));
            const __m128 capped = _mm_min_ps(cap4, _mm_max_ps(below, twice));
            const __m128 limits = _mm_min_ps(
                _mm_div_ps(_mm_add_ps(capped, one), _mm_add_ps(one, _mm_loadu_ps(shaped + m))), one);
            const __m128 values = _mm_mul_ps(limits, _mm_loadu_ps(reference + m));
            const __m128i bits = _mm_castps_si128(values);
            const __m128 earlier = _mm_max_ps(_mm_max_ps(_mm_castsi128_ps(_mm_slli_si128(bits, 4)),
                                                         _mm_castsi128_ps(_mm_slli_si128(bits, 8))),
                                              _mm_castsi128_ps(_mm_slli_si128(bits, 12)));
            alignas(16) float sums[4];
            int32_t done = 4;
            if (_mm_movemask_ps(_mm_cmpnle_ps(earlier, below)) == 0) {
                _mm_storeu_ps(limit + m, limits);
                _mm_storeu_ps(limited + m, values);
                // The windows' last three values, the group's own included:
                // the values below the group as loaded above, the group's
                // from the register just stored (loads across that store
                // would wait for it).
                const __m128 or1 = _mm_castsi128_ps(_mm_slli_si128(bits, 12));
                const __m128 or2 = _mm_castsi128_ps(_mm_slli_si128(bits, 8));
                const __m128 or3 = _mm_castsi128_ps(_mm_slli_si128(bits, 4));
                add(_mm_or_ps(_mm_and_ps(near1, keep3), or1));
                add(_mm_or_ps(_mm_and_ps(near2, keep2), or2));
                add(_mm_or_ps(_mm_and_ps(near3, keep1), or3));
                _mm_store_ps(sums, sum);
                // With a boost, the four boosts (lane by lane the hold
                // step's), then the four holds in order: where none
                // rescales (each hold at least its positive sum) the group
                // is done. (Without one the check costs the hole filler
                // more than it saves.)
                if constexpr (kBoost) {
                    const __m128 ratio = _mm_min_ps(
                        one, _mm_div_ps(_mm_mul_ps(two, sum), _mm_loadu_ps(octaveSums + m)));
                    const __m128 boosted = _mm_cmpge_ps(ratio, _mm_set1_ps(0.75f));
                    const __m128 b = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(4.0f), ratio), two);
                    _mm_storeu_ps(boost + m, _mm_or_ps(_mm_and_ps(boosted, b), _mm_andnot_ps(boosted, one)));
                    const float* t = sumAnalysis + m;
                    const float h0 = std::max(std::min(hold, sums[0]), t[0]);
                    const float h1 = std::max(std::min(h0, sums[1]), t[1]);
                    const float h2 = std::max(std::min(h1, sums[2]), t[2]);
                    const float h = std::max(std::min(h2, sums[3]), t[3]);
                    const __m128 kept = _mm_and_ps(_mm_cmpge_ps(heldOf(h0, h1, h2, h), sum),
                                                   _mm_cmpgt_ps(sum, _mm_setzero_ps()));
                    if (_mm_movemask_ps(kept) == 0xF) {
                        hold = h;
                        m += 4;
                        continue;
                    }
                }
                for (int32_t i = 0; i < 4; ++i) {
                    const int32_t bin = m + i;
                    if (holdStep(bin, sums[i], sumAnalysis[bin]) != 1.0f) {
                        limited[bin - half] = limit[bin - half] * reference[bin - half];
                        done = i + 1;
                        break;
                    }
                }
                m += done;
                continue;
            }
            sum = _mm_add_ps(sum, _mm_and_ps(near1, keep3));
            sum = _mm_add_ps(sum, _mm_and_ps(near2, keep2));
            sum = _mm_add_ps(sum, _mm_and_ps(near3, keep1));
            alignas(16) float peaks[4];
            _mm_store_ps(sums, sum);
            _mm_store_ps(peaks, below);
            for (int32_t i = 0; i < 4; ++i) {
                const int32_t bin = m + i;
                float sumLimited = sums[i];
                float windowPeak = peaks[i];
                for (int32_t j = m; j < bin; ++j) {
                    sumLimited += limited[j];
                    windowPeak = std::max(windowPeak, limited[j]);
                }
                const float factor = finish(bin, sumLimited, sumAnalysis[bin], windowPeak);
                limited[bin] = limit[bin] * reference[bin];
                if (factor != 1.0f) {
                    limited[bin - half] = limit[bin - half] * reference[bin - half];
                    done = i + 1;
                    break;
                }
            }
            m += done;
        }
        for (; m < a; ++m) plainBin(m);
    }
};

template <bool kBoost>
void limitCurveRun(const float* analysis, const float* reference, const float* shaped, float* limit,
                   float* boost, int32_t a, int32_t width, float cap, bool fast)
{
    LimitCurveRun<kBoost> pass(analysis, reference, shaped, limit, boost, a, width, cap);
    pass.run(fast);
}

}  // namespace

// Without NaN in the analysis or a reference value that is not finite
// (checked first), the peak of a window does not depend on the order of its
// maxima, and a rescale by exactly 1 changes nothing: the windows are then
// summed four at a time ahead of their bins, each in bin order, and
// whenever a bin does rescale a limit the sums after it are taken again.
void spectral_worker::limitCurvePass(const float* analysis, const float* reference, const float* shaped,
                                     float* limit, float* boost, int32_t a, int32_t width, float cap)
{
    if (boost)
        limitCurveRun<true>(analysis, reference, shaped, limit, boost, a, width, cap, true);
    else
        limitCurveRun<false>(analysis, reference, shaped, limit, boost, a, width, cap, true);
    const float v = limit[std::max(0, a - width / 2 - 1)];
    for (int32_t k = std::max(0, a - width / 2); k <= a; ++k) limit[k] = v;
}

void spectral_worker::limitCurvePassPlain(const float* analysis, const float* reference, const float* shaped,
                                          float* limit, float* boost, int32_t a, int32_t width, float cap)
{
    if (boost)
        limitCurveRun<true>(analysis, reference, shaped, limit, boost, a, width, cap, false);
    else
        limitCurveRun<false>(analysis, reference, shaped, limit, boost, a, width, cap, false);
    const float v = limit[std::max(0, a - width / 2 - 1)];
    for (int32_t k = std::max(0, a - width / 2); k <= a; ++k) limit[k] = v;
}

namespace {

// Bins k .. k + 7 through refinedMagnitudesOfEight; false where a value
// is NaN.
__attribute__((target("avx"), always_inline)) inline bool refinedMagnitudes8(const float* spectrum, int32_t k,
                                                                             __m256& out)
{
    __m256 lo, hi;
    binsOfEight(spectrum, k, lo, hi);
    return refinedMagnitudesOfEight(lo, hi, out);
}

// The rows eight bins a step while eight remain and no value of theirs is
// NaN; returns the first bin left.
__attribute__((target("avx"))) int32_t frameMagnitudeRowsWide(const float* x, const float* y, float* an,
                                                              float* sh, float* ref, int32_t n, int32_t split)
{
    const __m256 lanes = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    const __m256 splitBin = _mm256_set1_ps(static_cast<float>(split));
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        __m256 a8, s8;
        if (!refinedMagnitudes8(x, k, a8) || !refinedMagnitudes8(y, k, s8)) break;
        _mm256_storeu_ps(an + k, a8);
        _mm256_storeu_ps(sh + k, s8);
        // Bins and split below 2^24: exact as floats.
        const __m256 below = _mm256_cmp_ps(_mm256_add_ps(_mm256_set1_ps(static_cast<float>(k)), lanes),
                                           splitBin, _CMP_LT_OQ);
        _mm256_storeu_ps(ref + k, _mm256_or_ps(_mm256_and_ps(below, a8), _mm256_andnot_ps(below, s8)));
    }
    return k;
}

}  // namespace

__attribute__((target("avx"))) int32_t spectral_worker::refinedMagnitudeRowWide(const float* spectrum,
                                                                                float* out, int32_t n)
{
    int32_t k = 0;
    for (__m256 m; k + 8 <= n && refinedMagnitudes8(spectrum, k, m); k += 8) _mm256_storeu_ps(out + k, m);
    return k;
}

__attribute__((target("avx"))) int32_t
spectral_worker::magnitudesIntoRowWide(float* row, const float* spectrum, int32_t n, bool add)
{
    int32_t k = 0;
    for (__m256 m; k + 8 <= n && refinedMagnitudes8(spectrum, k, m); k += 8)
        _mm256_storeu_ps(row + k, add ? addKeepingFirstWide(_mm256_loadu_ps(row + k), m) : m);
    return k;
}

void spectral_worker::magnitudesIntoRow(float* row, const float* spectrum, int32_t n, bool add, bool wide)
{
    int32_t k = wide && wideFormsRun() ? magnitudesIntoRowWide(row, spectrum, n, add) : 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 m = refinedMagnitudesAt(spectrum, k);
        _mm_storeu_ps(row + k, add ? addKeepingFirst(_mm_loadu_ps(row + k), m) : m);
    }
    for (; k < n; ++k) {
        const float v = refinedMagnitude(spectrum[2 * k], spectrum[2 * k + 1]);
        row[k] = add ? row[k] + v : v;
    }
}

void spectral_worker::frameMagnitudeRows(const float* x, const float* y, float* an, float* sh, float* ref,
                                         int32_t n, int32_t split, bool wide)
{
    const bool lanesFit = n < (1 << 24) && split < (1 << 24);
    int32_t k = wide && lanesFit && wideFormsRun() ? frameMagnitudeRowsWide(x, y, an, sh, ref, n, split) : 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 a4 = refinedMagnitudesAt(x, k);
        const __m128 s4 = refinedMagnitudesAt(y, k);
        _mm_storeu_ps(an + k, a4);
        _mm_storeu_ps(sh + k, s4);
        const __m128 below = _mm_castsi128_ps(_mm_cmplt_epi32(
            _mm_add_epi32(_mm_set1_epi32(k), _mm_setr_epi32(0, 1, 2, 3)), _mm_set1_epi32(split)));
        _mm_storeu_ps(ref + k, _mm_or_ps(_mm_and_ps(below, a4), _mm_andnot_ps(below, s4)));
    }
    for (; k < n; ++k) {
        an[k] = refinedMagnitude(x[2 * k], x[2 * k + 1]);
        sh[k] = refinedMagnitude(y[2 * k], y[2 * k + 1]);
        ref[k] = k < split ? an[k] : sh[k];
    }
}

void SpectralWorker::frameMagnitudes(const float* x, const float* y, int32_t n, int32_t split, int32_t ch)
{
    frameMagnitudeRows(x, y, analysisMagnitude[ch], shapedMagnitude[ch], referenceMagnitude[ch], n, split,
                       true);
}

namespace {

// limitToEnvelope's four-bin loops eight bins a step, each lane the
// four-bin loop's operations in its order; each returns the first bin it
// left. The gains gain x min(boost x limit, 1):
__attribute__((target("avx"))) int32_t envelopeGainsWide(const float* boost, const float* limit, float gain,
                                                         float* y, float* sh, int32_t a)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 gain8 = _mm256_set1_ps(gain);
    int32_t i = 0;
    for (; i + 8 <= a; i += 8) {
        const __m256 g = _mm256_mul_ps(
            gain8, _mm256_min_ps(_mm256_mul_ps(_mm256_loadu_ps(boost + i), _mm256_loadu_ps(limit + i)), one));
        scalePairs8(y, i, g);
        _mm256_storeu_ps(sh + i, _mm256_mul_ps(_mm256_loadu_ps(sh + i), g));
    }
    return i;
}

// The excess over the input, at most the octave below over 1 + S, from bin
// `from` (even, at least 2) while i + 10 <= a.
__attribute__((target("avx"))) int32_t envelopeExcessWide(const float* an, const float* sh, float* y,
                                                          int32_t from, int32_t a)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    int32_t i = from;
    for (; i + 10 <= a; i += 8) {
        const __m256 d = _mm256_add_ps(one, _mm256_loadu_ps(sh + i));
        const __m256 excess = _mm256_div_ps(
            _mm256_max_ps(_mm256_setzero_ps(), _mm256_sub_ps(d, _mm256_loadu_ps(an + i))), d);
        scalePairs8(y, i, _mm256_min_ps(excess, _mm256_div_ps(octaveBelowPeak8(an, i), d)));
    }
    return i;
}

}  // namespace

void SpectralWorker::limitToEnvelope(const float* x, float* y, int32_t a, float* limit, float* boost,
                                     int32_t ch)
{
    const float fs = sampleRate();
    // A limit at or above half the rate (or below 0) would index past the
    // power spectrum: nb stays within 0 .. a.
    const int32_t nb = analysisBinCount(analysisLimitHz, a, fs);
    float* power = powerSpectrum[ch];
    float* variation = scaleVariation[ch];
    // The log of the peak over a window is the peak of the logs (the map
    // is monotonic), and the window of scale l is that of scale l - 1 and
    // one bin more.
    float* logPower = shapedMagnitude[ch];  // written again below
    for (int32_t i = 0; i < nb; ++i) {
        power[i] = x[2 * i] * x[2 * i] + x[2 * i + 1] * x[2 * i + 1];
        logPower[i] = std::log(std::max(1.0f, std::sqrt(power[i])));
    }
    scaleVariations(logPower, nb, logPeakSpectrum[ch], variation);

    float num = 0.0f;
    float den = 0.0f;
    for (int32_t j = 1; j < kVariationScales; ++j) {
        const float q = std::max(variation[j], 0.000001f) / std::max(variation[j + 1], 0.000001f);
        if (q >= 1.0f) {
            const float d = (q - 1.0f) * (q - 1.0f);
            num += static_cast<float>(j + 1) * d;
            den += d;
        }
    }
    const float spacing = num / std::max(den, 0.0001f);
    const int32_t fromSpacing = truncBin(spacing * std::max(0.0f, cfg.peak_distance_multiplier) + 0.5f) + 1;
    const int32_t widthCap = truncBin(
        std::min(cfg.peak_distance_maximum, fs) / std::max(1.0f, fs) * (2.0f * a) + 0.5f);
    const int32_t width = std::max(0, std::min(fromSpacing, widthCap));
    envelopeWidth[ch] = width;
    const float cap = std::sqrt(static_cast<float>(std::max(1, width))) * 1.0e12f;

    frameMagnitudes(x, y, a, nb, ch);
    const float* an = analysisMagnitude[ch];
    const float* ref = referenceMagnitude[ch];
    float* sh = shapedMagnitude[ch];
    limitCurvePass(an, ref, sh, limit, boost, a, width, cap);

    // Four bins per vector with each bin's operations in their order
    // (std::max(a, b) is _mm_max_ps(b, a), std::min(a, b) _mm_min_ps(b, a)).
    const float gain = cfg.volume * (1.0f - cfg.voice_effect * speechMeasure);
    const __m128 one = _mm_set1_ps(1.0f);
    const bool wide = wideGainBinsRun();
    int32_t i = wide ? envelopeGainsWide(boost, limit, gain, y, sh, a) : 0;
    for (const __m128 gain4 = _mm_set1_ps(gain); i + 4 <= a; i += 4) {
        const __m128 g = _mm_mul_ps(
            gain4, _mm_min_ps(_mm_mul_ps(_mm_loadu_ps(boost + i), _mm_loadu_ps(limit + i)), one));
        scalePairs4(y, i, g);
        _mm_storeu_ps(sh + i, _mm_mul_ps(_mm_loadu_ps(sh + i), g));
    }
    for (; i < a; ++i) {
        const float g = gain * std::min(1.0f, boost[i] * limit[i]);
        scalePair(y, i, g);
        sh[i] *= g;
    }
    auto excessOver = [&](int32_t to) {
        for (; i < to; ++i) {
            const float d = 1.0f + sh[i];
            const float excess = std::max(d - an[i], 0.0f) / d;
            scalePair(y, i, std::min(octaveBelowPeak(an, i, a) / d, excess));
        }
    };
    i = 0;
    excessOver(std::min(4, a));
    if (wide && i == 4) i = envelopeExcessWide(an, sh, y, i, a);
    for (; i + 6 <= a; i += 4) {
        const __m128 d = _mm_add_ps(one, _mm_loadu_ps(sh + i));
        const __m128 excess = _mm_div_ps(_mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(d, _mm_loadu_ps(an + i))),
                                         d);
        scalePairs4(y, i, _mm_min_ps(excess, _mm_div_ps(octaveBelowPeak4(an, i), d)));
    }
    excessOver(a);
}

}  // namespace velorin
