#include "dsp/OutputEmphasisFilter.h"

#include <cstring>

#include <immintrin.h>

#include "core/AssertLog.h"
#include "core/FftSpecs.h"
#include "dsp/AnalysisTables.h"
#include "dsp/RateConverter.h"
#include "platform/FftKit.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

// Channel c of the pass in position k, by the toggle.
int32_t channelAt(int32_t k, int32_t channels, uint8_t toggle)
{
    return toggle ? channels - 1 - k : k;
}

const bool wideBins = wideRegistersAvailable();

// a x b and a + b with a the instruction's first operand.
__attribute__((target("avx"))) inline float mulFirst(float a, float b)
{
    float product;
    asm("vmulss %2, %1, %0" : "=x"(product) : "x"(a), "x"(b));
    return product;
}

__attribute__((target("avx"))) inline float addFirst(float a, float b)
{
    float sum;
    asm("vaddss %2, %1, %0" : "=x"(sum) : "x"(a), "x"(b));
    return sum;
}

}  // namespace

namespace emphasisBins {

__attribute__((target("avx"))) void scaleBinsWide(float* x, const float* gains, int32_t count)
{
    int32_t b = 0;
    for (; b + 4 <= count; b += 4) {
        // g0 g0 g1 g1 g2 g2 g3 g3 against re0 im0 ... re3 im3.
        const __m128 g = _mm_loadu_ps(gains + b);
        const __m256 twice = _mm256_set_m128(_mm_unpackhi_ps(g, g), _mm_unpacklo_ps(g, g));
        _mm256_storeu_ps(x + 2 * b, mulKeepingFirstWide(_mm256_loadu_ps(x + 2 * b), twice));
    }
    for (; b < count; ++b) {
        x[2 * b] = mulFirst(x[2 * b], gains[b]);
        x[2 * b + 1] = mulFirst(x[2 * b + 1], gains[b]);
    }
}

__attribute__((target("avx"))) void rotateBinsWide(float* x, const float* h, int32_t count)
{
    int32_t b = 0;
    for (; b + 4 <= count; b += 4) {
        const __m256 v = _mm256_loadu_ps(x + 2 * b);
        const __m256 w = _mm256_loadu_ps(h + 2 * b);
        // (re hr, re hi) and (im hi, im hr) of each bin; the even lanes
        // take the difference, the odd ones the sum.
        const __m256 p = mulKeepingFirstWide(_mm256_moveldup_ps(v), w);
        const __m256 q = mulKeepingFirstWide(_mm256_movehdup_ps(v), _mm256_permute_ps(w, 0xb1));
        _mm256_storeu_ps(x + 2 * b, _mm256_blend_ps(_mm256_sub_ps(p, q), addKeepingFirstWide(p, q), 0xaa));
    }
    for (; b < count; ++b) {
        const float re = x[2 * b];
        const float im = x[2 * b + 1];
        const float hr = h[2 * b];
        const float hi = h[2 * b + 1];
        x[2 * b] = mulFirst(re, hr) - mulFirst(im, hi);
        x[2 * b + 1] = addFirst(mulFirst(re, hi), mulFirst(im, hr));
    }
}

}  // namespace emphasisBins

void OutputEmphasisFilter::filterPass(const RateConverter& converter, int32_t channels, uint8_t* toggle,
                                      const AnalysisTableSpec& frame, float* from, float* to)
{
    if (converter.workMemory()) attachWorkMemory(*converter.workMemory());
    setSampleRate(frame.sampleRate);
    if (fftOrder() != frame.fftOrder) setFftOrder(frame.fftOrder);
    updateResponse(settings()->eq);

    const int32_t n = fftSize();
    const FkFftSpec32* spec = fftSpec(fftOrder());
    const uint8_t order = *toggle;
    *toggle = order ? 0 : 1;
    if (!spec || !fftWorkBuffer()) return;
    const float* gains = response();
    const float* rc = rcResponse();
    for (int32_t k = 0; k < channels; ++k) {
        const int32_t c = channelAt(k, channels, order);
        float* x = to + c * kIoBlockStride;
        fkFftFwdRToCCS32(from + c * kIoBlockStride, x, spec, fftWorkBuffer());
        if (wideBins) {
            // The loops below as the compiler vectorised them (the arrays
            // apart): the same products and sums in the same order.
            emphasisBins::scaleBinsWide(x, gains, n / 2);
            if (rcActive()) emphasisBins::rotateBinsWide(x, rc, n / 2 + 1);
            fkFftInvCCSToR32(x, x, spec, fftWorkBuffer());
            continue;
        }
        for (int32_t bin = 0; bin < n / 2; ++bin) {
            x[2 * bin] *= gains[bin];
            x[2 * bin + 1] *= gains[bin];
        }
        if (rcActive()) {
            for (int32_t bin = 0; bin <= n / 2; ++bin) {
                const float re = x[2 * bin];
                const float im = x[2 * bin + 1];
                const float hr = rc[2 * bin];
                const float hi = rc[2 * bin + 1];
                x[2 * bin] = re * hr - im * hi;
                x[2 * bin + 1] = re * hi + im * hr;
            }
        }
        fkFftInvCCSToR32(x, x, spec, fftWorkBuffer());
    }
}

void OutputEmphasisFilter::filterSubBlocks(RateConverter& converter, int32_t channels, uint8_t* toggle,
                                           bool sourceInPlace, const AnalysisTableSpec& processingFrame,
                                           const AnalysisTableSpec& frame, const float* chainBlock,
                                           float* source, float* destination, OutputEmphasisFilter* filter1,
                                           OutputEmphasisFilter* filter2, bool filtered)
{
    if (channels <= 0 || channels > 2) return;
    if (frame.fftOrder < kFkMinOrder || frame.fftOrder > kMaxOrder ||
        (1 << frame.fftOrder) + 2 > kIoBlockStride) {
        AssertLog(false, "Output emphasis: composite frame order outside the filters' range");
        return;
    }
    if (!sourceInPlace) {
        const int32_t length = processingFrame.frameLength;
        const uint8_t order = *toggle;
        *toggle = order ? 0 : 1;
        if (length > 0 && length <= kProcessingBlockStride) {
            for (int32_t k = 0; k < channels; ++k) {
                const int32_t c = channelAt(k, channels, order);
                std::memcpy(source + c * kIoBlockStride, chainBlock + c * kProcessingBlockStride,
                            static_cast<size_t>(length) * sizeof(float));
            }
        }
    }
    const bool first = filter1 && filter1->timeConstantUs() > 0.0f;
    const bool second = filter2 && filter2->timeConstantUs() > 0.0f;
    if (!filtered) {
        // Each pass inverts the toggle.
        if (first != second) *toggle = *toggle ? 0 : 1;
        return;
    }
    if (first) filter1->filterPass(converter, channels, toggle, frame, source, destination);
    if (second)
        filter2->filterPass(converter, channels, toggle, frame, first ? destination : source, destination);
}

}  // namespace velorin
