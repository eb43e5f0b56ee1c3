#include "modules/restoration/Dequantizer.h"

#include <cmath>

#include "core/ChainJobSlot.h"
#include "core/ScratchPool.h"
#include "core/ZeroedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dsp/FftWorkMemory.h"
#include "dsp/FrameWeights.h"
#include "modules/restoration/RepairFrames.h"

namespace velorin {

namespace {

constexpr int32_t kMaxExtraPasses = 40;

}  // namespace

DequantizerPasses dequantizerPasses(float quality, float r)
{
    DequantizerPasses passes;
    const float threshold = 1.0f - quality;
    float p = r;
    passes.sum = 1.0f + r;
    if (r > threshold) {
        do {
            p *= r;
            passes.sum += p;
            ++passes.extra;
        } while (!(p <= threshold) && passes.extra < kMaxExtraPasses);
    }
    return passes;
}

Dequantizer::Dequantizer(DequantizerSettings* settingsIn, int32_t jobCodeIn)
    : jobCode(jobCodeIn)
    , settings(settingsIn)
{
    Dequantizer::reset();
}

AlignedPtr<Dequantizer> Dequantizer::create(DequantizerSettings* settingsIn, int32_t jobCodeIn)
{
    return makeAlignedZeroed<Dequantizer>(settingsIn, jobCodeIn);
}

void Dequantizer::reset()
{
    DspModule::reset();
    threaded = 1;
    setOrder(fftOrder());
}

void Dequantizer::setOrder(int32_t n)
{
    setFftOrder(n);
    for (DequantizerChannel& channel : channels) channel.setFftOrder(n);
}

const float* Dequantizer::keptSpectrum(int32_t c) const
{
    return spectraFrom ? spectraFrom->inputSpectrumOf(c, channels[c].fftOrder(), input[c]) : nullptr;
}

void Dequantizer::channelJob(int32_t c)
{
    if (!frame || c < 0 || c > 1) return;
    channels[c].restoreFrame(subBlockScratch + c * kRepairStride, input[c], output[c], passes,
                             kernelScratch + c * kRepairStride, keptSpectrum(c));
}

DequantizerStage::DequantizerStage(Dequantizer* engine) : boundEngine(engine)
{
    DequantizerStage::reset();
}

void DequantizerStage::reset()
{
    DspModule::reset();
    threaded = 1;
    alternateWindow = adaptiveWindow = 0;
}

void DequantizerStage::process(const BlockContext& context) noexcept
{
    if (!boundEngine || !context.info || !context.work || !context.secondWork || !context.scratch) return;
    threaded = context.worker != nullptr;
    processFrame(*context.work, *context.secondWork, context.worker, *context.info, context.scratch,
                 context.block, *boundEngine, context.channels);
}

void DequantizerStage::processFrame(const FftWorkMemory& firstWork, const FftWorkMemory& secondWork,
                                    ChainJobSlot* jobSlot, const AnalysisTableSpec& layout,
                                    float* subBlockScratch, float* frame, Dequantizer& engine,
                                    int32_t channelCount)
{
    if (!restorationFrameUsable(layout, channelCount)) return;
    const int32_t length = layout.frameLength;
    if (stageFollowsLayout(*this, layout, firstWork, engine.fftOrder())) engine.setOrder(fftOrder());

    // Both scratch buffers or none: without them the frame passes.
    ScratchClaim<2> scratch(layout.scratchPool);
    if (!scratch.ok()) return;
    float* kernelScratch = scratch[0];
    float* result = scratch[1];

    // The tolerance window: the frame window or the alternate one, raised by
    // the frame's edge level with the adaptive window.
    const FrameWeights tables = frameWeightsOf(*layout.tables);
    const float* window = alternateWindow ? tables.alternateWindow : tables.frameWindow;
    if (adaptiveWindow) {
        const float m = adaptiveFloor(frame, length, channelCount);
        for (int32_t i = 0; i < length; ++i) adaptiveWindowTable[i] = window[i] * (1.0f - m) + m;
        window = adaptiveWindowTable;
    }
    if (alternateWindow) multiplyChannels(frame, tables.toAlternateWindow, length, channelCount);

    const DequantizerSettings s = engine.settings->read();
    const DequantizerPasses passes = dequantizerPasses(s.quality, s.stepReduction);
    engine.threaded = threaded;
    engine.kernelScratch = kernelScratch;
    engine.subBlockScratch = subBlockScratch;
    engine.frame = frame;
    engine.jobSlot = jobSlot;
    engine.passes = passes.extra;
    // The alternate window changes the frame before the forward.
    engine.spectraFrom = alternateWindow ? nullptr : spectraFrom;
    engine.attachWorkMemory(firstWork);
    for (int32_t c = 0; c < channelCount; ++c) {
        DequantizerChannel& channel = engine.channels[c];
        channel.attachWorkMemory(c == 0 ? firstWork : secondWork);
        channel.stepReduction = s.stepReduction;
        channel.window = window;
        channel.windowSum = tables.frameWindowSum;
        channel.inputBits = s.inputBits;
        channel.maxReduction = s.maxReduction;
        channel.reductionStartShare = s.reductionStart / passes.sum;
        channel.blockSizes = s.blockSizes;
        std::memcpy(engine.input[c], frame + c * kRepairStride, sizeof(float) * length);
    }

    // Channel 1 on the lane's worker while this thread does channel 0; inline
    // both share the first sub-block row.
    const bool handOver = threaded && channelCount >= 2 && jobSlot;
    if (handOver) {
        postChainJob(jobSlot, engine.jobCode);
        engine.channelJob(0);
        waitChainJob(jobSlot);
    } else {
        for (int32_t c = 0; c < channelCount; ++c)
            engine.channels[c].restoreFrame(subBlockScratch, engine.input[c], engine.output[c], passes.extra,
                                            kernelScratch + c * kRepairStride, engine.keptSpectrum(c));
    }

    for (int32_t c = 0; c < channelCount; ++c)
        std::memcpy(result + c * kRepairStride, engine.output[c], sizeof(float) * length);
    if (alternateWindow) multiplyChannels(result, tables.toFrameWindow, length, channelCount);
    copyPlanar(frame, result, length, channelCount);
    engine.frame = nullptr;  // the next job finds no frame until the next call
    engine.spectraFrom = nullptr;
}

}  // namespace velorin
