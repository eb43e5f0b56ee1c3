#include "dsp/LoudnessMeter.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <immintrin.h>

#include "core/AlignedAlloc.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

// ITU-R BS.1770 K-weighting at 48 kHz: the shelving pre-filter (stage 1)
// and the high-pass (stage 2).
constexpr double kPreB0 = 1.53512485958697;
constexpr double kPreB1 = -2.69169618940638;
constexpr double kPreB2 = 1.19839281085285;
constexpr double kPreA1 = 1.69065929318241;
constexpr double kPreA2 = -0.73248077421585;
constexpr double kHighA1 = 1.99004745483398;
constexpr double kHighA2 = -0.99007225036621;

constexpr double kPi = 3.14159265358979323846;

// The two newest, newest last.
inline void pushHistory(double* h, double v)
{
    h[0] = h[1];
    h[1] = v;
}

inline void publishFlag(uint8_t& flag)
{
    std::atomic_ref<uint8_t>(flag).store(1, std::memory_order_release);
}

}  // namespace

namespace {

// The resampler's taps in 256-bit registers: each tap's weight from the
// one-tap form's operations (the offset in doubles, VCVTPD2PS and VCVTTPS2DQ
// round as the casts), the product of weight and sample in doubles (exact,
// as the one-tap form's), then both sums added tap by tap in tap order.

// Four taps' weights from their offsets k - frac (in doubles).
__attribute__((target("avx"))) inline __m128 tapWeightsFour(__m256d offsets, __m256d fracs, __m256d steps,
                                                            const float* sinc, const float* window)
{
    const __m128 unit = _mm_set1_ps(static_cast<float>(LoudnessKernelTable::kStepsPerUnit));
    const __m128 centre = _mm_set1_ps(static_cast<float>(LoudnessKernelTable::kSincCentre));
    const __m128 t = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_sub_pd(offsets, fracs), steps));
    const __m128 u = _mm_add_ps(_mm_mul_ps(t, unit), centre);
    const __m128i i = _mm_cvttps_epi32(u);
    const __m128 f = _mm_sub_ps(u, _mm_cvtepi32_ps(i));
    alignas(16) int32_t index[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), i);
    // Each tap's two table entries in one 64-bit load: (low, high) pairs,
    // then the lows and the highs apart.
    const __m128 pairs01 = _mm_loadh_pi(
        _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(sinc + index[0])),
        reinterpret_cast<const __m64*>(sinc + index[1]));
    const __m128 pairs23 = _mm_loadh_pi(
        _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(sinc + index[2])),
        reinterpret_cast<const __m64*>(sinc + index[3]));
    const __m128 low = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 high = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_mul_ps(_mm_add_ps(low, _mm_mul_ps(f, _mm_sub_ps(high, low))), _mm_loadu_ps(window));
}

// sum + *term, the sum the instruction's first operand (as the one-tap
// form's addition has it: where both are NaN the result is the sum's), the
// term read from memory.
__attribute__((target("avx"))) inline double addToSum(double sum, const double* term)
{
    double result;
    asm("vaddsd %2, %1, %0" : "=x"(result) : "x"(sum), "m"(*term));
    return result;
}

// sum + term with the sum the instruction's first operand, in the SSE2 form
// every processor has: the one-tap form's additions, whose NaN operand
// order must not be left to the compiler (it chose either at different
// optimisation levels).
inline double addKeepingSum(double sum, double term)
{
    asm("addsd %1, %0" : "+x"(sum) : "x"(term));
    return sum;
}

// Adds four taps' products and weights to the sums in tap order.
__attribute__((target("avx"))) inline void addTapsFour(__m128 w, const float* samples, double& s, double& ws)
{
    const __m256d weights = _mm256_cvtps_pd(w);
    const __m256d products = _mm256_mul_pd(weights, _mm256_cvtps_pd(_mm_loadu_ps(samples)));
    alignas(32) double p[4];
    alignas(32) double q[4];
    _mm256_store_pd(p, products);
    _mm256_store_pd(q, weights);
    for (int j = 0; j < 4; ++j) {
        s = addToSum(s, p + j);
        ws = addToSum(ws, q + j);
    }
}

