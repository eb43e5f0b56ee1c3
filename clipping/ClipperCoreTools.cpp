// The core's geometry, FFTs and spectral band tools.
#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "clipping/ClipWideLoops.h"
#include "clipping/ClipperCore.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "dsp/SseMath.h"
#include "platform/FftKit.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

// Bin k of a packed spectrum times w.
inline void scaleBin(float* spectrum, int32_t k, float w)
{
    spectrum[2 * k] *= w;
    spectrum[2 * k + 1] *= w;
}

inline void clearBins(float* spectrum, int32_t from, int32_t to)
{
    for (int32_t k = std::max(from, 0); k < to; ++k) {
        spectrum[2 * k] = 0.0f;
        spectrum[2 * k + 1] = 0.0f;
    }
}

inline float power(const float* spectrum, int32_t k)
{
    return spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1];
}

// The largest of the four lanes of v, none of them NaN.
inline float largestLane(__m128 v)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return std::max({lanes[0], lanes[1], lanes[2], lanes[3]});
}

// Lanes 2 and 3 of v in double.
inline __m128d upperPair(__m128 v)
{
    return _mm_cvtps_pd(_mm_movehl_ps(v, v));
}

// d rounded to float and back, as a float variable between two double steps.
inline __m128d roundedToFloat(__m128d d)
{
    return _mm_cvtps_pd(_mm_cvtpd_ps(d));
}

// The sloped band weight of two bins before the notch, in double:
// (sqrt(cRamp) + 1) / 2 * float(a * (0.75 sqrt(eRamp) + 0.25)) with
// a = float((3 sqrt(s) + s) / 4).
inline __m128d slopeWeightPair(__m128d cRamp, __m128d eRamp, __m128d s)
{
    const __m128d c = _mm_sqrt_pd(cRamp);
    const __m128d e = _mm_sqrt_pd(eRamp);
    const __m128d q = _mm_sqrt_pd(s);
    const __m128d a = roundedToFloat(
        _mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(3.0), q), s), _mm_set1_pd(0.25)));
    const __m128d b = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(0.75), e), _mm_set1_pd(0.25));
    const __m128d product = roundedToFloat(_mm_mul_pd(a, b));
    return _mm_mul_pd(_mm_mul_pd(_mm_add_pd(c, _mm_set1_pd(1.0)), _mm_set1_pd(0.5)), product);
}

}  // namespace

void ClipperCore::initState()
{
    for (int32_t i = 0; i < kLimiterSlots; ++i) {
        limiterDensityState_[i] = 0.0f;
        limiterCapState_[i] = 1.0f;
    }
    std::fill(attackTable_, attackTable_ + kStepTable, 0.0f);
    std::fill(releaseTable_, releaseTable_ + kStepTable, 0.0f);
    attackKey_ = -1.0f;
    releaseKey_ = -1.0f;
    limiterCallIndex_ = 0;
    manyPassesFlag_ = 1;
    reset();
}

void ClipperCore::reset()
{
    DspModule::reset();
    params_.hfWidth = 4.0f;
    resetKernelPhase();
}

void ClipperCore::bindArrays(const CoreArrays& arrays)
{
    blockSignal_ = arrays.blockSignal;
    altSignal_ = arrays.altSignal;
    clipWork_ = arrays.clipWork;
    limiterOvershoot_ = arrays.limiterOvershoot;
    limiterDensity_ = arrays.limiterDensity;
    limiterGain_ = arrays.limiterGain;
    bandScratch_ = arrays.bandScratch;
    ceilingBlock_ = arrays.ceilingBlock;
    upperBandCeiling_ = arrays.upperBandCeiling;
    bandMask_ = arrays.bandMask;
    ceilingShort_ = arrays.ceilingShort;
    ceilingMedium_ = arrays.ceilingMedium;
    shortWindow_ = arrays.shortWindow;
    mediumWindow_ = arrays.mediumWindow;
}

void ClipperCore::setOrder(int32_t order)
{
    setFftOrder(order);
}

void ClipperCore::forward(const float* src, float* dst) const
{
    fkFftFwdRToCCS32(src, dst, fftSpec(fftOrder()), fftWorkBuffer());
}

void ClipperCore::inverse(const float* src, float* dst) const
{
    fkFftInvCCSToR32(src, dst, fftSpec(fftOrder()), fftWorkBuffer());
}

