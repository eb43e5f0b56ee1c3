#include "modules/fftdynamics/BandSplit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>
#include <immintrin.h>

#include "core/FftSpecs.h"
#include "dsp/LayoutHelpers.h"
#include "dsp/SseMath.h"
#include "modules/fftdynamics/BinGains.h"
#include "platform/FftKit.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

constexpr float kPi = 3.1415927f;

int32_t roundDown8(int32_t v)
{
    return v & ~7;
}

void clearFloats(float* x, int32_t from, int32_t to)
{
    if (to > from) std::memset(x + from, 0, sizeof(float) * static_cast<size_t>(to - from));
}

// Bins start .. end - 1 of both spectra times their gain, then times scale.
void scaledBinGains(int32_t start, int32_t end, const float* gains, float scale, const float* inA,
                    const float* inB, float* outA, float* outB)
{
    const __m128 s = _mm_set1_ps(scale);
    int32_t k = start;
    for (; k + 2 <= end; k += 2) {
        const __m128 g = _mm_setr_ps(gains[k], gains[k], gains[k + 1], gains[k + 1]);
        const int32_t f = 2 * k;
        _mm_storeu_ps(outA + f, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(inA + f), g), s));
        _mm_storeu_ps(outB + f, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(inB + f), g), s));
    }
    for (; k < end; ++k) {
        const float g = gains[k];
        outA[2 * k] = inA[2 * k] * g * scale;
        outA[2 * k + 1] = inA[2 * k + 1] * g * scale;
        outB[2 * k] = inB[2 * k] * g * scale;
        outB[2 * k + 1] = inB[2 * k + 1] * g * scale;
    }
}

}  // namespace

float slopeStep(int32_t width)
{
    if (width == 0) return 1.0f;
    const float w = static_cast<float>(width);
    const float r = approxRcp(w);
    return r * (2.0f - w * r);
}

void setBandEdges(BandShape& shape, const BandEdges& e)
{
    shape.edges = e;
    shape.rounded = {roundDown8(e.riseStart), roundDown8(e.riseEnd + 7), roundDown8(e.fallStart),
                     roundDown8(e.fallEnd + 7)};
    shape.stepRise = slopeStep(e.riseEnd - e.riseStart);
    shape.stepFall = -slopeStep(e.fallEnd - e.fallStart);
}

float slopeWeight(float x, bool fourthRoot)
{
    const float c = 0.5f * (1.0f - std::cos(kPi * x));
    return fourthRoot ? std::sqrt(std::sqrt(c)) : c;
}

void buildBandCurves(BandShape& shape, float gain, bool flat, int32_t lastBin)
{
    const BandEdges& e = shape.edges;
    const int32_t last = std::min(lastBin, kSplitCurveBins - 1);
    shape.gain = gain;
    float* curve = shape.curve;
    float* synthesis = shape.synthesis;
    for (int32_t k = 0; k <= last; ++k) {
        float a = 0.0f;
        float s = 0.0f;
        if (k >= e.riseStart && k < e.riseEnd) {
            const float x = static_cast<float>(k - e.riseStart) * shape.stepRise;
            const float c = slopeWeight(x, false);
            a = gain * (flat ? std::sqrt(std::sqrt(c)) : c);
            s = std::sqrt(c) * std::sqrt(std::sqrt(c));
        } else if (k >= e.riseEnd && k < e.fallStart) {
            a = gain;
            s = 1.0f;
        } else if (k >= e.fallStart && k < e.fallEnd) {
            const float x = 1.0f + static_cast<float>(k - e.fallStart) * shape.stepFall;
            const float c = slopeWeight(x, false);
            a = gain * (flat ? std::sqrt(std::sqrt(c)) : c);
            s = std::sqrt(c) * std::sqrt(std::sqrt(c));
        }
        curve[k] = a;
        synthesis[k] = s;
    }
}