// Eight taps' weights: the table positions and the interpolation in one
// 256-bit register.
__attribute__((target("avx"))) inline __m256 tapWeightsEight(__m256d offsets, __m256d fracs, __m256d steps,
                                                             const float* sinc, const float* window)
{
    const __m256 unit = _mm256_set1_ps(static_cast<float>(LoudnessKernelTable::kStepsPerUnit));
    const __m256 centre = _mm256_set1_ps(static_cast<float>(LoudnessKernelTable::kSincCentre));
    const __m128 t0 = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_sub_pd(offsets, fracs), steps));
    const __m128 t1 = _mm256_cvtpd_ps(
        _mm256_mul_pd(_mm256_sub_pd(_mm256_add_pd(offsets, _mm256_set1_pd(4.0)), fracs), steps));
    const __m256 u = _mm256_add_ps(_mm256_mul_ps(_mm256_set_m128(t1, t0), unit), centre);
    const __m256i i = _mm256_cvttps_epi32(u);
    const __m256 f = _mm256_sub_ps(u, _mm256_cvtepi32_ps(i));
    alignas(32) int32_t index[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), i);
    const auto pairs = [&](int a, int b) {
        return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(sinc + index[a])),
                            reinterpret_cast<const __m64*>(sinc + index[b]));
    };
    const __m256 pairsA = _mm256_set_m128(pairs(4, 5), pairs(0, 1));
    const __m256 pairsB = _mm256_set_m128(pairs(6, 7), pairs(2, 3));
    const __m256 low = _mm256_shuffle_ps(pairsA, pairsB, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 high = _mm256_shuffle_ps(pairsA, pairsB, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm256_mul_ps(_mm256_add_ps(low, _mm256_mul_ps(f, _mm256_sub_ps(high, low))),
                         _mm256_loadu_ps(window));
}

// Both sums of a sample's taps.
struct TapSums {
    double sum;
    double weightSum;
};

// The one-tap form of taps k .. end - 1, the ring's samples at h + k in a
// row (no wrap).
__attribute__((target("avx"))) inline TapSums addTapsOneByOne(int32_t k, int32_t end, int32_t n, double frac,
                                                              float tapStep, const float* window,
                                                              const float* sinc, const float* samples,
                                                              TapSums sums)
{
    for (; k < end; ++k) {
        const float t = static_cast<float>((k - frac) * tapStep);
        const float u = t * LoudnessKernelTable::kStepsPerUnit + LoudnessKernelTable::kSincCentre;
        const int32_t i = static_cast<int32_t>(u);
        const float f = u - static_cast<float>(i);
        const float w = (sinc[i] + f * (sinc[i + 1] - sinc[i])) * window[k + n];
        const double product = static_cast<double>(w) * samples[k];
        const double weight = w;
        sums.sum = addToSum(sums.sum, &product);
        sums.weightSum = addToSum(sums.weightSum, &weight);
    }
    return sums;
}

// Every tap -n .. n of produce, the ring's samples at h + k in a row (no
// wrap): eight at a time, then four, then one by one.
__attribute__((target("avx"))) TapSums sumTapsWide(int32_t n, double frac, float tapStep, const float* window,
                                                   const float* sinc, const float* samples)
{
    const __m256d fracs = _mm256_set1_pd(frac);
    const __m256d steps = _mm256_set1_pd(static_cast<double>(tapStep));
    const __m256d ramp = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    const int32_t end = n + 1;
    int32_t k = -n;
    double s = 0.0;
    double ws = 0.0;
    for (; k + 8 <= end; k += 8) {
        const __m256d offsets = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(k)), ramp);
        const __m256 w = tapWeightsEight(offsets, fracs, steps, sinc, window + k + n);
        addTapsFour(_mm256_castps256_ps128(w), samples + k, s, ws);
        addTapsFour(_mm256_extractf128_ps(w, 1), samples + k + 4, s, ws);
    }
    if (k + 4 <= end) {
        const __m256d offsets = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(k)), ramp);
        addTapsFour(tapWeightsFour(offsets, fracs, steps, sinc, window + k + n), samples + k, s, ws);
        k += 4;
    }
    return addTapsOneByOne(k, end, n, frac, tapStep, window, sinc, samples, TapSums{s, ws});
}