void ClipperCore::forwardOrder(int32_t order, const float* src, float* dst) const
{
    fkFftFwdRToCCS32(src, dst, fftSpec(order), fftWorkBuffer());
}

void ClipperCore::inverseOrder(int32_t order, const float* src, float* dst) const
{
    fkFftInvCCSToR32(src, dst, fftSpec(order), fftWorkBuffer());
}

float ClipperCore::inverseScale() const
{
    return fkFftInvScale32(fftSpec(fftOrder()));
}

void ClipperCore::inverseScaled(float* src, float* dst) const
{
    fkFftInvScaledCCSToR32(src, dst, fftSize(), fftSpec(fftOrder()), fftWorkBuffer());
}

int32_t ClipperCore::frequencyToBin(float f) const
{
    const int32_t half = halfSize();
    if (!(f >= 0.0f)) return half;  // negative, or not a number
    const float b = static_cast<float>(fftSize()) * f / sampleRate();
    if (!(b < static_cast<float>(half))) return half;
    return std::max(static_cast<int32_t>(b), 0);
}

ClipperCore::BandMaskBins ClipperCore::bandMaskBins(float f1, float f2, float f3, float f4) const
{
    BandMaskBins bins{frequencyToBin(f1), frequencyToBin(f2), frequencyToBin(f3), frequencyToBin(f4)};
    if (bins.b0 == 0 && bins.b1 == 1) bins.b1 = 2;
    return bins;
}

int32_t ClipperCore::fftBandMask(float* spectrum, float f1, float f2, float f3, float f4) const
{
    const int32_t half = halfSize();
    const auto [b0, b1, b2, b3] = bandMaskBins(f1, f2, f3, f4);
    clearBins(spectrum, 0, b0);
    if (b1 > b0) {
        const int32_t t = b1 - b0;
        const float step = 1.0f / static_cast<float>(t + 1);
        float w = 0.0f;
        for (int32_t k = 0; k < t; ++k) {
            scaleBin(spectrum, b0 + k, w);
            w += step;
        }
    }
    if (b3 > b2) {
        const int32_t u = b3 - b2;
        const float step = 1.0f / static_cast<float>(u + 1);
        float w = 1.0f;
        for (int32_t k = 0; k < u; ++k) {
            scaleBin(spectrum, b2 + k, w);
            w -= step;
        }
    }
    clearBins(spectrum, b3, half + 1);
    return (b1 == 0 && b3 == 1) ? 1 : 0;
}

namespace {

bool inOrder(const ClipperCore::BandMaskBins& b, int32_t half)
{
    return b.b0 <= b.b1 && b.b1 <= b.b2 && b.b2 <= b.b3 && b.b3 <= half + 1;
}

// fftBandMaskInto's bins of src in order (src may be dst): the ramps'
// bins times their weights, the band between them copied, the rest +0.
// Scaled: each written value then times scale (the masked value rounded
// to float, then the product), the band the kit's scaled copy.
template <bool Scaled>
int32_t maskBinsInOrder(const float* src, float* dst, const ClipperCore::BandMaskBins& bins, int32_t half,
                        float scale)
{
    const auto [b0, b1, b2, b3] = bins;
    clearBins(dst, 0, b0);
    auto weighted = [&](int32_t k, float w) {
        const float re = src[2 * k] * w;
        const float im = src[2 * k + 1] * w;
        dst[2 * k] = Scaled ? re * scale : re;
        dst[2 * k + 1] = Scaled ? im * scale : im;
    };
    if (b1 > b0) {
        const float step = 1.0f / static_cast<float>(b1 - b0 + 1);
        float w = 0.0f;
        for (int32_t k = b0; k < b1; ++k) {
            weighted(k, w);
            w += step;
        }
    }
    if constexpr (Scaled)
        fkScaledCopy32(src + 2 * b1, dst + 2 * b1, 2 * (b2 - b1), scale);
    else
        std::memcpy(dst + 2 * b1, src + 2 * b1, static_cast<size_t>(2 * (b2 - b1)) * sizeof(float));
    if (b3 > b2) {
        const float step = 1.0f / static_cast<float>(b3 - b2 + 1);
        float w = 1.0f;
        for (int32_t k = b2; k < b3; ++k) {
            weighted(k, w);
            w -= step;
        }
    }
    clearBins(dst, b3, half + 1);
    return (b1 == 0 && b3 == 1) ? 1 : 0;
}

}  // namespace

