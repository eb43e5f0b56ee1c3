#include "modules/restoration/TrueBass.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "core/ZeroedAlloc.h"
#include "dsp/BlockFraming.h"
#include "dsp/ChannelOrder.h"
#include "dsp/FrameWeights.h"
#include "modules/restoration/RestorationWideLoops.h"
#include "platform/FftKit.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

constexpr int32_t kLargestOrder = 12;
// Below this look-band envelope the voice ratio is taken as 0: long exact
// silence decays the envelope to 0, and 0 / 0 must not reach the limit.
constexpr float kEnvelopeFloor = 1.0e-30f;

}  // namespace

struct TrueBassStage::Derived {
    TrueBassBand b;
    int32_t N = 0;
    int32_t half = 0;
    int32_t kP = 0;
    float peakStart = 0.0f;
    float peakRatio = 0.0f;
    int32_t kL = 0;
    int32_t dropLast = 0;  // last input bin the drop limit reads: min(2 (kL + 1) - 1, N/2)
    float lookStart = 0.0f;
    float lookRatio = 0.0f;
    float decay = 0.0f;
    int32_t voiceBin = 0;
    float dropExponent = 0.0f;
    float gain = 0.0f;  // (1 - speech reduction x voice) x strength x output scale
    const FkFftSpec32* spec = nullptr;
    FrameWeights weights;
};

TrueBassStage::TrueBassStage(const TrueBassBand* record) : band(record)
{
    // The member initialisers give the envelopes and restarts reset gives;
    // the tails are clear from the storage.
    setFftOrder(12);
    setSampleRate(0.0f);
}

AlignedPtr<TrueBassStage> TrueBassStage::create(const TrueBassBand* record)
{
    return makeAlignedZeroed<TrueBassStage>(record);
}

void TrueBassStage::reset()
{
    DspModule::reset();
    std::memset(lookTail, 0, sizeof lookTail);
    std::memset(lowsTail, 0, sizeof lowsTail);
    for (int32_t c = 0; c < 2; ++c) {
        lookEnvelope[c] = lowsEnvelope[c] = 1.0f;
        levelRestart[c] = 0;
        keptLength[c] = keptLowsLength[c] = 0;
    }
}

namespace {

// b[i] = a[i] + clamp(b[i] / sqrt(|b[i]| + 1) - a[i], -limit[i], limit[i]),
// four values at a time: the square root and the division round as the
// scalar ones do (the C library's sqrt would keep the loop scalar), and the
// clamp is std::clamp's comparisons q < lo ? lo : q, then hi < v ? hi : v,
// which are max_ps(lo, q) and min_ps(hi, v) (the second operand where the
// two are unordered or equal), so NaN and signed zeros come out alike; the
// sum keeps a[i] its first operand. The wide form takes eight values a
// step in 256-bit registers from value 0 and returns the first value left.
__attribute__((target("avx"))) int32_t limitGeneratedWide(float* b, const float* a, const float* limit,
                                                          int32_t n)
{
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 one = _mm256_set1_ps(1.0f);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(b + i);
        const __m256 x = _mm256_loadu_ps(a + i);
        const __m256 hi = _mm256_loadu_ps(limit + i);
        const __m256 lo = _mm256_xor_ps(hi, sign);
        const __m256 q = _mm256_sub_ps(
            _mm256_div_ps(v, _mm256_sqrt_ps(_mm256_add_ps(_mm256_andnot_ps(sign, v), one))), x);
        _mm256_storeu_ps(b + i, addKeepingFirstWide(x, _mm256_min_ps(hi, _mm256_max_ps(lo, q))));
    }
    return i;
}

// The block's plain passes eight values a step in 256-bit registers, each
// from value `from` while it is below `to`, returning the first value left:
// b = |a| x a (|a| first, as the pass has been compiled: a NaN of a comes
// out positive), x = x x scale, and x = (x x row) x scale.
__attribute__((target("avx"))) int32_t signedSquaresWide(const float* a, float* b, int32_t to)
{
    const __m256 sign = _mm256_set1_ps(-0.0f);
    int32_t i = 0;
    for (; i + 8 <= to; i += 8) {
        const __m256 v = _mm256_loadu_ps(a + i);
        _mm256_storeu_ps(b + i, mulKeepingFirstWide(_mm256_andnot_ps(sign, v), v));
    }
    return i;
}

__attribute__((target("avx"))) int32_t scaledWide(const float* x, float* y, int32_t from, int32_t to,
                                                  float scale)
{
    const __m256 scales = _mm256_set1_ps(scale);
    int32_t i = from;
    for (; i + 8 <= to; i += 8) _mm256_storeu_ps(y + i, _mm256_mul_ps(_mm256_loadu_ps(x + i), scales));
    return i;
}

