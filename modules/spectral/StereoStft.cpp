#include "modules/spectral/StereoStft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <emmintrin.h>

#include "framework/base/FftSpecs.h"
#include "framework/base/ScratchPool.h"
#include "modules/spectral/HalvingEnvelope.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

// Where a frame row keeps the windowed frame before its transform: past
// the spectrum (N + 2 floats), 64-byte aligned.
constexpr int32_t kStaging = 1024;
// Where a row of the second frame of a pair starts.
constexpr int32_t kSecondFrame = 2048;
static_assert(kStaging >= (1 << StereoStft::kOrder) + 2 && kSecondFrame >= kStaging + (1 << StereoStft::kOrder)
              && kSecondFrame + kStaging + (1 << StereoStft::kOrder) <= StereoStft::kStride);

}  // namespace

StereoStft::StereoStft()
{
    overlapShift = 0;
    setFftOrder(kOrder);
    StereoStft::reset();
    windowsPending = 1;
    limitEnabled = 1;
}

void StereoStft::reset()
{
    DspModule::reset();
    limitEnabled = 0;
    wideLimit = 0;
}

void StereoStft::buildWindows()
{
    for (int32_t k = 1; k < kWindowTables; ++k) {
        const int32_t n = 1 << k;
        windows[k][0] = 0.0f;
        for (int32_t j = 1; j < n; ++j)
            windows[k][j] = static_cast<float>(std::sin(std::numbers::pi * j / n));
    }
    windowsPending = 0;
}

// The envelope in bin order: forwardEnvelope[i] = max(measure[i], spread x
// measure[i - 1], a x forwardEnvelope[i - 1]), then the same downward over
// forwardEnvelope into envelope.
void StereoStft::spreadEnvelope(int32_t h, float a, float spread)
{
    forwardEnvelope[0] = measure[0];
    for (int32_t i = 1; i < h; ++i)
        forwardEnvelope[i] = std::max(std::max(measure[i], spread * measure[i - 1]), a * forwardEnvelope[i - 1]);
    envelope[h - 1] = forwardEnvelope[h - 1];
    for (int32_t i = h - 2; i >= 0; --i)
        envelope[i] = std::max(std::max(forwardEnvelope[i], spread * forwardEnvelope[i + 1]), a * envelope[i + 1]);
}


// spreadEnvelope with a = 0.5 and no spread, for finite measures (each at
// least 1e-9): forwardEnvelope[i] is the largest measure[j] x 0.5^(i - j),
// j <= i. Halving a value of at least 1e-9 a few times is exact, so taking
// that maximum four bins at a time (within the group, then the carry from
// the group before) gives the same bits as the bin-by-bin chain.
void StereoStft::halvingEnvelope(int32_t h)
{
    halvingPass<true>(measure, forwardEnvelope, h);
    halvingPass<false>(forwardEnvelope, envelope, h);
}