int32_t ClipperCore::fftBandMaskInto(const float* src, float* dst, float f1, float f2, float f3,
                                     float f4) const
{
    const int32_t half = halfSize();
    const BandMaskBins bins = bandMaskBins(f1, f2, f3, f4);
    if (src == dst) return fftBandMask(dst, f1, f2, f3, f4);
    if (!inOrder(bins, half)) {
        std::memcpy(dst, src, static_cast<size_t>(fftSize() + 2) * sizeof(float));
        return fftBandMask(dst, f1, f2, f3, f4);
    }
    // The edges in order: every bin is written once, as the mask in place
    // writes (or keeps) it.
    return maskBinsInOrder<false>(src, dst, bins, half, 1.0f);
}

int32_t ClipperCore::fftBandMaskScaled(float* spectrum, float f1, float f2, float f3, float f4,
                                       float scale) const
{
    const int32_t half = halfSize();
    const BandMaskBins bins = bandMaskBins(f1, f2, f3, f4);
    if (!inOrder(bins, half)) {
        const int32_t answer = fftBandMask(spectrum, f1, f2, f3, f4);
        for (int32_t i = 0; i < fftSize() + 2; ++i) spectrum[i] *= scale;
        return answer;
    }
    return maskBinsInOrder<true>(spectrum, spectrum, bins, half, scale);
}

int32_t ClipperCore::fftBandMaskIntoScaled(const float* src, float* dst, float f1, float f2, float f3,
                                           float f4, float scale) const
{
    const int32_t half = halfSize();
    const BandMaskBins bins = bandMaskBins(f1, f2, f3, f4);
    if (src == dst || !inOrder(bins, half)) {
        const int32_t answer = fftBandMaskInto(src, dst, f1, f2, f3, f4);
        for (int32_t i = 0; i < fftSize() + 2; ++i) dst[i] *= scale;
        return answer;
    }
    return maskBinsInOrder<true>(src, dst, bins, half, scale);
}

int32_t ClipperCore::bandMaskInverse(float* spectrum, float* dst, float f1, float f2, float f3,
                                     float f4) const
{
    const int32_t answer = fftBandMaskScaled(spectrum, f1, f2, f3, f4, inverseScale());
    inverseScaled(spectrum, dst);
    return answer;
}

const float* ClipperCore::slopedWeights(int32_t m, float depth) const
{
    if (slopedBins_ == m && slopedDepth_ == std::bit_cast<uint32_t>(depth)) return slopedWeights_;
    const float w = 1.0f / static_cast<float>(m + 1);
    // The weights of four bins side by side, each from its own ramp
    // position and running sum with the same float and double steps as
    // one bin alone; a last block of fewer bins keeps its first lanes.
    const __m128 step = _mm_set1_ps(w);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 notchDepth = _mm_set1_ps(depth);
    float s = 0.0f;
    for (int32_t i = 0; i < m; i += 4) {
        alignas(16) float sums[4];
        for (float& sum : sums) {
            sum = s;
            s += w;
        }
        const __m128 sv = _mm_load_ps(sums);
        const __m128 wi = _mm_mul_ps(step, _mm_cvtepi32_ps(_mm_setr_epi32(i, i + 1, i + 2, i + 3)));
        const __m128 cRamp = _mm_min_ps(_mm_mul_ps(_mm_set1_ps(2.1f), wi), one);
        const __m128 eRamp = _mm_min_ps(_mm_mul_ps(_mm_set1_ps(3.2307692f), wi), one);
        __m128 weight = _mm_movelh_ps(
            _mm_cvtpd_ps(slopeWeightPair(_mm_cvtps_pd(cRamp), _mm_cvtps_pd(eRamp), _mm_cvtps_pd(sv))),
            _mm_cvtpd_ps(slopeWeightPair(upperPair(cRamp), upperPair(eRamp), upperPair(sv))));
        const __m128 t = lanesAbs(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(3.1f), sv), one));
        const __m128 notched = _mm_mul_ps(weight,
                                          _mm_sub_ps(one, _mm_mul_ps(_mm_sub_ps(one, t), notchDepth)));
        const __m128 inNotch = _mm_cmple_ps(t, one);
        weight = lanesSelect(inNotch, notched, weight);
        // m <= N/2: the last block's spare lanes land in the row's room.
        _mm_storeu_ps(slopedWeights_ + i, weight);
    }
    slopedBins_ = m;
    slopedDepth_ = std::bit_cast<uint32_t>(depth);
    return slopedWeights_;
}