__attribute__((target("avx"))) int32_t rampedWide(float* x, const float* row, int32_t from, int32_t to,
                                                  float scale)
{
    const __m256 scales = _mm256_set1_ps(scale);
    int32_t i = from;
    for (; i + 8 <= to; i += 8)
        _mm256_storeu_ps(
            x + i,
            _mm256_mul_ps(mulKeepingFirstWide(_mm256_loadu_ps(x + i), _mm256_loadu_ps(row + i)), scales));
    return i;
}

void limitGenerated(float* b, const float* a, const float* limit, int32_t n)
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 one = _mm_set1_ps(1.0f);
    int32_t i = wideRestorationLoopsRun() ? limitGeneratedWide(b, a, limit, n) : 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(b + i);
        const __m128 x = _mm_loadu_ps(a + i);
        const __m128 hi = _mm_loadu_ps(limit + i);
        const __m128 lo = _mm_xor_ps(hi, sign);
        const __m128 q = _mm_sub_ps(_mm_div_ps(v, _mm_sqrt_ps(_mm_add_ps(_mm_andnot_ps(sign, v), one))), x);
        _mm_storeu_ps(b + i, addKeepingFirst(x, _mm_min_ps(hi, _mm_max_ps(lo, q))));
    }
    for (; i < n; ++i)
        b[i] = a[i] + std::clamp(b[i] / std::sqrt(std::fabs(b[i]) + 1.0f) - a[i], -limit[i], limit[i]);
}

// The factors applyGainRamp walks through, bins max(first, 0) .. half,
// into row[2k] and row[2k + 1] (the same products in the same order), and
// their use on a spectrum: the factors of one ramp for several passes, and
// the passes without the chain of products, value by value.
void rampFactors(float* row, int32_t first, int32_t half, float gain, float ratio)
{
    float g = gain;
    for (int32_t k = std::max(first, 0); k <= half; ++k) {
        row[2 * k] = g;
        row[2 * k + 1] = g;
        g *= ratio;
    }
}

// The count values of `from` into `to`, those of bins max(first, 0) ..
// half times row[j] (from[j] x row[j]), and each value of `to` times
// scale into `scaled` (an inverse's input with its 1/n taken, as the kit's
// scaled copy takes it, while `to` stays unscaled). `from` may be `to`.
// The unramped and the ramped values of rampedScaledCopy eight a step in
// 256-bit registers from j while j + 8 <= to; return the first value left.
__attribute__((target("avx"))) int32_t scaledCopyEight(const float* from, float* to, float* scaled, int32_t j,
                                                       int32_t end, float scale)
{
    const __m256 scales = _mm256_set1_ps(scale);
    for (; j + 8 <= end; j += 8) {
        const __m256 v = _mm256_loadu_ps(from + j);
        _mm256_storeu_ps(to + j, v);
        _mm256_storeu_ps(scaled + j, _mm256_mul_ps(v, scales));
    }
    return j;
}

__attribute__((target("avx"))) int32_t rampedScaledCopyEight(const float* from, float* to, float* scaled,
                                                             const float* row, int32_t j, int32_t end,
                                                             float scale)
{
    const __m256 scales = _mm256_set1_ps(scale);
    for (; j + 8 <= end; j += 8) {
        const __m256 v = mulKeepingFirstWide(_mm256_loadu_ps(from + j), _mm256_loadu_ps(row + j));
        _mm256_storeu_ps(to + j, v);
        _mm256_storeu_ps(scaled + j, _mm256_mul_ps(v, scales));
    }
    return j;
}

void rampedScaledCopy(const float* from, float* to, float* scaled, const float* row, int32_t first,
                      int32_t half, int32_t count, float scale)
{
    const int32_t ramped = std::min(2 * std::max(first, 0), count);
    const int32_t end = std::min(2 * half + 2, count);
    const __m128 scales = _mm_set1_ps(scale);
    const bool wide = wideRestorationLoopsRun();
    int32_t j = wide ? scaledCopyEight(from, to, scaled, 0, ramped, scale) : 0;
    for (; j + 4 <= ramped; j += 4) {
        const __m128 v = _mm_loadu_ps(from + j);
        _mm_storeu_ps(to + j, v);
        _mm_storeu_ps(scaled + j, _mm_mul_ps(v, scales));
    }
    for (; j < ramped; ++j) {
        to[j] = from[j];
        scaled[j] = to[j] * scale;
    }
    if (wide) j = rampedScaledCopyEight(from, to, scaled, row, j, end, scale);
    for (; j + 4 <= end; j += 4) {
        const __m128 v = _mm_mul_ps(_mm_loadu_ps(from + j), _mm_loadu_ps(row + j));
        _mm_storeu_ps(to + j, v);
        _mm_storeu_ps(scaled + j, _mm_mul_ps(v, scales));
    }
    for (; j < end; ++j) {
        to[j] = from[j] * row[j];
        scaled[j] = to[j] * scale;
    }
    if (wide) j = scaledCopyEight(from, to, scaled, j, count, scale);
    for (; j < count; ++j) {
        to[j] = from[j];
        scaled[j] = to[j] * scale;
    }
}

