#include "modules/spectral/StereoStft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "framework/base/FftSpecs.h"
#include "framework/base/ScratchPool.h"
#include "platform/FftKit.h"

namespace velorin {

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

void StereoStft::limitBinMagnitudes(const float* referenceL, const float* referenceR, float* processedL,
                                    float* processedR, bool maxMode)
{
    const int32_t h = halfSize;
    const float a = wideLimit ? 0.75f : 0.5f;
    const float spread = wideLimit ? 1.0f : 0.0f;
    const float factor = wideLimit ? 1.2f : 1.0f;
    auto measureOf = [maxMode](const float* l, const float* r, int32_t i) {
        const float pl = l[2 * i] * l[2 * i] + l[2 * i + 1] * l[2 * i + 1];
        const float pr = r[2 * i] * r[2 * i] + r[2 * i + 1] * r[2 * i + 1];
        return std::sqrt(maxMode ? std::max(pl, pr) : pl + pr) + 1e-9f;
    };
    for (int32_t i = 0; i < h; ++i)
        measure[i] = measureOf(referenceL, referenceR, i);
    forwardEnvelope[0] = measure[0];
    for (int32_t i = 1; i < h; ++i)
        forwardEnvelope[i] = std::max(std::max(measure[i], spread * measure[i - 1]), a * forwardEnvelope[i - 1]);
    envelope[h - 1] = forwardEnvelope[h - 1];
    for (int32_t i = h - 2; i >= 0; --i)
        envelope[i] = std::max(std::max(forwardEnvelope[i], spread * forwardEnvelope[i + 1]), a * envelope[i + 1]);
    envelope[0] *= 100.0f;
    if (h > 1)
        envelope[1] *= 8.0f;
    if (h > 2)
        envelope[2] *= 2.0f;
    for (int32_t i = 0; i < h; ++i) {
        const float p = measureOf(processedL, processedR, i);
        const float g = std::min(1.0f, factor * envelope[i] / p);
        processedL[2 * i] *= g;
        processedL[2 * i + 1] *= g;
        processedR[2 * i] *= g;
        processedR[2 * i + 1] *= g;
    }
}

void StereoStft::process(const FftWorkMemory& work, ScratchPool* pool, float* processed, const float* reference,
                         int32_t outerOrder, int32_t fadeIn, int32_t fadeOut, bool maxMode)
{
    attachWorkMemory(work);
    if (outerOrder < fftOrder || outerOrder > 12 || !fftWorkBuffer || !processed || !reference || !pool)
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
    for (int32_t j = 0; j < frames; ++j) {
        const int32_t p = j * h;
        const bool first = j == 0;
        const bool last = j == frames - 1;
        for (int32_t ch = 0; ch < 2; ++ch) {
            const float* a = processed + ch * kStride + p;
            const float* b = reference + ch * kStride + p;
            float* fa = frameA + ch * kStride;
            float* fb = frameB + ch * kStride;
            for (int32_t i = 0; i < h; ++i) {
                const float w = first ? 1.0f : window[i];
                fa[i] = a[i] * w;
                fb[i] = b[i] * w;
            }
            for (int32_t i = h; i < n; ++i) {
                const float w = last ? 1.0f : window[i];
                fa[i] = a[i] * w;
                fb[i] = b[i] * w;
            }
            fkFftFwdRToCCS32(fa, fa, spec, fftWorkBuffer);
            fkFftFwdRToCCS32(fb, fb, spec, fftWorkBuffer);
            fa[n] = fa[n + 1] = 0.0f;
            fb[n] = fb[n + 1] = 0.0f;
        }
        if (limitEnabled)
            limitBinMagnitudes(frameB, frameB + kStride, frameA, frameA + kStride, maxMode);
        for (int32_t ch = 0; ch < 2; ++ch) {
            float* fa = frameA + ch * kStride;
            fkFftInvCCSToR32(fa, fa, spec, fftWorkBuffer);
            float* o = out + ch * kStride + p;
            for (int32_t i = 0; i < h; ++i)
                o[i] = first ? fa[i] : o[i] + fa[i] * window[i];
            for (int32_t i = h; i < n; ++i)
                o[i] = last ? fa[i] : fa[i] * window[i];
        }
    }

    // Crossfades back to the unlimited block over the block's edges.
    auto fadeLength = [](int32_t overlap) { return overlap < 10 ? 0 : overlap < 1280 ? overlap / 10 : 128; };
    const int32_t l1 = fadeLength(fadeIn);
    const int32_t l2 = fadeLength(fadeOut);
    for (int32_t ch = 0; ch < 2; ++ch) {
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