void splitBand(const BandShape& shape, int32_t fallEndLimit, const float* spectrumA, const float* spectrumB,
               float* workA, float* workB, int32_t order, uint8_t* fftBuffer, float* cur)
{
    const int32_t n = 1 << order;
    const BandEdges& r = shape.rounded;
    const FkFftSpec32* spec = fftSpec(order);
    // The inverse's 1 / N is applied here, to every weighted bin as the
    // transform's own scaled copy would apply it (after the weight), and
    // the scaled inverse needs no copy of the spectrum.
    const float scale = fkFftInvScale32(spec);
    clearFloats(workA, 0, 2 * r.riseStart);
    clearFloats(workB, 0, 2 * r.riseStart);
    scaledBinGains(r.riseStart, r.riseEnd, shape.curve, scale, spectrumA, spectrumB, workA, workB);
    const float g = shape.gain;
    for (int32_t k = r.riseEnd; k < r.fallStart; ++k) {
        workA[2 * k] = spectrumA[2 * k] * g * scale;
        workA[2 * k + 1] = spectrumA[2 * k + 1] * g * scale;
        workB[2 * k] = spectrumB[2 * k] * g * scale;
        workB[2 * k + 1] = spectrumB[2 * k + 1] * g * scale;
    }
    const int32_t end = std::min(r.fallEnd, fallEndLimit);
    scaledBinGains(r.fallStart, end, shape.curve, scale, spectrumA, spectrumB, workA, workB);
    clearFloats(workA, 2 * end, n + 2);
    clearFloats(workB, 2 * end, n + 2);
    // The band's time signals go to the row's second half (room every row
    // keeps), then interleaved into its first.
    float* timeA = cur + 2 * kSplitMaxLength;
    float* timeB = timeA + kSplitMaxLength;
    fkFftInvScaledCCSToR32(workA, timeA, n, spec, fftBuffer);
    fkFftInvScaledCCSToR32(workB, timeB, n, spec, fftBuffer);
    interleaveChannels(timeA, timeB, cur, n);
}

namespace {

const bool wideOverlapAdd = wideRegistersAvailable();

// w[i .. i + 3], each weight twice: the weights of four interleaved pairs.
__attribute__((target("avx"))) inline __m256 pairWeights(const float* w, int32_t i)
{
    const __m128 four = _mm_loadu_ps(w + i);
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_unpacklo_ps(four, four)),
                                _mm_unpackhi_ps(four, four), 1);
}

// overlapAddBand's loops four pairs a step in 256-bit registers, from pair
// i while i + 4 <= end; each returns the first pair left. Each step loads
// its old values before it stores (they lie hop pairs ahead, never behind);
// each value is the one-pair form's product, then the sum with the product
// first.
__attribute__((target("avx"))) int32_t addWeightedPairsWide(float* ov, const float* cur, const float* w,
                                                            int32_t end, int32_t hop)
{
    int32_t i = 0;
    for (; i + 4 <= end; i += 4) {
        const __m256 product = _mm256_mul_ps(_mm256_loadu_ps(cur + 2 * i), pairWeights(w, i));
        _mm256_storeu_ps(ov + 2 * i, addKeepingFirstWide(product, _mm256_loadu_ps(ov + 2 * (i + hop))));
    }
    return i;
}

__attribute__((target("avx"))) int32_t weightPairsWide(float* ov, const float* cur, const float* w, int32_t i,
                                                       int32_t end)
{
    for (; i + 4 <= end; i += 4)
        _mm256_storeu_ps(ov + 2 * i, _mm256_mul_ps(_mm256_loadu_ps(cur + 2 * i), pairWeights(w, i)));
    return i;
}

}  // namespace

void overlapAddBand(float* ov, const float* cur, const float* w, int32_t n, int32_t c, bool heavy)
{
    const int32_t hop = n - c;
    const int32_t m = heavy ? std::max(c, hop) : c;
    for (int32_t i = wideOverlapAdd ? addWeightedPairsWide(ov, cur, w, m, hop) : 0; i < m; ++i) {
        const float wi = w[i];
        ov[2 * i] = cur[2 * i] * wi + ov[2 * (i + hop)];
        ov[2 * i + 1] = cur[2 * i + 1] * wi + ov[2 * (i + hop) + 1];
    }
    for (int32_t i = wideOverlapAdd && m >= 0 ? weightPairsWide(ov, cur, w, m, n) : m; i < n; ++i) {
        const float wi = w[i];
        ov[2 * i] = cur[2 * i] * wi;
        ov[2 * i + 1] = cur[2 * i + 1] * wi;
    }
}