void StereoStft::limitBinMagnitudes(const float* referenceL, const float* referenceR, float* processedL,
                                    float* processedR, bool maxMode)
{
    // Bins in groups of four (the stage's half size is a multiple of 4):
    // the real and imaginary parts of four bins split into two vectors.
    const int32_t h = halfSize;
    const float a = wideLimit ? 0.75f : 0.5f;
    const float spread = wideLimit ? 1.0f : 0.0f;
    const __m128 factor = _mm_set1_ps(wideLimit ? 1.2f : 1.0f);
    const __m128 tiny = _mm_set1_ps(1e-9f);
    const __m128 one = _mm_set1_ps(1.0f);
    auto power = [](const float* x, int32_t i) {
        const __m128 lo = _mm_loadu_ps(x + 2 * i);
        const __m128 hi = _mm_loadu_ps(x + 2 * i + 4);
        const __m128 re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
        return _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
    };
    auto measureOf = [&](const float* l, const float* r, int32_t i) {
        const __m128 pl = power(l, i);
        const __m128 pr = power(r, i);
        return _mm_add_ps(_mm_sqrt_ps(maxMode ? _mm_max_ps(pr, pl) : _mm_add_ps(pl, pr)), tiny);
    };
    __m128 unusual = _mm_setzero_ps();
    for (int32_t i = 0; i < h; i += 4) {
        const __m128 m = measureOf(referenceL, referenceR, i);
        unusual = _mm_or_ps(unusual, _mm_cmpneq_ps(_mm_sub_ps(m, m), _mm_setzero_ps()));  // NaN or inf
        _mm_storeu_ps(measure + i, m);
    }
    if (!wideLimit && _mm_movemask_ps(unusual) == 0)
        halvingEnvelope(h);
    else
        spreadEnvelope(h, a, spread);
    envelope[0] *= 100.0f;
    if (h > 1)
        envelope[1] *= 8.0f;
    if (h > 2)
        envelope[2] *= 2.0f;
    for (int32_t i = 0; i < h; i += 4) {
        const __m128 p = measureOf(processedL, processedR, i);
        const __m128 g = _mm_min_ps(_mm_div_ps(_mm_mul_ps(factor, _mm_loadu_ps(envelope + i)), p), one);
        const __m128 gLow = _mm_unpacklo_ps(g, g);
        const __m128 gHigh = _mm_unpackhi_ps(g, g);
        for (float* x : {processedL, processedR}) {
            _mm_storeu_ps(x + 2 * i, _mm_mul_ps(_mm_loadu_ps(x + 2 * i), gLow));
            _mm_storeu_ps(x + 2 * i + 4, _mm_mul_ps(_mm_loadu_ps(x + 2 * i + 4), gHigh));
        }
    }
}