void ClipperCore::bandMaskSloped(float* spectrum, float fLow, float fHigh) const
{
    const int32_t h = frequencyToBin(fLow);
    int32_t l = frequencyToBin(fHigh);
    const float r = fHigh / fLow;
    const float depth = r <= 2.5f ? std::max(0.0f, (r - 1.0f) * 0.1f) : 0.15f;
    if (h == 0 && l == 1)
        l = 2;
    else
        clearBins(spectrum, 0, h);
    if (h < l) {
        const int32_t m = l - h;
        const float* weights = slopedWeights(m, depth);
        for (int32_t j = 0; j < m; ++j) scaleBin(spectrum, h + j, weights[j]);
    }
    clearBins(spectrum, halfSize(), halfSize() + 1);
}

void ClipperCore::bandMaskSlopedScaled(float* spectrum, float fLow, float fHigh, float scale) const
{
    const int32_t half = halfSize();
    const int32_t h = frequencyToBin(fLow);
    int32_t l = frequencyToBin(fHigh);
    if (h == 0 && l == 1) l = 2;
    if (l > half) {
        bandMaskSloped(spectrum, fLow, fHigh);
        for (int32_t i = 0; i < fftSize() + 2; ++i) spectrum[i] *= scale;
        return;
    }
    const float r = fHigh / fLow;
    const float depth = r <= 2.5f ? std::max(0.0f, (r - 1.0f) * 0.1f) : 0.15f;
    // Bins below h cleared (none where h is 0), the edge bins' masked
    // values times scale, the bins up to N/2 passed times scale, bin N/2
    // cleared.
    clearBins(spectrum, 0, h);
    if (h < l) {
        const int32_t m = l - h;
        const float* weights = slopedWeights(m, depth);
        for (int32_t j = 0; j < m; ++j) {
            const float re = spectrum[2 * (h + j)] * weights[j];
            const float im = spectrum[2 * (h + j) + 1] * weights[j];
            spectrum[2 * (h + j)] = re * scale;
            spectrum[2 * (h + j) + 1] = im * scale;
        }
    }
    float* const passed = spectrum + 2 * std::max(h, l);
    fkScaledCopy32(passed, passed, 2 * (half - std::max(h, l)), scale);
    clearBins(spectrum, half, half + 1);
}

void ClipperCore::fftRampBand(const float* source, float* destination, float f1, float f2,
                              const float* spectrum) const
{
    if (spectrum)
        std::memcpy(destination, spectrum, static_cast<size_t>(fftSize() + 2) * sizeof(float));
    else
        forward(source, destination);
    const int32_t l = frequencyToBin(f1);
    const int32_t h = frequencyToBin(f2);
    if (l < h) {
        const float step = 1.0f / static_cast<float>(h - l + 1);
        float u = 1.0f;
        for (int32_t k = 0; k < h - l; ++k) {
            scaleBin(destination, l + k, u * u);
            u -= step;
        }
    }
    clearBins(destination, h, halfSize() + 1);
    inverse(destination, destination);
}

void ClipperCore::fftMoveBand(float* source, float* destination, float fLow, float fHigh) const
{
    if (frequencyToBin(fHigh) <= 1) fLow = fHigh = 0.0f;
    float* band = bandScratch_;
    forward(source, band);
    fftBandMask(band, fLow, fHigh, -1.0f, -1.0f);
    inverse(band, band);
    for (int32_t i = 0; i < fftSize(); ++i) {
        source[i] -= band[i];
        destination[i] += band[i];
    }
}

void ClipperCore::fftMoveBandSloped(float* source, float* destination, float fLow, float fHigh) const
{
    if (frequencyToBin(fHigh) <= 1) fLow = fHigh = 0.0f;
    float* band = bandScratch_;
    forward(source, band);
    bandMaskSloped(band, fLow, fHigh);
    inverse(band, band);
    for (int32_t i = 0; i < fftSize(); ++i) {
        source[i] -= band[i];
        destination[i] += band[i];
    }
}