// Both sums of two channels' samples under one set of taps: the weights'
// sum is the one each channel's own sums would give.
struct PairTapSums {
    double sumA;
    double sumB;
    double weightSum;
};

// addTapsFour for two channels' samples under the same four weights, each
// sum added in tap order as there.
__attribute__((target("avx"))) inline void addTapsFourPair(__m128 w, const float* a, const float* b,
                                                           PairTapSums& sums)
{
    const __m256d weights = _mm256_cvtps_pd(w);
    const __m256d productsA = _mm256_mul_pd(weights, _mm256_cvtps_pd(_mm_loadu_ps(a)));
    const __m256d productsB = _mm256_mul_pd(weights, _mm256_cvtps_pd(_mm_loadu_ps(b)));
    alignas(32) double pa[4];
    alignas(32) double pb[4];
    alignas(32) double q[4];
    _mm256_store_pd(pa, productsA);
    _mm256_store_pd(pb, productsB);
    _mm256_store_pd(q, weights);
    for (int j = 0; j < 4; ++j) {
        sums.sumA = addToSum(sums.sumA, pa + j);
        sums.sumB = addToSum(sums.sumB, pb + j);
        sums.weightSum = addToSum(sums.weightSum, q + j);
    }
}

// sumTapsWide over two channels' samples at the same position: each tap's
// weight formed once (the same operations), the three sums in tap order.
__attribute__((target("avx"))) PairTapSums sumTapsPairWide(int32_t n, double frac, float tapStep,
                                                           const float* window, const float* sinc,
                                                           const float* a, const float* b)
{
    const __m256d fracs = _mm256_set1_pd(frac);
    const __m256d steps = _mm256_set1_pd(static_cast<double>(tapStep));
    const __m256d ramp = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    const int32_t end = n + 1;
    int32_t k = -n;
    PairTapSums sums{0.0, 0.0, 0.0};
    for (; k + 8 <= end; k += 8) {
        const __m256d offsets = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(k)), ramp);
        const __m256 w = tapWeightsEight(offsets, fracs, steps, sinc, window + k + n);
        addTapsFourPair(_mm256_castps256_ps128(w), a + k, b + k, sums);
        addTapsFourPair(_mm256_extractf128_ps(w, 1), a + k + 4, b + k + 4, sums);
    }
    if (k + 4 <= end) {
        const __m256d offsets = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(k)), ramp);
        addTapsFourPair(tapWeightsFour(offsets, fracs, steps, sinc, window + k + n), a + k, b + k, sums);
        k += 4;
    }
    for (; k < end; ++k) {
        const float t = static_cast<float>((k - frac) * tapStep);
        const float u = t * LoudnessKernelTable::kStepsPerUnit + LoudnessKernelTable::kSincCentre;
        const int32_t i = static_cast<int32_t>(u);
        const float f = u - static_cast<float>(i);
        const float w = (sinc[i] + f * (sinc[i + 1] - sinc[i])) * window[k + n];
        const double productA = static_cast<double>(w) * a[k];
        const double productB = static_cast<double>(w) * b[k];
        const double weight = w;
        sums.sumA = addToSum(sums.sumA, &productA);
        sums.sumB = addToSum(sums.sumB, &productB);
        sums.weightSum = addToSum(sums.weightSum, &weight);
    }
    return sums;
}

// Whether sumTapsWide runs: the switch and the processor's registers.
std::atomic<bool> wideTapsRun{wideRegistersAvailable()};

}  // namespace

bool useWideResamplerTaps(bool on)
{
    wideTapsRun.store(on && wideRegistersAvailable(), std::memory_order_relaxed);
    return wideResamplerTapsRun();
}

bool wideResamplerTapsRun()
{
    return wideTapsRun.load(std::memory_order_relaxed);
}