// D[j] = D[j] x row[j] - look[j] x row[j] for the values j of bins
// max(first, 0) .. half, D[j] - look[j] for those below (and up to count):
// both spectra ramped once more and their difference, in one pass; `look`
// is not written.
// Its ramped values eight a step in 256-bit registers from j while
// j + 8 <= end; returns the first value left.
__attribute__((target("avx"))) int32_t rampedDifferenceEight(float* D, const float* look, const float* row,
                                                             int32_t j, int32_t end)
{
    for (; j + 8 <= end; j += 8) {
        const __m256 f = _mm256_loadu_ps(row + j);
        _mm256_storeu_ps(D + j, _mm256_sub_ps(mulKeepingFirstWide(_mm256_loadu_ps(D + j), f),
                                              mulKeepingFirstWide(_mm256_loadu_ps(look + j), f)));
    }
    return j;
}

void rampedDifference(float* D, const float* look, const float* row, int32_t first, int32_t half,
                      int32_t count)
{
    const int32_t ramped = std::min(2 * std::max(first, 0), count);
    const int32_t end = std::min(2 * half + 2, count);
    int32_t j = 0;
    for (; j + 4 <= ramped; j += 4)
        _mm_storeu_ps(D + j, _mm_sub_ps(_mm_loadu_ps(D + j), _mm_loadu_ps(look + j)));
    for (; j < ramped; ++j) D[j] -= look[j];
    if (wideRestorationLoopsRun()) j = rampedDifferenceEight(D, look, row, j, end);
    for (; j + 4 <= end; j += 4) {
        const __m128 f = _mm_loadu_ps(row + j);
        _mm_storeu_ps(D + j,
                      _mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(D + j), f), _mm_mul_ps(_mm_loadu_ps(look + j), f)));
    }
    for (; j < end; ++j) D[j] = D[j] * row[j] - look[j] * row[j];
    for (; j < count; ++j) D[j] -= look[j];
}

// Sum of w[i]^2 over n values in double, in index order; the products two
// at a time (each the double product of the value with itself).
double squareSum(const float* w, int32_t n)
{
    double sum = 0.0;
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128d v = _mm_cvtps_pd(
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + i))));
        const __m128d sq = _mm_mul_pd(v, v);
        sum += _mm_cvtsd_f64(sq);
        sum += _mm_cvtsd_f64(_mm_unpackhi_pd(sq, sq));
    }
    for (; i < n; ++i) sum += static_cast<double>(w[i]) * w[i];
    return sum;
}

// e + t on the low lanes with e the instruction's first operand: where both
// are NaN the sum is e's, as the serial sum's e += t gives it (the compiler
// may swap the operands of a plain addition). The sum stays in its register
// from bin to bin: no move that clears the upper lane (never read) lies
// between two additions of the chain.
inline void addKeepingFirstLow(__m128d& e, __m128d t)
{
    asm("addsd %1, %0" : "+x"(e) : "x"(t));
}

__attribute__((target("avx"))) inline void addKeepingFirstVex(__m128d& e, __m128d t)
{
    asm("vaddsd %2, %1, %0" : "=x"(e) : "x"(e), "x"(t));
}

// binEnergies' terms four bins a step in 256-bit registers while
// k + 4 <= last, added to energy in bin order; returns the first bin left.
// VHADDPD of the swapped squares takes each bin's im^2 + re^2 with im^2 the
// first operand, as the two-bin step's sums (bins k, k + 2 in the low
// half, k + 1, k + 3 in the high half).
__attribute__((target("avx"))) int32_t binEnergiesWide(const float* spectrum, int32_t k, int32_t last,
                                                       double& energy)
{
    __m128d e = _mm_set_sd(energy);
    for (; k + 4 <= last; k += 4) {
        const __m256d a = _mm256_cvtps_pd(_mm_loadu_ps(spectrum + 2 * k));      // bins k, k + 1
        const __m256d b = _mm256_cvtps_pd(_mm_loadu_ps(spectrum + 2 * k + 4));  // bins k + 2, k + 3
        const __m256d s = _mm256_hadd_pd(_mm256_permute_pd(_mm256_mul_pd(a, a), 0x5),
                                         _mm256_permute_pd(_mm256_mul_pd(b, b), 0x5));
        const __m256d t = _mm256_add_pd(s, s);  // 2 x s, exactly
        const __m128d even = _mm256_castpd256_pd128(t);
        const __m128d odd = _mm256_extractf128_pd(t, 1);
        addKeepingFirstVex(e, even);
        addKeepingFirstVex(e, odd);
        addKeepingFirstVex(e, _mm_unpackhi_pd(even, even));
        addKeepingFirstVex(e, _mm_unpackhi_pd(odd, odd));
    }
    energy = _mm_cvtsd_f64(e);
    return k;
}

}  // namespace