void ClipperCore::gateBelowPeakFraction(float* work, float* x, float fraction) const
{
    if (!(fraction > 0.0f) || !(fraction < 0.9999f)) return;
    const int32_t half = halfSize();
    // A block of +0 values: the transform's spectrum of zeros (each value
    // +0 or -0) keeps its bits under every gain below (finite, not below
    // +0), so the gated block is the inverse of that spectrum, the same
    // every time at one order. The bin powers are then all 1.
    const bool zeros = allZeroBits(x, static_cast<size_t>(fftSize()));
    if (zeros && gatedZerosSpec_ && gatedZerosSpec_ == fftSpec(fftOrder())) {
        work[0] = 0.0f;
        std::fill(work + 1, work + half + 1, 1.0f);
        work[half + 1] = 0.0f;
        // x holds +0 values already where the kept block is all +0.
        if (!gatedZerosArePlusZeros_)
            std::memcpy(x, gatedZeros_, sizeof(float) * static_cast<size_t>(fftSize()));
        clampToLargestMagnitude(x);
        return;
    }
    // x's spectrum in the band scratch where there is one (no staged copy).
    float* const samples = x;
    if (bandScratch_) x = bandScratch_;
    forward(samples, x);
    float* p = work;
    p[0] = 0.0f;
    for (int32_t k = 0; k < half; ++k) p[k + 1] = power(x, k) + 1.0f;
    p[half + 1] = 0.0f;
    // The largest window of three bin powers: four windows side by side,
    // then the rest. The powers are at least 1 and a not-a-number window is
    // passed over, so the maximum is the same in any order.
    __m128 peaks = _mm_setzero_ps();
    int32_t j = 1;
    for (; j + 4 <= half; j += 4) {
        const __m128 windows = _mm_add_ps(_mm_add_ps(_mm_loadu_ps(p + j), _mm_loadu_ps(p + j + 1)),
                                          _mm_loadu_ps(p + j + 2));
        peaks = _mm_max_ps(windows, peaks);
    }
    float peak = largestLane(peaks);
    for (; j <= half - 1; ++j) peak = std::max(peak, p[j] + p[j + 1] + p[j + 2]);
    const float threshold = static_cast<float>(fraction * std::sqrt(static_cast<double>(peak)));
    const float scale = 1.0f / (1.0f - fraction);
    // The gains of four bins side by side (std::max(d, 0) is 0 only when d
    // is below 0), each applied to the bin's two values.
    const __m128 thresholds = _mm_set1_ps(threshold);
    const __m128 scales = _mm_set1_ps(scale);
    int32_t k = 0;
    for (; k + 4 <= half; k += 4) {
        const __m128 m = _mm_sqrt_ps(
            _mm_add_ps(_mm_add_ps(_mm_loadu_ps(p + k), _mm_loadu_ps(p + k + 1)), _mm_loadu_ps(p + k + 2)));
        const __m128 gain = _mm_div_ps(
            _mm_mul_ps(scales, _mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(m, thresholds))), m);
        _mm_storeu_ps(x + 2 * k, _mm_mul_ps(_mm_loadu_ps(x + 2 * k), _mm_unpacklo_ps(gain, gain)));
        _mm_storeu_ps(x + 2 * k + 4, _mm_mul_ps(_mm_loadu_ps(x + 2 * k + 4), _mm_unpackhi_ps(gain, gain)));
    }
    for (; k < half; ++k) {
        const float m = std::sqrt(p[k] + p[k + 1] + p[k + 2]);
        scaleBin(x, k, scale * std::max(m - threshold, 0.0f) / m);
    }
    inverse(x, samples);
    x = samples;
    if (zeros) {
        std::memcpy(gatedZeros_, x, sizeof(float) * static_cast<size_t>(fftSize()));
        gatedZerosSpec_ = fftSpec(fftOrder());
        gatedZerosArePlusZeros_ = allZeroBits(x, static_cast<size_t>(fftSize()));
    }
    clampToLargestMagnitude(x);
}