float LoudnessResampler::produce()
{
    const int32_t n = halfWidth;
    const int32_t h = static_cast<int32_t>(readPosition);
    const double frac = readPosition - h;
    const float* window = table->window;
    const float* sinc = table->sinc;
    double sum = 0.0;
    double weightSum = 0.0;
    if (wideTapsRun.load(std::memory_order_relaxed) && h - n >= 0 && h + n < kRingSize) {
        const TapSums sums = sumTapsWide(n, frac, tapStep, window, sinc, ring + h);
        sum = sums.sum;
        weightSum = sums.weightSum;
    } else {
        for (int32_t k = -n; k <= n; ++k) {
            const float t = static_cast<float>((k - frac) * tapStep);
            const float u = t * LoudnessKernelTable::kStepsPerUnit + LoudnessKernelTable::kSincCentre;
            const int32_t i = static_cast<int32_t>(u);
            const float f = u - static_cast<float>(i);
            const float w = (sinc[i] + f * (sinc[i + 1] - sinc[i])) * window[k + n];
            sum = addKeepingSum(sum, static_cast<double>(w) * ring[(h + k) & (kRingSize - 1)]);
            weightSum = addKeepingSum(weightSum, w);
        }
    }
    readPosition += inputStep;
    if (readPosition >= kRingSize) readPosition -= kRingSize;
    return weightSum != 0.0 ? static_cast<float>(sum / weightSum) : 0.0f;
}

bool LoudnessResampler::inStep(const LoudnessResampler& a, const LoudnessResampler& b)
{
    return a.table == b.table && a.halfWidth == b.halfWidth && a.writePosition == b.writePosition &&
           std::bit_cast<uint32_t>(a.tapStep) == std::bit_cast<uint32_t>(b.tapStep) &&
           std::bit_cast<uint32_t>(a.inputStep) == std::bit_cast<uint32_t>(b.inputStep) &&
           std::bit_cast<uint64_t>(a.readPosition) == std::bit_cast<uint64_t>(b.readPosition);
}

void LoudnessResampler::producePair(LoudnessResampler& a, LoudnessResampler& b, float* ya, float* yb)
{
    const int32_t n = a.halfWidth;
    const int32_t h = static_cast<int32_t>(a.readPosition);
    if (!wideTapsRun.load(std::memory_order_relaxed) || h - n < 0 || h + n >= kRingSize) {
        *ya = a.produce();
        *yb = b.produce();
        return;
    }
    const double frac = a.readPosition - h;
    const PairTapSums sums = sumTapsPairWide(n, frac, a.tapStep, a.table->window, a.table->sinc, a.ring + h,
                                             b.ring + h);
    double position = a.readPosition + a.inputStep;
    if (position >= kRingSize) position -= kRingSize;
    a.readPosition = position;
    b.readPosition = position;
    *ya = sums.weightSum != 0.0 ? static_cast<float>(sums.sumA / sums.weightSum) : 0.0f;
    *yb = sums.weightSum != 0.0 ? static_cast<float>(sums.sumB / sums.weightSum) : 0.0f;
}

LoudnessMeter* LoudnessMeter::create(int32_t bins, float width, int32_t base)
{
    // Meter, histogram and kernel table on zeroed storage: the rings, the
    // histogram and the table's zero parts need no clearing, and their pages
    // cost nothing until used.
    const int32_t meterBytes = (static_cast<int32_t>(sizeof(LoudnessMeter)) + 63) & ~63;
    void* block = allocAligned64Zeroed(meterBytes + bins * static_cast<int32_t>(sizeof(int64_t)));
    auto* table = static_cast<LoudnessKernelTable*>(allocAligned64Zeroed(sizeof(LoudnessKernelTable)));
    auto* r0 = static_cast<LoudnessResampler*>(allocAligned64Zeroed(sizeof(LoudnessResampler)));
    auto* r1 = static_cast<LoudnessResampler*>(allocAligned64Zeroed(sizeof(LoudnessResampler)));
    if (!block || !table || !r0 || !r1) {
        freeAligned(block);
        freeAligned(table);
        freeAligned(r0);
        freeAligned(r1);
        return nullptr;
    }
    auto* m = new (block) LoudnessMeter;
    // resetHistogram's contents: only the -1.0 half is not zero already.
    std::fill(table->sinc, table->sinc + LoudnessKernelTable::kSincCentre, -1.0f);
    r0->table = table;
    r1->table = table;
    for (int32_t c = 0; c < 2; ++c) {
        m->channels[c].gainDb = 0.0f;
        m->channels[c].gainFactor = 1.0f;
    }
    m->channels[0].resampler = r0;
    m->channels[1].resampler = r1;
    m->kernelTable = table;
    m->halfWidthBase = base;
    m->absoluteGate = kAbsoluteGate;
    m->binCount = bins;
    m->binWidth = width;
    m->histogram = reinterpret_cast<int64_t*>(static_cast<char*>(block) + meterBytes);
    m->resetState();
    return m;
}

