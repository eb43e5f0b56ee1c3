#include "chain/EmphasisStep.h"

#include "chain/StageFrame.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/EndEmphasisFilter.h"

namespace velorin {

void applyEmphasis(StageFrame& f, EmphasisResponse* filter, const EmphasisSetup* setup, float* samples,
                   int32_t channels)
{
    if (!filter || !samples) return;
    if (setup) {
        if (setup->flat) return;
        filter->setCustomTimeConstant(setup->useCustomTau);
        if (setup->useCustomTau) filter->setTimeConstantUs(setup->customTau);
        filter->setNonPhaseLinear(setup->nonLinearPhase);
    }
    // The frame's order and rate for the call.
    BlockInfo info;
    info.fftOrder = f.fftOrder;
    info.sampleRate = f.sampleRate;
    BlockContext context;
    context.block = samples;
    context.channels = channels;
    context.info = &info;
    context.work = f.workC;
    context.traversal = &f.channelOrderToggle;
    filter->process(context);
}

void applyEmphasisPass(StageFrame& f, EmphasisResponse* filter, float tau, float upper, float* samples)
{
    if (!filter) return;
    EmphasisSetup setup;
    setup.useCustomTau = true;
    setup.customTau = tau;
    filter->setStopAboveHz(upper > 0.0f ? upper : -1.0f);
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