// Two bins' terms a step (four where the restoration loops' wide forms run).
double TrueBassStage::binEnergies(const float* spectrum, int32_t first, int32_t last, double energy)
{
    int32_t k = first;
    if (wideRestorationLoopsRun()) k = binEnergiesWide(spectrum, k, last, energy);
    __m128d e = _mm_set_sd(energy);
    for (; k + 2 <= last; k += 2) {
        const __m128 v = _mm_loadu_ps(spectrum + 2 * k);
        const __m128d a = _mm_cvtps_pd(v);                    // re_k, im_k
        const __m128d b = _mm_cvtps_pd(_mm_movehl_ps(v, v));  // re_k+1, im_k+1
        const __m128d a2 = _mm_mul_pd(a, a);
        const __m128d b2 = _mm_mul_pd(b, b);
        // im^2 + re^2 with im^2 the first operand (the order this step has
        // always been compiled to; it decides which of two NaN is kept).
        __m128d s = _mm_unpackhi_pd(a2, b2);
        asm("addpd %1, %0" : "+x"(s) : "x"(_mm_unpacklo_pd(a2, b2)));
        const __m128d t = _mm_add_pd(s, s);  // 2 x s, exactly
        addKeepingFirstLow(e, t);
        addKeepingFirstLow(e, _mm_unpackhi_pd(t, t));
    }
    energy = _mm_cvtsd_f64(e);
    for (; k < last; ++k)
        energy += 2.0 * (static_cast<double>(spectrum[2 * k]) * spectrum[2 * k] +
                         static_cast<double>(spectrum[2 * k + 1]) * spectrum[2 * k + 1]);
    return energy;
}

void TrueBassStage::applyGainRamp(float* spectrum, int32_t first, int32_t half, float gain, float ratio)
{
    float g = gain;
    for (int32_t k = std::max(first, 0); k <= half; ++k) {
        spectrum[2 * k] *= g;
        spectrum[2 * k + 1] *= g;
        g *= ratio;
    }
}

double TrueBassStage::weightEnergyOf(const float* weights, int32_t length)
{
    const size_t bytes = sizeof(float) * static_cast<size_t>(length);
    if (length != keptWeightLength || std::memcmp(keptWeights, weights, bytes) != 0) {
        keptWeightEnergy = squareSum(weights, length);
        std::memcpy(keptWeights, weights, bytes);
        keptWeightLength = length;
    }
    return keptWeightEnergy;
}

const float* TrueBassStage::RampRow::factorsFor(int32_t first, int32_t half, float gain, float ratio)
{
    const int32_t from = std::max(first, 0);
    if (from != keptFirst || half != keptHalf || std::bit_cast<uint32_t>(gain) != keptGain ||
        std::bit_cast<uint32_t>(ratio) != keptRatio) {
        rampFactors(factors, from, half, gain, ratio);
        keptFirst = from;
        keptHalf = half;
        keptGain = std::bit_cast<uint32_t>(gain);
        keptRatio = std::bit_cast<uint32_t>(ratio);
    }
    return factors;
}

namespace {

// limit[i] = weight[i] x pre x eA x r x r with r = min(1, rumble x eL / eA)
// (0 where eA is not above the floor) from the envelope pairs (eA, eL) of
// sample i, four samples a step: the same operations in the same order as
// the scalar line at the end, whose std::min(1, v) is min_ps(v, 1) (1 where
// v is not a number). The weight is 1 where `weight` is null.
void envelopeLimits(float* limit, const float* pairs, const float* weight, int32_t from, int32_t to,
                    float rumble, float pre)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 floor = _mm_set1_ps(kEnvelopeFloor);
    const __m128 rumbles = _mm_set1_ps(rumble);
    const __m128 pres = _mm_set1_ps(pre);
    int32_t i = from;
    for (; i + 4 <= to; i += 4) {
        const __m128 p0 = _mm_loadu_ps(pairs + 2 * i);
        const __m128 p1 = _mm_loadu_ps(pairs + 2 * i + 4);
        const __m128 eA = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 eL = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 ratio = _mm_min_ps(_mm_div_ps(_mm_mul_ps(rumbles, eL), eA), one);
        const __m128 r = _mm_and_ps(_mm_cmpgt_ps(eA, floor), ratio);
        const __m128 w = weight ? _mm_loadu_ps(weight + i) : one;
        _mm_storeu_ps(limit + i, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(w, pres), eA), r), r));
    }
    for (; i < to; ++i) {
        const float eA = pairs[2 * i];
        const float r = eA > kEnvelopeFloor ? std::min(1.0f, rumble * pairs[2 * i + 1] / eA) : 0.0f;
        limit[i] = (weight ? weight[i] : 1.0f) * pre * eA * r * r;
    }
}

// The envelopes' recurrence e = max(e x decay, v), both envelopes (look
// band, lows) in the two low lanes of one register (max_ps(v, e x decay) is
// std::max(e x decay, v) lane by lane, NaN included): one sample's step from
// its detected pair (a, l), its envelopes stored as the pair at `out`.
inline __m128 envelopeStep(float a, float l, float* out, __m128 e, __m128 decays)
{
    e = _mm_max_ps(_mm_setr_ps(a, l, 0.0f, 0.0f), _mm_mul_ps(e, decays));
    _mm_storel_pi(reinterpret_cast<__m64*>(out), e);
    return e;
}