LoudnessMeter* LoudnessMeter::createAnalyser()
{
    return create(kAnalyserBins, kAnalyserBinWidth, kAnalyserHalfWidthBase);
}

LoudnessMeter* LoudnessMeter::createLive(int32_t halfWidthBase)
{
    return create(kLiveBins, kLiveBinWidth, halfWidthBase);
}

void LoudnessMeter::destroy(LoudnessMeter* meter)
{
    if (!meter) return;
    freeAligned(meter->kernelTable);
    freeAligned(meter->channels[0].resampler);
    freeAligned(meter->channels[1].resampler);
    meter->~LoudnessMeter();
    freeAligned(meter);
}

void LoudnessMeter::resetHistogram(LoudnessKernelTable* table)
{
    std::fill(table->window, table->window + LoudnessKernelTable::kWindowSize, 0.0f);
    std::fill(table->sinc, table->sinc + LoudnessKernelTable::kSincCentre, -1.0f);
    std::fill(table->sinc + LoudnessKernelTable::kSincCentre, table->sinc + LoudnessKernelTable::kSincSize,
              0.0f);
}

int32_t LoudnessMeter::setSampleRate(LoudnessResampler* r, int32_t halfWidthBase, bool buildTables,
                                     float rate)
{
    if (rate > 0.0f) {
        r->tapStep = std::min(48000.0f / rate, 1.0f);
        r->inputStep = std::max(rate / 48000.0f, 0.001f);
    } else {
        r->tapStep = 1.0f;
        r->inputStep = 1.0f;
    }
    r->readPosition = 0.0;
    r->writePosition = 0;
    const int32_t n = std::min(static_cast<int32_t>(halfWidthBase / r->tapStep + 0.5f),
                               LoudnessResampler::kMaxHalfWidth);
    r->halfWidth = n;
    if (buildTables) {
        LoudnessKernelTable* t = r->table;
        // Both tables are even: the window's weight depends on |k| alone, and
        // sin(-a) / -a has the bits of sin(a) / a (the sine is odd to the
        // bit, the product and the quotient change sign exactly), so each
        // value is formed once for its two places. Only the sinc entries the
        // taps can read at this width and step are formed: a tap's |t| is
        // below (n + 1) * tapStep, and the float roundings of t and of its
        // table position move the entry read by far less than the margin
        // of three; the entries outside keep what they held.
        for (int32_t k = 0; k <= n; ++k) {
            const double a = (1.0 - k / static_cast<double>(n + 1)) * kPi;
            const float w = static_cast<float>((1.0 - std::cos(a)) * 0.5);
            t->window[n + k] = w;
            t->window[n - k] = w;
        }
        constexpr int32_t kCentre = LoudnessKernelTable::kSincCentre;
        static_assert(LoudnessKernelTable::kSincSize == 2 * kCentre);
        const auto sinc = [](int32_t j) {
            const double x = (j - kCentre) / double(LoudnessKernelTable::kStepsPerUnit);
            return static_cast<float>(std::sin(kPi * x) / (kPi * x));
        };
        const double reach =
            (n + 1.0) * static_cast<double>(r->tapStep) * LoudnessKernelTable::kStepsPerUnit + 3.0;
        const int32_t last = reach < kCentre ? static_cast<int32_t>(reach) : kCentre;
        t->sinc[kCentre] = 1.0f;
        for (int32_t d = 1; d < last + 1 && d < kCentre; ++d) {
            const float v = sinc(kCentre + d);
            t->sinc[kCentre + d] = v;
            t->sinc[kCentre - d] = v;
        }
        // The first entry, x = -kSincCentre / 256, has no mirror in the table.
        if (last >= kCentre) t->sinc[0] = sinc(0);
    }
    return LoudnessResampler::kMaxHalfWidth;
}

