#include "chain/steps/StepRules.h"

#include "dsp/FftProcessor.h"

namespace velorin::steps {

void onPairs(StageFrame& f, StageModule id, int32_t placement, float* pairs)
{
    interleaveBlock(f, f.block, pairs);
    standIn(f, id, placement, StageBuffer::Interleaved, pairs);
    deinterleaveBlock(f, pairs, f.block);
}

void addScaled(StageFrame& f, float* destination, const float* source, float g)
{
    for (int32_t c = 0; c < f.channels; ++c) {
        float* d = channel(destination, c);
        const float* s = source + c * kStride;
        for (int32_t i = 0; i < f.length; ++i) d[i] += g * s[i];
    }
}

void filterWith(StageFrame& f, FftProcessor* fp, float* samples, uint8_t* toggle)
{
    if (!fp) return;
    BlockInfo info;
    info.fftOrder = f.fftOrder;
    BlockContext context;
    context.block = samples;
    context.channels = f.channels;
    context.info = &info;
    context.work = f.workC;
    context.traversal = toggle;
    fp->process(context);
}

void configureFilter(StageFrame& f, FftProcessor* fp)
{
    if (!fp) return;
    fp->setSampleRate(f.sampleRate);
    fp->configure(f.fftOrder, 0, 8);
}

}  // namespace velorin::steps