// Four samples' steps from their detected values a (look band) and l
// (lows), the eight envelopes stored as pairs from `out`: each step the
// one-sample step's product and maximum on the pair's lanes (the lanes
// above them are never stored).
inline __m128 envelopeFour(__m128 a, __m128 l, float* out, __m128 e, __m128 decays)
{
    const __m128 first = _mm_unpacklo_ps(a, l);  // samples 0 and 1 as pairs
    const __m128 second = _mm_unpackhi_ps(a, l);
    const __m128 e0 = _mm_max_ps(first, _mm_mul_ps(e, decays));
    const __m128 e1 = _mm_max_ps(_mm_movehl_ps(first, first), _mm_mul_ps(e0, decays));
    const __m128 e2 = _mm_max_ps(second, _mm_mul_ps(e1, decays));
    const __m128 e3 = _mm_max_ps(_mm_movehl_ps(second, second), _mm_mul_ps(e2, decays));
    _mm_storeu_ps(out, _mm_movelh_ps(e0, e1));
    _mm_storeu_ps(out + 4, _mm_movelh_ps(e2, e3));
    return e3;
}

}  // namespace

// The look-band and lows envelopes over the block's plain signal and the
// per-sample limit of the generated part; the envelopes are kept where the
// next block starts, the tails for the next block's overlap. The envelopes
// run sample by sample as pairs (look band, lows) in `envelopePairs`, the
// limit from them four samples a step.
void TrueBassStage::envelopes(int32_t c, const float* A, const float* L, const Derived& d,
                              const BlockFraming& f)
{
    const FrameWeights& w = d.weights;
    const int32_t N = d.N;
    const int32_t ov = f.overlap;
    float eA = lookEnvelope[c];
    float eL = lowsEnvelope[c];
    const float decay = d.decay;
    const float rumble = d.b.voiceRumble;
    const float pre = d.b.preRingLevel;
    float* pairs = envelopePairs;
    auto keep = [&] {
        lookEnvelope[c] = eA;
        lowsEnvelope[c] = eL;
    };
    float* tA = lookTail[c];
    float* tL = lowsTail[c];
    if (!f.heavy) {
        // The detected magnitudes four samples a step, the recurrence over
        // them in the same pass (its chain of products and maxima beside
        // the next step's magnitudes): the overlap's before the tails that
        // replace them, the sums with the product their first operand.
        const float* in = w.inputWeight;
        const float* det = w.detectionWeight;
        const __m128 sign = _mm_set1_ps(-0.0f);
        const __m128 decays = _mm_set1_ps(decay);
        auto magnitude = [&](__m128 v) { return _mm_andnot_ps(sign, v); };
        __m128 e = _mm_setr_ps(eA, eL, 0.0f, 0.0f);
        int32_t i = 0;
        for (; i + 4 <= ov; i += 4) {
            const __m128 ins = _mm_loadu_ps(in + i);
            const __m128 a = addKeepingFirst(_mm_mul_ps(_mm_loadu_ps(A + i), ins),
                                             _mm_loadu_ps(tA + N - ov + i));
            const __m128 l = addKeepingFirst(_mm_mul_ps(_mm_loadu_ps(L + i), ins),
                                             _mm_loadu_ps(tL + N - ov + i));
            e = envelopeFour(magnitude(a), magnitude(l), pairs + 2 * i, e, decays);
        }
        for (; i < ov; ++i)
            e = envelopeStep(std::fabs(A[i] * in[i] + tA[N - ov + i]),
                             std::fabs(L[i] * in[i] + tL[N - ov + i]), pairs + 2 * i, e, decays);
        for (; i + 4 <= N - ov; i += 4)
            e = envelopeFour(magnitude(_mm_loadu_ps(A + i)), magnitude(_mm_loadu_ps(L + i)), pairs + 2 * i, e,
                             decays);
        for (; i < N - ov; ++i) e = envelopeStep(std::fabs(A[i]), std::fabs(L[i]), pairs + 2 * i, e, decays);
        eA = _mm_cvtss_f32(e);
        eL = _mm_cvtss_f32(_mm_shuffle_ps(e, e, _MM_SHUFFLE(1, 1, 1, 1)));
        keep();
        for (; i + 4 <= N; i += 4) {
            const __m128 a = _mm_loadu_ps(A + i);
            const __m128 l = _mm_loadu_ps(L + i);
            const __m128 d = _mm_loadu_ps(det + i);
            const __m128 ins = _mm_loadu_ps(in + i);
            _mm_storeu_ps(tA + i, _mm_mul_ps(a, ins));
            _mm_storeu_ps(tL + i, _mm_mul_ps(l, ins));
            e = envelopeFour(magnitude(_mm_mul_ps(a, d)), magnitude(_mm_mul_ps(l, d)), pairs + 2 * i, e,
                             decays);
        }
        for (; i < N; ++i) {
            tA[i] = A[i] * in[i];
            tL[i] = L[i] * in[i];
            e = envelopeStep(std::fabs(A[i] * det[i]), std::fabs(L[i] * det[i]), pairs + 2 * i, e, decays);
        }
        envelopeLimits(limit, pairs, w.outputWeight, 0, std::min(ov, N), rumble, pre);
        envelopeLimits(limit, pairs, nullptr, std::max(ov, 0), N - ov, rumble, pre);
        envelopeLimits(limit, pairs, w.outputWeight, std::max(N - ov, 0), N, rumble, pre);
    } else {
        auto step = [&](int32_t i, float a, float l) {
            eA = std::max(eA * decay, a);
            eL = std::max(eL * decay, l);
            pairs[2 * i] = eA;
            pairs[2 * i + 1] = eL;
        };
        const int32_t h = N - ov;
        const int32_t m = std::max(h, ov);
        const float* hd = w.heavyDetectionWeight;
        for (int32_t i = 0; i < m; ++i) {
            if (i == h) keep();
            const float v = A[i] * w.inputWeight[i] + tA[h + i];
            const float vL = L[i] * w.inputWeight[i] + tL[h + i];
            tA[i] = v;
            tL[i] = vL;
            step(i, std::fabs(v * hd[i]), std::fabs(vL * hd[i]));
        }
        if (m == h) keep();
        for (int32_t i = m; i < N; ++i) {
            tA[i] = A[i] * w.inputWeight[i];
            tL[i] = L[i] * w.inputWeight[i];
            step(i, std::fabs(tA[i] * hd[i]), std::fabs(tL[i] * hd[i]));
        }
        envelopeLimits(limit, pairs, w.outputWeight, 0, N, rumble, pre);
    }
}

