#include <cmath>
#include <cstring>

#include "core/ChainJobSlot.h"
#include "core/ScratchPool.h"
#include "core/ZeroedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dsp/FftWorkMemory.h"
#include "dsp/FrameWeights.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/RepairFrames.h"

namespace velorin {

AlignedPtr<DeclipperStage> DeclipperStage::create(Declipper* engine)
{
    // The member initialisers give the values reset gives; the display rows
    // are clear from the storage.
    return makeAlignedZeroed<DeclipperStage>(engine);
}

void DeclipperStage::reset()
{
    DspModule::reset();
    threaded = 1;
    alternateWindow = adaptiveWindow = 0;
    for (float& m : displayMaxima) m = 0.0f;
    updated = 0;
    displayCount = 2;
    std::memset(display, 0, sizeof display);
    std::memset(newData, 0, sizeof newData);
    cpuLevel = 0;
    restartMaxima = 1;
}

void DeclipperStage::process(const BlockContext& context) noexcept
{
    if (!boundEngine || !context.info || !context.work || !context.secondWork) return;
    threaded = context.worker != nullptr;
    adaptiveWindow = context.adaptiveWindow;
    cpuLevel = context.cpuLevel;
    processFrame(*context.work, *context.secondWork, context.worker, *context.info, context.block,
                 *boundEngine, context.channels);
}

void DeclipperStage::processFrame(const FftWorkMemory& firstWork, const FftWorkMemory& secondWork,
                                  ChainJobSlot* jobSlot, const AnalysisTableSpec& layout, float* frame,
                                  Declipper& engine, int32_t channelCount)
{
    if (!restorationFrameUsable(layout, channelCount)) return;
    const int32_t length = layout.frameLength;
    // The engine and its channels follow the stage's order (a change clears
    // the clip-level history).
    if (stageFollowsLayout(*this, layout, firstWork, engine.fftOrder())) engine.resetChannels(fftOrder_);
    engine.setSampleRate(layout.sampleRate);
    sampleRate_ = layout.sampleRate;

    // All four scratch buffers or none: without them the frame passes.
    ScratchClaim<4> scratch(layout.scratchPool);
    if (!scratch.ok()) return;
    float* dry = scratch[0];
    float* output = scratch[1];

    // Weight tables.
    const FrameWeights tables = frameWeightsOf(*layout.tables);
    const float* weight = alternateWindow ? tables.alternateWindow : tables.frameWindow;
    const float* reciprocal = alternateWindow ? tables.alternateReciprocal : tables.frameReciprocal;
    if (adaptiveWindow) {
        const float m = adaptiveFloor(frame, length, channelCount);
        for (int32_t i = 0; i < length; ++i) {
            adaptiveWeight[i] = weight[i] * (1.0f - m) + m;
            adaptiveReciprocal[i] = 1.0f / std::fmax(adaptiveWeight[i], 1e-10f);
        }
        weight = adaptiveWeight;
        reciprocal = adaptiveReciprocal;
    }

    copyPlanar(dry, frame, length, channelCount);
    if (alternateWindow) multiplyChannels(frame, tables.toAlternateWindow, length, channelCount);

    engine.weight = weight;
    engine.reciprocal = reciprocal;
    engine.edgeFree = tables.edgeFreeReciprocal;
    engine.threaded = threaded;
    engine.jobSlot = jobSlot;
    engine.cpuLevel = cpuLevel;
    engine.channels[0].attachWorkMemory(firstWork);
    engine.channels[1].attachWorkMemory(secondWork);
    engine.attachWorkMemory(firstWork);
    engine.dryCopy = dry;
    engine.copyBuffer = scratch[2];
    engine.workBuffer = scratch[3];
    engine.frame = frame;
    engine.accumulationLength = layout.overlap;
    engine.overlap = layout.overlap;

    // Channel parameters.
    const DeclipperSettings s = engine.settings->read();
    const DeclipperLevelCaps caps = declipperCaps(cpuLevel);
    for (int32_t c = 0; c < channelCount; ++c) {
        DeclipperChannel& channel = engine.channels[c];
        DeclipperFrameParameters& p = channel.parameters;
        p.settings = s;
        p.stepReduction = caps.stepReduction < s.stepReduction ? caps.stepReduction : s.stepReduction;
        const float distortion = caps.distortion < s.maxDistortion ? caps.distortion : s.maxDistortion;
        p.distortion = distortion > 0.01f ? distortion : 0.01f;
        p.lossyMargin = s.lossyInput ? s.lossyMargin : 1.0f;
        p.lossySmearing = s.lossyInput ? s.lossySmearing : 0;
        p.cpuLevel = cpuLevel;
        p.weight = weight;
        p.reciprocal = reciprocal;
        p.edgeFree = tables.edgeFreeReciprocal;
        channel.setSampleRate(layout.sampleRate);
    }

    // Analysis input and the frame as handed on.
    for (int32_t c = 0; c < channelCount; ++c) {
        const float* x = frame + c * kRepairStride;
        float largest = 0.0f;
        for (int32_t i = 0; i < length; ++i) {
            engine.raw[c][i] = x[i];
            engine.input[c][i] = x[i] * reciprocal[i];
            largest = std::fmax(largest, std::fabs(engine.input[c][i]));
        }
        engine.peak[c] = largest;
        engine.gainLimit[c] = 0.0f;
    }
    engine.iterationCount = declipperIterationCount(s, cpuLevel);

    // Channel 1 on the lane's worker while this thread does channel 0.
    const bool handOver = threaded && channelCount >= 2 && jobSlot;
    if (handOver) postChainJob(jobSlot, engine.jobCode);
    for (int32_t c = 0; c < (handOver ? 1 : channelCount); ++c) engine.channelJob(c);
    if (handOver) waitChainJob(jobSlot);

    for (int32_t c = 0; c < channelCount; ++c) {
        std::memcpy(output + c * kRepairStride, engine.restoredFlag[c] ? engine.restored[c] : engine.raw[c],
                    sizeof(float) * length);
        std::memcpy(engine.flags[c], engine.channels[c].mask, static_cast<size_t>(length));
    }

    // Display snapshot: the middle of the frame.
    displayCount = (length < kDisplayFloats ? length : kDisplayFloats) & ~7;
    const int32_t offset = (length - displayCount) / 2;
    for (int32_t c = 0; c < 2; ++c) {
        const int32_t source = c < channelCount ? c : 0;
        const DeclipperChannel& channel = engine.channels[source];
        const float* x = frame + source * kRepairStride;
        const float* y = output + source * kRepairStride;
        for (int32_t i = 0; i < displayCount; ++i) {
            const int32_t j = offset + i;
            display[c][i] = x[j] * reciprocal[j];
            display[2 + c][i] = channel.tilted[j];
            display[4 + c][i] = channel.veilPlus[j];
            display[6 + c][i] = channel.veilMinus[j];
            display[8 + c][i] = y[j] * reciprocal[j];
            display[10 + c][i] = engine.flags[source][j] == 0 ? 1.0f : 0.0f;
        }
    }

    if (alternateWindow) multiplyChannels(output, tables.toFrameWindow, length, channelCount);

    // Display maxima: input peaks, then output peaks.
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t c = (k & 1) < channelCount ? (k & 1) : 0;
        const float value = engine.channels[c].frameValues[k >> 1];
        displayMaxima[k] = restartMaxima ? value : std::fmax(displayMaxima[k], value);
    }
    restartMaxima = 0;
    updated = 1;
    std::memset(newData, 1, sizeof newData);

    copyPlanar(frame, output, length, channelCount);
    engine.frame = nullptr;  // the next job finds no frame until the next call
}

}  // namespace velorin