void ClipperCore::clampToLargestMagnitude(float* x) const
{
    // Safety clamp by the largest magnitude of the gated block.
    if (!stageEnvelope_) return;
    if (wideClipLoopsRun()) {
        clampToMagnitudeBoundWide(x, stageEnvelope_, fftSize());
        return;
    }
    // Four lanes, then the rest (magnitudes are never -0 and a not-a-number
    // sample is passed over, in any order).
    __m128 largests = _mm_set1_ps(1.0f);
    int32_t sample = 0;
    for (; sample + 4 <= fftSize(); sample += 4)
        largests = _mm_max_ps(lanesAbs(_mm_loadu_ps(x + sample)), largests);
    float largest = largestLane(largests);
    for (; sample < fftSize(); ++sample) largest = std::max(largest, std::fabs(x[sample]));
    const float m = 4.0f * largest;
    for (int32_t i = 0; i < fftSize(); ++i) {
        const float limit = stageEnvelope_[i] * m;
        x[i] = std::clamp(x[i], -limit, limit);
    }
}

void ClipperCore::combineByMaxMagnitude(float* a, const float* b, float* d, float* work) const
{
    const int32_t n = fftSize();
    for (int32_t i = 0; i < n; ++i) d[i] = a[i] - b[i];
    gateBelowPeakFraction(work, d, 0.5f);
    for (int32_t i = 0; i < n; ++i) d[i] += b[i];
    // a's spectrum in the band scratch where there is one (no staged copy).
    // Where nothing was clipped the gated difference vanishes and d comes
    // out as a, bit for bit: then d takes a's spectrum.
    float* const samples = a;
    if (bandScratch_) a = bandScratch_;
    const bool same = std::memcmp(d, samples, sizeof(float) * static_cast<size_t>(n)) == 0;
    forward(samples, a);
    // Else d's spectrum goes into work, free once the gate has run: the
    // transform then writes it without a staged copy.
    if (same) {
        std::memcpy(d, a, sizeof(float) * static_cast<size_t>(n + 2));
    } else {
        forward(d, work);
        d = work;
    }
    // Four bins side by side: each bin takes d's pair where d's power is
    // larger (never for a not-a-number power), else keeps its own.
    int32_t k = 0;
    for (; k + 4 <= halfSize() + 1; k += 4) {
        const __m128 d0 = _mm_loadu_ps(d + 2 * k);
        const __m128 d1 = _mm_loadu_ps(d + 2 * k + 4);
        const __m128 a0 = _mm_loadu_ps(a + 2 * k);
        const __m128 a1 = _mm_loadu_ps(a + 2 * k + 4);
        const __m128 larger = _mm_cmpgt_ps(binPowers(d0, d1), binPowers(a0, a1));
        const __m128 larger0 = _mm_unpacklo_ps(larger, larger);
        const __m128 larger1 = _mm_unpackhi_ps(larger, larger);
        _mm_storeu_ps(a + 2 * k, lanesSelect(larger0, d0, a0));
        _mm_storeu_ps(a + 2 * k + 4, lanesSelect(larger1, d1, a1));
    }
    for (; k <= halfSize(); ++k) {
        if (power(d, k) > power(a, k)) {
            a[2 * k] = d[2 * k];
            a[2 * k + 1] = d[2 * k + 1];
        }
    }
    inverse(a, samples);
}

void ClipperCore::bandToTime(const float* src, float* dst, float f1, float f2, float f3, float f4) const
{
    const int32_t half = halfSize();
    const int32_t b1 = frequencyToBin(f1);
    const int32_t b2 = frequencyToBin(f2);
    const int32_t b3 = frequencyToBin(f3);
    const int32_t b4 = frequencyToBin(f4);
    // The band's spectrum in the band scratch where there is one (else in
    // dst), with the inverse's 1/n: each bin written from src alone, its
    // weighted value times the scale as the kit's scaled copy multiplies it,
    // the cleared bins +0 (which that copy keeps). The ranges cover every
    // bin through Nyquist whatever the edges' order, so the inverse reads
    // the row as it is, out of place into dst.
    const FkFftSpec32* spec = fftSpec(fftOrder());
    const float scale = fkFftInvScale32(spec);
    float* band = bandScratch_ && bandScratch_ != src && bandScratch_ != dst ? bandScratch_ : dst;
    auto put = [&](int32_t k, float w) {
        band[2 * k] = src[2 * k] * w * scale;
        band[2 * k + 1] = src[2 * k + 1] * w * scale;
    };
    clearBins(band, 0, b1);
    for (int32_t k = b1; k < b2; ++k) put(k, static_cast<float>(k - b1) / static_cast<float>(b2 - b1 + 1));
    for (int32_t k = b2; k < b3; ++k) put(k, 1.0f);
    for (int32_t k = b3; k < b4; ++k)
        put(k, 1.0f - static_cast<float>(k - b3) / static_cast<float>(b4 - b3 + 1));
    clearBins(band, b4, half + 1);
    fkFftInvScaledCCSToR32(band, dst, fftSize(), spec, fftWorkBuffer());
}