namespace {

// W[i] = std::max(W[i], mag x falls[i]) for i < n, four bins a step
// (max_ps(v, w) is std::max(w, v) lane by lane, NaN included).
void raiseToFalls(float* W, const float* falls, int32_t n, float mag)
{
    const __m128 mags = _mm_set1_ps(mag);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(W + i, _mm_max_ps(_mm_mul_ps(mags, _mm_loadu_ps(falls + i)), _mm_loadu_ps(W + i)));
    for (; i < n; ++i) W[i] = std::max(W[i], mag * falls[i]);
}

}  // namespace

const float* TrueBassStage::DropFalls::fallsFor(float exponent, int32_t kL, int32_t last, float* logs)
{
    if (std::bit_cast<uint32_t>(exponent) == keptExponent && kL == keptKL && last == keptLast)
        return fits ? falls : nullptr;
    keptExponent = std::bit_cast<uint32_t>(exponent);
    keptKL = kL;
    keptLast = last;
    int64_t count = 0;
    for (int32_t j = 2; j <= last; ++j) count += std::min(j, kL + 1) - 1;
    fits = count <= kCapacity;
    if (!fits) return nullptr;
    for (int32_t i = 1; i <= last; ++i) logs[i] = std::log(static_cast<float>(i));
    float* row = falls;
    for (int32_t j = 2; j <= last; ++j) {
        const int32_t top = std::min(j, kL + 1);
        for (int32_t i = 1; i < top; ++i) row[i - 1] = std::exp(exponent * (logs[i] - logs[j]));
        row += std::max(top - 1, 0);
    }
    return falls;
}

// Bins 0 .. kL of D held to 1.8 x what the input's spectrum allows there:
// every input bin allows content below it, falling off as (i / j)^p.
void TrueBassStage::dropLimit(const float* X, float* D, const Derived& d)
{
    float* W = limit;
    const int32_t last = d.dropLast;
    std::fill(W, W + last + 1, 0.0f);
    float* logs = spectrum;
    const float* falls = directDropLimit ? nullptr : dropFalls.fallsFor(d.dropExponent, d.kL, last, logs);
    if (falls) {
        for (int32_t j = 0; j <= last; ++j) {
            const float mag = std::hypot(X[2 * j], X[2 * j + 1]);
            W[j] = std::max(W[j], mag);
            const int32_t below = std::min(j, d.kL + 1) - 1;
            if (below > 0) {
                raiseToFalls(W + 1, falls, below, mag);
                falls += below;
            }
        }
    } else {
        for (int32_t i = 1; i <= last; ++i) logs[i] = std::log(static_cast<float>(i));
        for (int32_t j = 0; j <= last; ++j) {
            const float mag = std::hypot(X[2 * j], X[2 * j + 1]);
            W[j] = std::max(W[j], mag);
            const int32_t top = std::min(j, d.kL + 1);
            for (int32_t i = 1; i < top; ++i)
                W[i] = std::max(W[i], mag * std::exp(d.dropExponent * (logs[i] - logs[j])));
        }
    }
    for (int32_t k = 0; k <= std::min(d.kL, d.half); ++k) {
        const float mag = std::hypot(D[2 * k], D[2 * k + 1]);
        const float g = std::min(1.0f, 1.8f * W[k] / (mag + 0.0001f));
        D[2 * k] *= g;
        D[2 * k + 1] *= g;
    }
}

