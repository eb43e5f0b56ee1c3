#include "modules/restoration/FftEqualizer.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/FftSpecs.h"
#include "dsp/ChannelOrder.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

// Cache slots by kind, for the Normal and the LQLL chain.
constexpr int32_t kCacheSlots[FftEqualizer::kKinds][2] = {
    {43, 50}, {57, 64}, {99, 106}, {141, 120}, {148, 127}, {155, 134}, {71, 78}, {85, 92},
};

}  // namespace

FftEqualizer::FftEqualizer(EqualizerSettings* equalizerSettings, uint8_t variantFlag, int32_t equalizerKind)
    : variant(variantFlag)
    , kind(equalizerKind)
    , settings(equalizerSettings)
{
    force = 0;
    DspModule::reset();
    setFftOrder(kMaxOrder);
    setSampleRate(0.0f);
    std::fill(std::begin(gains), std::end(gains), 1.0f);
}

int32_t FftEqualizer::cacheSlot(int32_t equalizerKind, uint8_t variantFlag)
{
    if (equalizerKind < 0 || equalizerKind >= kKinds) return -1;
    return kCacheSlots[equalizerKind][variantFlag ? 1 : 0];
}

float FftEqualizer::convertCurve()
{
    float peak = 0.0f;
    for (int32_t k = 0; k <= halfSize(); ++k) {
        gains[k] = std::pow(10.0f, 0.05f * curve[k]);
        peak = std::max(peak, gains[k]);
    }
    return peak;
}

void FftEqualizer::process(const BlockContext& context) noexcept
{
    if (!context.info || !context.work) return;
    const AnalysisTableSpec& layout = *context.info;
    float* audio = context.block;
    const int32_t channels = context.channels;
    uint8_t* toggle = context.traversal;
    attachWorkMemory(*context.work);
    const int32_t order = layout.fftOrder;
    if (order < 1 || order > kMaxOrder || !audio || !fftWorkBuffer() || !settings) return;
    setSampleRate(layout.sampleRate);
    if (order != fftOrder()) setFftOrder(order);

    const int32_t slot = cacheSlot(kind, variant);
    if (slot >= 0) {
        const bool forced = force != 0;
        force = 0;
        if (settings->eq.computeCurve(fftSize(), curve, curveKey, forced, sampleRate()))
            appliedPeakGain = convertCurve();
    }

    const FkFftSpec32* spec = fftSpec(fftOrder());
    // The spectrum in a row of its own (no staging copy of the in-place
    // forward); each value times its gain, then the inverse's 1/n as the
    // kit's scaled copy took it, four bins a step.
    const float scale = fkFftInvScale32(spec);
    const __m128 scales = _mm_set1_ps(scale);
    const int32_t half = halfSize();
    float* y = spectrumRow;
    forEachChannel(channels, toggle, [&](int32_t c) {
        float* x = audio + c * kStride;
        fkFftFwdRToCCS32(x, y, spec, fftWorkBuffer());
        int32_t b = 0;
        for (; b + 4 <= half + 1; b += 4) {
            const __m128 g = _mm_loadu_ps(gains + b);
            float* bins = y + 2 * b;
            _mm_storeu_ps(bins, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(bins), _mm_unpacklo_ps(g, g)), scales));
            _mm_storeu_ps(bins + 4,
                          _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(bins + 4), _mm_unpackhi_ps(g, g)), scales));
        }
        for (; b <= half; ++b) {
            y[2 * b] = y[2 * b] * gains[b] * scale;
            y[2 * b + 1] = y[2 * b + 1] * gains[b] * scale;
        }
        fkFftInvScaledCCSToR32(y, x, fftSize(), spec, fftWorkBuffer());
    });
}

}  // namespace velorin