int32_t spectralLowPass(float* a, float* b, int32_t n, float fs, float frequency, int32_t endMax,
                        int32_t clearLast)
{
    if (!(fs > 0.0f)) return endMax;
    const float cBin = static_cast<float>(n) / fs * frequency;
    const int32_t w = 10 * n > 4095 ? (10 * n) / 2048 : 2;
    const double limit = 4.0 * kSplitMaxLength;
    const double startValue = std::clamp(static_cast<double>(cBin - (44100.0f / fs) * static_cast<float>(w)),
                                         -limit, limit);
    const int32_t start = static_cast<int32_t>(startValue);
    const int32_t whole = static_cast<int32_t>(std::clamp(static_cast<double>(cBin), -limit, limit));
    const float step = static_cast<float>(1.0 / (static_cast<double>(whole - start) + 0.00001));
    const int32_t end = std::clamp(whole, 0, endMax);
    for (int32_t k = std::max(start, 0); k < end; ++k) {
        const float g = 1.0f - static_cast<float>(k - start) * step;
        a[2 * k] *= g;
        a[2 * k + 1] *= g;
        b[2 * k] *= g;
        b[2 * k + 1] *= g;
    }
    if (clearLast >= end) {
        clearFloats(a, 2 * end, 2 * clearLast + 2);
        clearFloats(b, 2 * end, 2 * clearLast + 2);
    }
    return end;
}

void bandSpectra(const float* band, float* separatedA, float* separatedB, float* spectrumA, float* spectrumB,
                 int32_t order, uint8_t* fftBuffer)
{
    const FkFftSpec32* spec = fftSpec(order);
    deinterleaveChannels(separatedA, separatedB, band, 1 << order);
    fkFftFwdRToCCS32(separatedA, spectrumA, spec, fftBuffer);
    fkFftFwdRToCCS32(separatedB, spectrumB, spec, fftBuffer);
}

void addCleanedBands(const float* accumulatedA, const float* accumulatedB, float* separatedA,
                     float* separatedB, float* sumA, float* sumB, int32_t order, uint8_t* fftBuffer,
                     bool firstSum)
{
    const FkFftSpec32* spec = fftSpec(order);
    fkFftInvCCSToR32(accumulatedA, separatedA, spec, fftBuffer);
    fkFftInvCCSToR32(accumulatedB, separatedB, spec, fftBuffer);
    const int32_t n = 1 << order;
    if (firstSum) {
        for (int32_t i = 0; i < n; ++i) {
            sumA[i] = 0.0f + separatedA[i];
            sumB[i] = 0.0f + separatedB[i];
        }
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        sumA[i] += separatedA[i];
        sumB[i] += separatedB[i];
    }
}

void accumulateTapered(float* accA, float* accB, const float* gA, const float* gB, int32_t lo, int32_t hi,
                       int32_t t, int32_t upperShift, int32_t maxBin)
{
    auto add = [&](int32_t k, float w) {
        accA[2 * k] += gA[2 * k] * w;
        accA[2 * k + 1] += gA[2 * k + 1] * w;
        accB[2 * k] += gB[2 * k] * w;
        accB[2 * k + 1] += gB[2 * k + 1] * w;
    };
    for (int32_t k = std::max(lo, 0); k < std::min(hi, maxBin + 1); ++k) add(k, 1.0f);
    if (t <= 0) return;
    const float step = 1.0f / static_cast<float>(t);
    for (int32_t j = 0; j < t && hi + j <= maxBin; ++j)
        add(hi + j, 1.0f - static_cast<float>(j + upperShift) * step);
    for (int32_t j = 0; j < t && lo - 1 - j >= 0; ++j) add(lo - 1 - j, 1.0f - static_cast<float>(j) * step);
}

void accumulateFlatBand(float* accA, float* accB, const float* gA, const float* gB, const BandShape& shape)
{
    const BandEdges& e = shape.edges;
    const int32_t hi = std::min(e.fallEnd, kSplitCurveBins);
    for (int32_t k = std::max(e.riseStart, 0); k < hi; ++k) {
        const float w = shape.synthesis[k];
        accA[2 * k] += gA[2 * k] * w;
        accA[2 * k + 1] += gA[2 * k + 1] * w;
        accB[2 * k] += gB[2 * k] * w;
        accB[2 * k + 1] += gB[2 * k + 1] * w;
    }
}

}  // namespace velorin