const float* TrueBassStage::inputSpectrumOf(int32_t c, const float* x, const Derived& d)
{
    const size_t bytes = sizeof(float) * static_cast<size_t>(d.N);
    if (partner && partner->keptLength[c] == d.N && std::memcmp(partner->keptInput[c], x, bytes) == 0) {
        keptLength[c] = keptLowsLength[c] = 0;
        return partner->inputSpectrum[c];
    }
    // The same plan on the same samples: the partner's bits, had it been
    // the one to transform them.
    fkFftFwdRToCCS32(x, inputSpectrum[c], d.spec, fftWorkBuffer());
    std::memcpy(keptInput[c], x, bytes);
    keptLength[c] = d.N;
    keptLowsLength[c] = 0;
    return inputSpectrum[c];
}

const float* TrueBassStage::lowsOf(int32_t c, const float* X, float* T, const Derived& d)
{
    if (X != inputSpectrum[c]) {
        if (partner->keptLowsLength[c] == d.N && partner->keptVoiceBin[c] == d.voiceBin)
            return partner->lowsSignal[c];
    }
    // The spectrum up to the voice bin (the bin above it halved, the rest
    // cleared), each value times the inverse's 1/n as the kit's scaled copy
    // would take it.
    const float scale = fkFftInvScale32(d.spec);
    const int32_t kept = std::min(2 * (d.voiceBin + 1), d.N + 2);
    for (int32_t k = 0; k < kept; ++k) T[k] = X[k] * scale;
    int32_t k = std::max(kept, 0);
    if (d.voiceBin + 1 <= d.half) {
        T[2 * (d.voiceBin + 1)] = (X[2 * (d.voiceBin + 1)] * 0.5f) * scale;
        T[2 * (d.voiceBin + 1) + 1] = (X[2 * (d.voiceBin + 1) + 1] * 0.5f) * scale;
        k = 2 * (d.voiceBin + 2);
    }
    for (; k < d.N + 2; ++k) T[k] = 0.0f * scale;
    fkFftInvScaledCCSToR32(T, lowsSignal[c], d.N, d.spec, fftWorkBuffer());
    if (X == inputSpectrum[c]) {
        keptLowsLength[c] = d.N;
        keptVoiceBin[c] = d.voiceBin;
    }
    return lowsSignal[c];
}