float ClipperCore::highOverLowRatio(const float* x) const
{
    const int32_t h = halfSize();
    const float rate = std::max(sampleRate(), 1.0f);
    const int32_t cLow = std::min(static_cast<int32_t>(4000.0f / rate * static_cast<float>(h)), h - 1);
    const int32_t cHigh = std::min(static_cast<int32_t>(5000.0f / rate * static_cast<float>(h)), h - 1);
    float lo = 1.0f;
    if (cLow >= 1) {
        float sum = 0.0f;
        for (int32_t k = 0; k < cLow; ++k) sum += power(x, k);
        lo = std::sqrt(1.0f + sum);
    }
    float hi = 1.0f;
    if (cHigh < h) {
        float sum = 0.0f;
        for (int32_t k = cHigh; k < h; ++k) sum += power(x, k);
        hi = std::sqrt(1.0f + sum);
    }
    return std::min(std::max(hi - lo, 0.0f) / lo, 1.0f);
}

void copyCleaned(float* out, const float* in, int32_t n, float limit)
{
    for (int32_t i = 0; i < n; ++i) {
        const float v = in[i];
        out[i] = (v > -limit && v < limit) ? v : 0.0f;
    }
}

void bandExcessSums(int32_t fromBin, int32_t toBin, const float* x, const float* y, const float* z,
                    float* sumX, float* sumY, float* sumZ, float* excessY, float* excessZ)
{
    const bool wide = useSse.load();
    float sx = 0.0f;
    float sy = 0.0f;
    float sz = 0.0f;
    float ey = 0.0f;
    float ez = 0.0f;
    auto add = [&](int32_t k, bool estimate) {
        auto magnitude = [&](const float* s) {
            const float p = power(s, k);
            return estimate ? approxRcp(approxRsqrt(p)) : std::sqrt(p);
        };
        const float mx = magnitude(x);
        const float my = magnitude(y);
        const float mz = magnitude(z);
        sx += mx;
        sy += my;
        sz += mz;
        ey += std::max(my - mx, 0.0f);
        ez += std::max(mz - mx, 0.0f);
    };
    if (wide) {
        int32_t pairs = toBin / 2 - fromBin / 2;
        if (fromBin < toBin) pairs = std::max(pairs, 1);
        for (int32_t q = 0; q < pairs; ++q) {
            add(fromBin + 2 * q, true);
            add(fromBin + 2 * q + 1, true);
        }
        *sumX = 1.0f + sx;
    } else {
        if (fromBin >= toBin) return;
        for (int32_t k = fromBin; k < toBin; ++k) add(k, false);
        *sumX = 1.0f + sx;
    }
    *sumY += sy;
    *sumZ += sz;
    *excessY += ey;
    *excessZ += ez;
}

void sumBandsWithPrevious(int32_t count, float* output, const float* b0, const float* b1, const float* b2,
                          const float* b3, float* previous)
{
    if (useSse.load()) {
        // Groups of four; the samples after the last group by the plain rule.
        const int32_t n = 4 * (count / 4);
        for (int32_t i = 0; i < n; ++i) {
            const float s = (b1[i] + b0[i]) + (b3[i] + b2[i]);
            output[i] = previous[i] + s;
            previous[i] = s;
        }
        for (int32_t i = n; i < count; ++i) {
            const float s = (b0[i] + b1[i] + b2[i]) + b3[i];
            output[i] = previous[i] + s;
            previous[i] = s;
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const float s = (b0[i] + b1[i] + b2[i]) + b3[i];
        output[i] = previous[i] + s;
        previous[i] = s;
    }
}

}  // namespace velorin