void StereoStft::process(const FftWorkMemory& work, ScratchPool* pool, float* processed, const float* reference,
                         int32_t outerOrder, int32_t fadeIn, int32_t fadeOut, bool maxMode)
{
    attachWorkMemory(work);
    if (fftOrder != kOrder || outerOrder < fftOrder || outerOrder > 12 || !fftWorkBuffer || !processed ||
        !reference || !pool)
        return;
    ScratchClaim<3> claim(pool);
    if (!claim.ok())
        return;
    float* out = claim[0];
    float* frameA = claim[1];
    float* frameB = claim[2];
    if (windowsPending)
        buildWindows();

    const int32_t n = fftSize;
    const int32_t h = halfSize;
    const int32_t m = 1 << outerOrder;
    const int32_t frames = 2 * m / n - 1;
    const float* window = windows[fftOrder];
    const FkFftSpec32* spec = fftSpec(fftOrder);
    const FkFftPairSpec32* pairSpec = pairedTransforms ? fftPairSpec(fftOrder) : nullptr;
    const int32_t outputs = firstChannelOnly ? 1 : 2;
    // Frames in groups of two when paired: the second frame's rows start
    // kSecondFrame floats further along the claimed buffers.
    const int32_t group = pairSpec ? 2 : 1;
    auto row = [&](float* frame, int32_t ch, int32_t slot) { return frame + ch * kStride + slot * kSecondFrame; };
    for (int32_t j0 = 0; j0 < frames; j0 += group) {
        const int32_t count = std::min(group, frames - j0);
        for (int32_t slot = 0; slot < count; ++slot) {
            const int32_t j = j0 + slot;
            const int32_t p = j * h;
            const bool first = j == 0;
            const bool last = j == frames - 1;
            for (int32_t ch = 0; ch < 2; ++ch) {
                const float* a = processed + ch * kStride + p;
                const float* b = reference + ch * kStride + p;
                // The windowed frames further along the rows, transformed
                // out of place into the rows' starts (no copy through the kit).
                float* wa = row(frameA, ch, slot) + kStaging;
                float* wb = row(frameB, ch, slot) + kStaging;
                for (int32_t i = 0; i < h; ++i) {
                    const float w = first ? 1.0f : window[i];
                    wa[i] = a[i] * w;
                    wb[i] = b[i] * w;
                }
                for (int32_t i = h; i < n; ++i) {
                    const float w = last ? 1.0f : window[i];
                    wa[i] = a[i] * w;
                    wb[i] = b[i] * w;
                }
                if (!pairSpec) {
                    fkFftFwdRToCCS32(wa, row(frameA, ch, slot), spec, fftWorkBuffer);
                    fkFftFwdRToCCS32(wb, row(frameB, ch, slot), spec, fftWorkBuffer);
                }
            }
            if (pairSpec) {
                for (float* frame : {frameA, frameB})
                    fkFftPairFwdRToCCS32(row(frame, 0, slot) + kStaging, row(frame, 1, slot) + kStaging,
                                         row(frame, 0, slot), row(frame, 1, slot), pairSpec, fftWorkBuffer);
            }
            for (int32_t ch = 0; ch < 2; ++ch) {
                for (float* frame : {frameA, frameB})
                    row(frame, ch, slot)[n] = row(frame, ch, slot)[n + 1] = 0.0f;
            }
            if (limitEnabled)
                limitBinMagnitudes(row(frameB, 0, slot), row(frameB, 1, slot), row(frameA, 0, slot),
                                   row(frameA, 1, slot), maxMode);
        }
        if (!pairSpec) {
            for (int32_t ch = 0; ch < outputs; ++ch)
                fkFftInvCCSToR32(row(frameA, ch, 0), row(frameA, ch, 0), spec, fftWorkBuffer);
        } else if (outputs == 2) {
            for (int32_t slot = 0; slot < count; ++slot)
                fkFftPairInvCCSToR32(row(frameA, 0, slot), row(frameA, 1, slot), row(frameA, 0, slot),
                                     row(frameA, 1, slot), pairSpec, fftWorkBuffer);
        } else if (count == 2) {
            fkFftPairInvCCSToR32(row(frameA, 0, 0), row(frameA, 0, 1), row(frameA, 0, 0), row(frameA, 0, 1),
                                 pairSpec, fftWorkBuffer);
        } else {
            fkFftInvCCSToR32(row(frameA, 0, 0), row(frameA, 0, 0), spec, fftWorkBuffer);
        }
        for (int32_t slot = 0; slot < count; ++slot) {
            const int32_t j = j0 + slot;
            const int32_t p = j * h;
            const bool first = j == 0;
            const bool last = j == frames - 1;
            for (int32_t ch = 0; ch < outputs; ++ch) {
                const float* fa = row(frameA, ch, slot);
                float* o = out + ch * kStride + p;
                for (int32_t i = 0; i < h; ++i)
                    o[i] = first ? fa[i] : o[i] + fa[i] * window[i];
                for (int32_t i = h; i < n; ++i)
                    o[i] = last ? fa[i] : fa[i] * window[i];
            }
        }
    }

    // Crossfades back to the unlimited block over the block's edges.
    auto fadeLength = [](int32_t overlap) { return overlap < 10 ? 0 : overlap < 1280 ? overlap / 10 : 128; };
    const int32_t l1 = fadeLength(fadeIn);
    const int32_t l2 = fadeLength(fadeOut);
    for (int32_t ch = 0; ch < outputs; ++ch) {
        float* o = out + ch * kStride;
        float* x = processed + ch * kStride;
        for (int32_t j = 0; j <= std::min(l1, m - 1); ++j) {
            const float t = l1 > 0 ? static_cast<float>(j) / static_cast<float>(l1) : 0.0f;
            o[j] = x[j] * (1.0f - t) + o[j] * t;
        }
        for (int32_t j = 0; j <= std::min(l2, m - 1); ++j) {
            const float t = l2 > 0 ? static_cast<float>(j) / static_cast<float>(l2) : 0.0f;
            o[m - 1 - j] = x[m - 1 - j] * (1.0f - t) + o[m - 1 - j] * t;
        }
        std::memcpy(x, o, sizeof(float) * static_cast<size_t>(m));
    }
}

}  // namespace velorin