void TrueBassStage::process(const BlockContext& context) noexcept
{
    if (!context.info || !context.work) return;
    const AnalysisTableSpec& layout = *context.info;
    const float* frame = context.block;
    float* output = context.output;
    const int32_t channels = context.channels;
    uint8_t* toggle = context.traversal;
    attachWorkMemory(*context.work);
    if (!band || !frame || !output || !fftWorkBuffer()) return;
    const BlockFraming f = blockFramingOf(layout, kLargestOrder, true);
    if (f.length <= 0) return;
    setSampleRate(f.sampleRate);
    if (f.fftOrder != fftOrder()) setFftOrder(f.fftOrder);
    ScratchClaim<2> scratch(layout.scratchPool);
    if (!scratch.ok()) return;

    Derived d;
    d.b = readSettings(*band, kTrueBassBandRows);
    const float fs = std::max(1.0f, std::isfinite(f.sampleRate) ? f.sampleRate : 1.0f);
    d.N = f.length;
    d.half = d.N / 2;
    d.spec = fftSpec(f.fftOrder);
    d.weights = frameWeightsOf(*layout.tables);
    const float Nf = static_cast<float>(d.N);
    const float peakBin = std::min(d.b.peakFrequency / fs * Nf, static_cast<float>(d.half + 1));
    d.kP = static_cast<int32_t>(std::floor(peakBin)) + 1;
    const float e1 = 0.025f * d.b.upperSlope / std::max(1.0f, peakBin);
    d.peakStart = std::pow(0.1f, (static_cast<float>(d.kP) - peakBin) * e1);
    d.peakRatio = std::pow(0.1f, e1);
    const float lookBin = std::clamp(peakBin * d.b.lookUpTo, 0.0f, static_cast<float>(d.half - 1));
    d.kL = static_cast<int32_t>(std::floor(lookBin));
    d.dropLast = std::min(2 * (d.kL + 1) - 1, d.half);
    const float e2 = e1 / 2.0f;
    d.lookStart = std::pow(0.1f, (static_cast<float>(d.kL + 1) - lookBin) * e2);
    d.lookRatio = std::pow(0.1f, e2);
    d.decay = std::pow(0.9995f, 44100.0f / fs);
    d.voiceBin = static_cast<int32_t>(
        std::clamp(std::floor(d.b.voiceStartFrequency / fs * Nf), -1.0f, static_cast<float>(d.half)));
    d.dropExponent = 1.575f * d.b.dropSteepness;
    const float speech = std::clamp(finiteOr(speechReduction, 0.0f), 0.0f, 1.0f);
    const float voice = finiteOr(voiceLevel, 0.0f);
    d.gain = (1.0f - speech * voice) * d.b.strength * d.b.outputScale;
    const double weightEnergy = weightEnergyOf(f.weights.output, d.N);

    forEachChannel(channels, toggle, [&](int32_t c) {
        const float* x = frame + c * kStride;
        float* A = scratch[0] + c * kStride;
        float* B = scratch[1] + c * kStride;
        float* out = output + c * kStride;
        const float scale = fkFftInvScale32(d.spec);
        // The analysed band and the lows below the voice frequency. One
        // transform of x serves both and the drop limit (X stays as it is);
        // the look band's spectrum is kept for the two shaping passes of the
        // analysed band.
        const float* X = inputSpectrumOf(c, x, d);
        // Its two inverses run from a scaled copy in `spectrum` (free until
        // the drop limit), made in the ramp's pass.
        float* look = lookSpectrum;
        rampedScaledCopy(X, look, spectrum,
                         lookRampRow.factorsFor(d.kL + 1, d.half, d.lookStart, d.lookRatio), d.kL + 1, d.half,
                         d.N + 2, scale);
        fkFftInvScaledCCSToR32(spectrum, A, d.N, d.spec, fftWorkBuffer());
        const float* L = lowsOf(c, X, B, d);
        envelopes(c, A, L, d, f);

        // Generate, limit per sample, keep the peak's surroundings. The
        // analysed band after one shaping pass is A1, after two A2; the
        // generated part D = B2 - A2 stays a spectrum until the end.
        // The four passes of the peak ramp take its factors from one walk,
        // kept while the ramp stays the same (as the look band's). The
        // spectra of B go to A, free until the look band's second inverse
        // and again after the limit, so the transforms need no copies.
        const float* peakRamp = peakRampRow.factorsFor(d.kP, d.half, d.peakStart, d.peakRatio);
        const bool wide = wideRestorationLoopsRun();
        for (int32_t i = wide ? signedSquaresWide(A, B, d.N) : 0; i < d.N; ++i) B[i] = A[i] * std::fabs(A[i]);
        fkFftFwdRToCCS32(B, A, d.spec, fftWorkBuffer());
        // The ramp, then the inverse's 1/n, value by value.
        const int32_t firstRamped = std::max(d.kP, 0);
        const int32_t unramped = std::min(2 * firstRamped, d.N + 2);
        for (int32_t k = wide ? scaledWide(A, A, 0, unramped, scale) : 0; k < unramped; ++k) A[k] *= scale;
        for (int32_t k = wide ? rampedWide(A, peakRamp, 2 * firstRamped, d.N + 2, scale) : 2 * firstRamped;
             k < d.N + 2; ++k)
            A[k] = (A[k] * peakRamp[k]) * scale;
        fkFftInvScaledCCSToR32(A, B, d.N, d.spec, fftWorkBuffer());
        rampedScaledCopy(look, look, spectrum, peakRamp, d.kP, d.half, d.N + 2, scale);
        fkFftInvScaledCCSToR32(spectrum, A, d.N, d.spec, fftWorkBuffer());
        limitGenerated(B, A, limit, d.N);
        float* D = A;
        fkFftFwdRToCCS32(B, D, d.spec, fftWorkBuffer());
        rampedDifference(D, look, peakRamp, d.kP, d.half, d.N + 2);
        // The energy of D from its spectrum (the forward transform is unscaled).
        double energy = binEnergies(D, 1, d.half,
                                    static_cast<double>(D[0]) * D[0] + static_cast<double>(D[d.N]) * D[d.N]);
        energy /= d.N;
        float v = static_cast<float>(std::sqrt((energy + 1.0) / weightEnergy)) / 32768.0f * d.gain;
        if (!levelRestart[c]) v = std::max(v, level[c]);
        level[c] = v;
        levelRestart[c] = 0;

        if (d.b.dropSteepness > 0.0f) dropLimit(X, D, d);
        fkFftInvCCSToR32(D, B, d.spec, fftWorkBuffer());
        for (int32_t i = wide ? scaledWide(B, out, 0, d.N, d.gain) : 0; i < d.N; ++i) out[i] = B[i] * d.gain;
    });
}

TrueBass::TrueBass(const TrueBassSettings* block) : settings(block)
{}

bool TrueBass::prepare(const BlockSpec&)
{
    if (settings) {
        if (!stages[0]) stages[0] = TrueBassStage::create(&settings->bands[0]);
        if (!stages[1]) stages[1] = TrueBassStage::create(&settings->bands[1]);
        if (stages[0] && stages[1]) {
            stages[0]->setPartner(stages[1].get());
            stages[1]->setPartner(stages[0].get());
        }
    }
    // New stages are as after reset: there is nothing to reset yet.
    return stages[0] && stages[1];
}

void TrueBass::reset()
{
    DspModule::reset();
    for (auto& s : stages)
        if (s) s->reset();
}

}  // namespace velorin
