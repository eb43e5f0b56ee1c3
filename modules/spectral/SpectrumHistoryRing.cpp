#include "modules/spectral/SpectrumHistoryRing.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include <xmmintrin.h>

#include "core/FftSpecs.h"
#include "dsp/AnalysisTables.h"
#include "modules/spectral/MagnitudeFrames.h"
#include "platform/FftKit.h"
#include "platform/VectorForms.h"

namespace velorin {

void SpectrumHistoryRing::reset()
{
    indexWord.store(0, std::memory_order_release);
    for (int32_t c = 0; c < 2; ++c) cutoffSmoothed[c] = prominenceSmoothed[c] = levelSmoothed[c] = 0.0f;
    for (KneeStatistics& k : knee) k = KneeStatistics();
    std::memset(frames, 0, sizeof frames);
    std::memset(maxima, 0, sizeof maxima);
    magnitudePower = 0;
}

void SpectrumHistoryRing::advance(int32_t k)
{
    const int32_t from = newest();
    const uint64_t to = static_cast<uint32_t>((from + k) & kIndexMask);
    indexWord.store(to | static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32, std::memory_order_release);
}

void SpectrumHistoryRing::pushFrame(const AnalysisTableSpec& block, float* spectrum, uint8_t* work,
                                    const float* input, int32_t lastBin)
{
    const int32_t order = block.fftOrder;
    if (order < kFkMinOrder || order > kFkMaxOrder) return;
    const int32_t n = 1 << order;
    const FkFftSpec32* spec = fftSpec(order);
    const float* window = block.tables ? block.tables->synthesisWindow : nullptr;
    if (block.overlapsHalf || !window) {
        fkFftFwdRToCCS32(input, spectrum, spec, work);
    } else {
        for (int32_t i = 0; i < n; ++i) spectrum[i] = input[i] * window[i];
        fkFftFwdRToCCS32(spectrum, spectrum, spec, work);
    }
    advance(1);
    const int32_t j = newest();
    float* values = frames[0][j];
    float largest = 0.0f;
    if (lastBin > kMaxLastBin) lastBin = kMaxLastBin;
    for (int32_t k = 0; k <= lastBin; ++k) {
        const float m = refinedMagnitude(spectrum[2 * k], spectrum[2 * k + 1]);
        const float v = magnitudePower ? m * refinedSqrt(m) : m;
        values[k] = v;
        largest = v > largest ? v : largest;
    }
    values[kMagnitudeFrameCount] = static_cast<float>(lastBin);
    maxima[0][j] = largest;
}

namespace {

constexpr int32_t kSegmentBins = 512;

// The largest of the lanes and `largest` as a running "v > largest" finds
// it (a NaN never wins; the values start at +0, so no -0 comes in).
inline float largestOf(__m128 lanes, float largest)
{
    alignas(16) float v[4];
    _mm_store_ps(v, lanes);
    for (float x : v) largest = x > largest ? x : largest;
    return largest;
}

// Bins k .. k + 3 of the bin-wise sum of two interleaved spectra, real and
// imaginary parts apart, each sum a + b as the one-bin form takes it (the
// operand order pinned, so that two NaN give the one-bin form's NaN).
inline void sumPartsAt(const float* a, const float* b, int32_t k, __m128& re, __m128& im)
{
    const __m128 lo = addKeepingFirst(_mm_loadu_ps(a + 2 * k), _mm_loadu_ps(b + 2 * k));
    const __m128 hi = addKeepingFirst(_mm_loadu_ps(a + 2 * k + 4), _mm_loadu_ps(b + 2 * k + 4));
    re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
}

std::atomic<bool> wideFramesOn{true};

// The segment frames' first bins eight a step (scale x the refined
// magnitude of a's bins, or of a + b's with b, the sums' first operand a as
// in sumPartsAt; to the power 1.5 with power) while no value of theirs is
// NaN; returns the first bin left. `largest` takes the running largest
// value in the four-bin form's lanes (lane j of bins j mod 4).
__attribute__((target("avx"))) int32_t segmentFrameWide(const float* a, const float* b, float* frame,
                                                        float scale, bool power, __m128& largest)
{
    const __m256 scales = _mm256_set1_ps(scale);
    __m256 most = _mm256_setzero_ps();
    int32_t k = 0;
    for (; k < kSegmentBins; k += 8) {
        __m256 lo, hi;
        binsOfEight(a, k, lo, hi);
        if (b) {
            __m256 loB, hiB;
            binsOfEight(b, k, loB, hiB);
            lo = addKeepingFirstWide(lo, loB);
            hi = addKeepingFirstWide(hi, hiB);
        }
        __m256 m;
        if (!refinedMagnitudesOfEight(lo, hi, m)) break;
        m = _mm256_mul_ps(scales, m);
        const __m256 v = power ? _mm256_mul_ps(m, refinedSqrt8(m)) : m;
        _mm256_storeu_ps(frame + k, v);
        most = _mm256_max_ps(v, most);
    }
    largest = _mm_max_ps(_mm256_extractf128_ps(most, 1), _mm256_castps256_ps128(most));
    return k;
}

bool wideFramesRun()
{
    return wideFramesOn.load(std::memory_order_relaxed) && wideRegistersAvailable();
}

}  // namespace

bool useWideSegmentFrames(bool on)
{
    return wideFramesOn.exchange(on, std::memory_order_relaxed);
}

// Bins 0 .. 511 through the refined magnitude (the packed form is the
// one-bin form lane by lane), bin 512 through the exact root, as
// writeMagnitudeFrame takes an even count's last bin. The running largest
// value runs in four lanes: of values at least +0 and never NaN, the
// largest is the same whatever the order.
float SpectrumHistoryRing::writeSegmentFrame(const float* spectrum, float* frame, float scale) const
{
    const __m128 scales = _mm_set1_ps(scale);
    __m128 largest = _mm_setzero_ps();
    int32_t k = wideFramesRun()
                    ? segmentFrameWide(spectrum, nullptr, frame, scale, magnitudePower != 0, largest)
                    : 0;
    for (; k < kSegmentBins; k += 4) {
        const __m128 m = _mm_mul_ps(scales, refinedMagnitudesAt(spectrum, k));
        const __m128 v = magnitudePower ? _mm_mul_ps(m, refinedSqrt4(m)) : m;
        _mm_storeu_ps(frame + k, v);
        largest = _mm_max_ps(v, largest);
    }
    const float re = spectrum[2 * kSegmentBins];
    const float im = spectrum[2 * kSegmentBins + 1];
    const float m = scale * std::sqrt(re * re + im * im);
    const float v = magnitudePower ? m * refinedSqrt(m) : m;
    frame[kSegmentBins] = v;
    frame[kMagnitudeFrameCount] = static_cast<float>(kSegmentBins);
    return largestOf(largest, v > 0.0f ? v : 0.0f);
}

float writeSumSegmentFrame(const float* a, const float* b, float* frame, float scale)
{
    const __m128 scales = _mm_set1_ps(scale);
    __m128 largest = _mm_setzero_ps();
    int32_t k = wideFramesRun() ? segmentFrameWide(a, b, frame, scale, false, largest) : 0;
    for (; k < kSegmentBins; k += 4) {
        __m128 re;
        __m128 im;
        sumPartsAt(a, b, k, re, im);
        const __m128 v = _mm_mul_ps(scales, refinedMagnitudes(re, im));
        _mm_storeu_ps(frame + k, v);
        largest = _mm_max_ps(v, largest);
    }
    const float re = a[2 * kSegmentBins] + b[2 * kSegmentBins];
    const float im = a[2 * kSegmentBins + 1] + b[2 * kSegmentBins + 1];
    const float v = scale * std::sqrt(re * re + im * im);
    frame[kSegmentBins] = v;
    frame[kMagnitudeFrameCount] = static_cast<float>(kSegmentBins);
    return largestOf(largest, v > 0.0f ? v : 0.0f);
}

}  // namespace velorin
