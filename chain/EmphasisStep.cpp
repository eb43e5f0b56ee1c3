#include "chain/EmphasisStep.h"

#include "chain/StageFrame.h"
#include "core/FftSpecs.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/EndEmphasisFilter.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr int32_t kStride = 4224;

void filterChannel(EmphasisResponse* filter, float* x, const FkFftSpec32* spec, uint8_t* work)
{
    const int32_t half = filter->fftSize / 2;
    fkFftFwdRToCCS32(x, x, spec, work);
    for (int32_t k = 0; k <= half; ++k) {
        const float r = filter->response[k];
        float re = x[2 * k] * r;
        float im = x[2 * k + 1] * r;
        if (filter->rcActive) {
            const float cr = filter->rcResponse[2 * k];
            const float ci = filter->rcResponse[2 * k + 1];
            const float nr = re * cr - im * ci;
            im = re * ci + im * cr;
            re = nr;
        }
        x[2 * k] = re;
        x[2 * k + 1] = im;
    }
    fkFftInvCCSToR32(x, x, spec, work);
}

}  // namespace

void applyEmphasis(StageFrame& f, EmphasisResponse* filter, const EmphasisSetup* setup, float* samples,
                   int32_t channels)
{
    if (!filter || !samples) return;
    if (setup) {
        if (setup->flat) return;
        filter->customTimeConstant = setup->useCustomTau;
        if (setup->useCustomTau) filter->timeConstantUs = setup->customTau;
        filter->nonPhaseLinear = setup->nonLinearPhase;
    }
    const int32_t order = f.fftOrder;
    // The channel buffers hold 4,224 floats: room for the spectrum of 4,096.
    if (order < 1 || order > 12 || !f.workC) return;
    filter->attachWorkMemory(*f.workC);
    filter->sampleRate = f.sampleRate;
    filter->setFftOrder(order);
    filter->updateResponse(filter->settings->eq);
    const FkFftSpec32* spec = fftSpec(order);
    uint8_t* work = f.workC->fftBuffer;
    if (!spec || !work) return;
    // Channels from the last to the first when the flag is set, then inverted.
    const bool descending = f.channelOrderToggle != 0;
    f.channelOrderToggle = descending ? 0 : 1;
    for (int32_t k = 0; k < channels; ++k)
        filterChannel(filter, samples + (descending ? channels - 1 - k : k) * kStride, spec, work);
}

void applyEmphasisPass(StageFrame& f, EmphasisResponse* filter, float tau, float upper, float* samples)
{
    if (!filter) return;
    EmphasisSetup setup;
    setup.useCustomTau = true;
    setup.customTau = tau;
    filter->stopAboveHz = upper > 0.0f ? upper : -1.0f;
    applyEmphasis(f, filter, &setup, samples, f.channels);
}

EmphasisResponse* emphasisOf(EmphasisFilter* filter)
{
    return filter;
}

EmphasisResponse* emphasisOf(EndEmphasisFilter* filter)
{
    return filter;
}

}  // namespace velorin