LoudnessMeter::KWeighting LoudnessMeter::kWeightingFor(double rate)
{
    if (rate == 48000.0) return {kPreB0, kPreB1, kPreB2, kPreA1, kPreA2, kHighA1, kHighA2};
    // The bilinear designs of the two stages (shelf at 1681.97 Hz with
    // +4 dB, high-pass at 38.14 Hz), which give the coefficients above at
    // 48 kHz.
    const double shelfK = std::tan(kPi * 1681.974450955533 / rate);
    const double shelfQ = 0.7071752369554196;
    const double vh = std::pow(10.0, 3.999843853973347 / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + shelfK / shelfQ + shelfK * shelfK;
    KWeighting w;
    w.preB0 = (vh + vb * shelfK / shelfQ + shelfK * shelfK) / a0;
    w.preB1 = 2.0 * (shelfK * shelfK - vh) / a0;
    w.preB2 = (vh - vb * shelfK / shelfQ + shelfK * shelfK) / a0;
    w.preA1 = -2.0 * (shelfK * shelfK - 1.0) / a0;
    w.preA2 = -(1.0 - shelfK / shelfQ + shelfK * shelfK) / a0;
    const double highK = std::tan(kPi * 38.13547087602444 / rate);
    const double highQ = 0.5003270373238773;
    const double h0 = 1.0 + highK / highQ + highK * highK;
    w.highA1 = -2.0 * (highK * highK - 1.0) / h0;
    w.highA2 = -(1.0 - highK / highQ + highK * highK) / h0;
    return w;
}

void LoudnessMeter::useRate(int32_t rate)
{
    weightingRate = rate == 48000 ? 0 : rate;
    weighting = kWeightingFor(rate > 0 ? rate : 48000.0);
    blockHop = rate > 0 ? (rate + 5) / 10 : kBlockHop;
    ringLength = 4 * blockHop;
}

void LoudnessMeter::addSampleAtRate(int32_t rate, int32_t channel, float sample)
{
    if ((rate == 48000 ? 0 : rate) != weightingRate) useRate(rate);
    filterSample48kLive(channel, 2, sample);
}

void LoudnessMeter::addFramesAtRate(int32_t rate, const float* frames, int32_t count)
{
    for (int32_t f = 0; f < count; ++f) {
        addSampleAtRate(rate, 0, frames[2 * f]);
        addSampleAtRate(rate, 1, frames[2 * f + 1]);
    }
}

void LoudnessMeter::reset()
{
    std::memset(histogram, 0, sizeof(int64_t) * static_cast<size_t>(binCount));
    for (Channel& c : channels) {
        std::memset(c.preIn, 0, sizeof c.preIn);
        std::memset(c.preOut, 0, sizeof c.preOut);
        std::memset(c.highIn, 0, sizeof c.highIn);
        std::memset(c.highOut, 0, sizeof c.highOut);
        std::memset(c.ring, 0, sizeof c.ring);
    }
    std::memset(windowRings, 0, sizeof windowRings);
    std::memset(windowPositions, 0, sizeof windowPositions);
    std::memset(windowLevels, 0, sizeof windowLevels);
    resetState();
}

void LoudnessMeter::resetState()
{
    lowestBin = binCount;
    highestBin = -1;
    ditherSeed = 1;
    for (Channel& c : channels) c.ringIndex = 0;
    lastRate = -1;
    primed = 0;
    changed = 1;
    newBlock = 1;
    gatedCount = 0;
    gatedSum = 0.0f;
    scanPosition = 0;
    startBin = 0;
    relativeGate = 0.0f;
    scanCount = 0;
    scanSum = 0.0f;
    integrated = 0.0f;
    useRate(0);
}

void LoudnessMeter::setChannelGain(int32_t channel, float db)
{
    Channel& c = channels[channel];
    c.gainDb = db;
    c.gainFactor = db < -90.0f ? 0.0f : std::pow(10.0f, db / 20.0f);
}

void LoudnessMeter::addSample(int32_t rate, int32_t channel, float sample)
{
    if (weightingRate != 0) useRate(0);
    sample *= channels[channel].gainFactor;
    if (rate == 48000) {
        filterSample48k(channel, sample);
        return;
    }
    if (rate != lastRate) {
        lastRate = rate;
        setSampleRate(channels[0].resampler, halfWidthBase, true, static_cast<float>(rate));
        setSampleRate(channels[1].resampler, halfWidthBase, false, static_cast<float>(rate));
    }
    channels[channel].resampler->process(sample, [&](float y) { filterSample48k(channel, y); });
}

bool LoudnessMeter::kWeight(Channel& c, float sample, bool formsBlock)
{
    const double x = sample;
    const KWeighting& w = weighting;
    const double y = w.preB0 * x + w.preB1 * c.preIn[1] + w.preB2 * c.preIn[0] + w.preA1 * c.preOut[1] +
                     w.preA2 * c.preOut[0];
    const double z = y - 2.0 * c.highIn[1] + c.highIn[0] + w.highA1 * c.highOut[1] + w.highA2 * c.highOut[0];
    pushHistory(c.preIn, x);
    pushHistory(c.preOut, y);
    pushHistory(c.highIn, y);
    pushHistory(c.highOut, z);
    c.ring[c.ringIndex] = static_cast<float>(z);
    return formsBlock && primed && (c.ringIndex + 1) % blockHop == 0;
}

namespace {

inline void advanceRing(LoudnessMeter::Channel& c, uint8_t& primed, int32_t ringLength)
{
    if (++c.ringIndex == ringLength) {
        c.ringIndex = 0;
        primed = 1;
    }
}

}  // namespace

void LoudnessMeter::filterSample48k(int32_t channel, float sample)
{
    Channel& c = channels[channel];
    if (kWeight(c, sample, channel == 1)) formBlock(2);
    advanceRing(c, primed, ringLength);
}

void LoudnessMeter::filterSample48kLive(int32_t channel, int32_t channelCount, float sample)
{
    Channel& c = channels[channel];
    if (kWeight(c, sample * c.gainFactor, channel == channelCount - 1)) formBlock(channelCount);
    advanceRing(c, primed, ringLength);
}

void LoudnessMeter::convertLive(int32_t channel, float sample)
{
    channels[channel].resampler->process(sample,
                                         [this, channel](float y) { filterSample48kLive(channel, 2, y); });
}

void LoudnessMeter::convertLivePair(float first, float second)
{
    LoudnessResampler& a = *channels[0].resampler;
    LoudnessResampler& b = *channels[1].resampler;
    if (!LoudnessResampler::inStep(a, b)) {
        convertLive(0, first);
        convertLive(1, second);
        return;
    }
    // Both pushed first (neither converter reads the other's ring); the
    // meter takes channel 0's outputs of this sample, then channel 1's, as
    // the two calls give them. Outputs beyond the pairs kept here are formed
    // one channel at a time.
    a.push(first);
    b.push(second);
    constexpr int32_t kKept = 4;
    float ya[kKept];
    float yb[kKept];
    int32_t k = 0;
    for (; k < kKept && a.ready(); ++k) LoudnessResampler::producePair(a, b, ya + k, yb + k);
    for (int32_t j = 0; j < k; ++j) filterSample48kLive(0, 2, ya[j]);
    while (a.ready()) filterSample48kLive(0, 2, a.produce());
    for (int32_t j = 0; j < k; ++j) filterSample48kLive(1, 2, yb[j]);
    while (b.ready()) filterSample48kLive(1, 2, b.produce());
}

void LoudnessMeter::formBlock(int32_t channelCount)
{
    double e = 0.0;
    for (int32_t ch = 0; ch < channelCount; ++ch) {
        const float* ring = channels[ch].ring;
        for (int32_t i = 0; i < ringLength; ++i) e += static_cast<double>(ring[i]) * ring[i];
    }
    const double d = std::sqrt(e / (2.0 * ringLength));
    const float p = static_cast<float>(d * d);

    for (int32_t w = 0; w < kWindowCount; ++w) {
        const int32_t length = kWindowLengths[w];
        windowRings[w][windowPositions[w]] = p;
        windowPositions[w] = (windowPositions[w] + 1) % length;
        double sum = 0.0;
        for (int32_t i = 0; i < length; ++i) sum += windowRings[w][i];
        windowLevels[w] = static_cast<float>(std::sqrt(sum / length)) * kWindowLevelScale;
    }

    const double dither = (rand_r(&ditherSeed) & 0x7fff) / 32768.0;
    const double position = dither + d / binWidth;
    const int32_t bin = position >= binCount - 1 ? binCount - 1 : std::max(static_cast<int32_t>(position), 0);
    ++histogram[bin];
    lowestBin = std::min(lowestBin, bin);
    highestBin = std::max(highestBin, bin);
    const float level = static_cast<float>(bin) * binWidth;
    if (level > absoluteGate) {
        ++gatedCount;
        gatedSum += level * level;
    }
    changed = 1;
    publishFlag(newBlock);
}

float LoudnessMeter::advanceIntegration(int32_t bins)
{
    std::atomic_ref<uint8_t> flag(newBlock);
    if (scanPosition < 0 && flag.load(std::memory_order_acquire)) {
        flag.store(0, std::memory_order_relaxed);
        const float rms = std::sqrt(gatedSum / static_cast<float>(std::max<int64_t>(gatedCount, 1)));
        relativeGate = std::pow(10.0f, (20.0f * std::log10(std::max(rms, 1e-6f)) - 10.0f) / 20.0f);
        startBin = static_cast<int32_t>(relativeGate / binWidth + 0.5f);
        scanCount = 0;
        scanSum = 0.0f;
        scanPosition = startBin;
    }
    if (scanPosition < 0) return integrated;
    const int32_t end = std::min(scanPosition + bins, binCount);
    for (int32_t i = scanPosition; i < end; ++i) {
        const int64_t n = histogram[i];
        if (n == 0) continue;
        const float level = static_cast<float>(i) * binWidth;
        scanCount += n;
        scanSum += static_cast<float>(n) * level * level;
    }
    if (scanPosition + bins <= binCount - 1) {
        scanPosition += bins;
        return integrated;
    }
    const float rms = std::sqrt(scanSum / static_cast<float>(std::max<int64_t>(scanCount, 1)));
    integrated = 20.0f * std::log10(std::max(rms, 1e-6f)) + kLevelToLufs;
    scanPosition = -1;
    return integrated;
}

float LoudnessMeter::gatedLevel(float gain, int64_t* absoluteCount) const
{
    const float scale = binWidth * gain;
    int64_t n1 = 0;
    float s1 = 0.0f;
    for (int32_t i = lowestBin; i <= highestBin; ++i) {
        const int64_t n = histogram[i];
        if (n == 0) continue;
        const float level = static_cast<float>(i) * scale;
        if (level > absoluteGate) {
            n1 += n;
            s1 += static_cast<float>(n) * level * level;
        }
    }
    if (absoluteCount) *absoluteCount = n1;
    const float rms1 = std::sqrt(s1 / static_cast<float>(std::max<int64_t>(n1, 1)));
    const float gate = std::pow(10.0f, (20.0f * std::log10(std::max(rms1, 1e-6f)) - 10.0f) / 20.0f);
    int64_t n2 = 0;
    float s2 = 0.0f;
    for (int32_t i = lowestBin; i <= highestBin; ++i) {
        const int64_t n = histogram[i];
        if (n == 0) continue;
        const float level = static_cast<float>(i) * scale;
        if (level > gate) {
            n2 += n;
            s2 += static_cast<float>(n) * level * level;
        }
    }
    return std::sqrt(s2 / static_cast<float>(std::max<int64_t>(n2, 1)));
}

float LoudnessMeter::integratedLoudness() const
{
    int64_t count = 0;
    const float level = gatedLevel(1.0f, &count);
    if (count == 0) return -std::numeric_limits<float>::infinity();
    return 20.0f * std::log10(level) + kLevelToLufs;
}

float LoudnessMeter::windowLoudness(int32_t i) const
{
    if (windowLevels[i] <= 0.0f) return -std::numeric_limits<float>::infinity();
    return 20.0f * std::log10(windowLevels[i]);
}

int64_t LoudnessMeter::blockCount() const
{
    int64_t n = 0;
    for (int32_t i = lowestBin; i <= highestBin; ++i) n += histogram[i];
    return n;
}

}  // namespace velorin
