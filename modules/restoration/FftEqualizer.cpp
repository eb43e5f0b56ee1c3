#include "modules/restoration/FftEqualizer.h"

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
        if (settings->eq.computeCurve(fftSize(), curve, slot, forced, sampleRate()))
            settings->peakGain = convertCurve();
    }

    const FkFftSpec32* spec = fftSpec(fftOrder());
    forEachChannel(channels, toggle, [&](int32_t c) {
        float* x = audio + c * kStride;
        fkFftFwdRToCCS32(x, x, spec, fftWorkBuffer());
        for (int32_t b = 0; b <= halfSize(); ++b) {
            x[2 * b] *= gains[b];
            x[2 * b + 1] *= gains[b];
        }
        fkFftInvCCSToR32(x, x, spec, fftWorkBuffer());
    });
}

}  // namespace velorin
