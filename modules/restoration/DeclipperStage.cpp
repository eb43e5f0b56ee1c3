#include <cmath>
#include <cstring>

#include <immintrin.h>

#include "core/ChainJobSlot.h"
#include "core/ScratchPool.h"
#include "core/ZeroedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dsp/FftWorkMemory.h"
#include "dsp/FrameWeights.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/LibraryMinMax.h"
#include "modules/restoration/RepairFrames.h"
#include "modules/restoration/RestorationWideLoops.h"

namespace velorin {

namespace {

// The frame's raw copy and analysis input (x times the reciprocal window)
// eight samples a step in 256-bit registers, with the largest |input| in
// lanes; returns the first sample left. Where a NaN was met, `unordered` is
// set and `largest` left alone: the library's fmax chain then depends on
// where the NaN lies, so the caller takes the serial chain over the stored
// input. Without NaN every |input| is +0 or above, never -0, so the lanes
// give the chain's maximum in any order.
__attribute__((target("avx"))) int32_t inputAndPeakEight(const float* x, const float* reciprocal, float* raw,
                                                         float* input, int32_t length, float& largest,
                                                         bool& unordered)
{
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256 peak = _mm256_setzero_ps();
    __m256 nan = _mm256_setzero_ps();
    int32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const __m256 v = _mm256_loadu_ps(x + i);
        const __m256 in = _mm256_mul_ps(v, _mm256_loadu_ps(reciprocal + i));
        _mm256_storeu_ps(raw + i, v);
        _mm256_storeu_ps(input + i, in);
        peak = _mm256_max_ps(_mm256_andnot_ps(sign, in), peak);
        nan = _mm256_or_ps(nan, _mm256_cmp_ps(in, in, _CMP_UNORD_Q));
    }
    unordered = _mm256_movemask_ps(nan) != 0;
    if (unordered) return i;
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, peak);
    float m = largest;
    for (const float lane : lanes) m = libraryFmax(m, lane);
    largest = m;
    return i;
}

}  // namespace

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
    finishPending = 0;
}

void DeclipperStage::runChannelJobs(Declipper& engine, ChainJobSlot* jobSlot, bool threaded,
                                    int32_t channelCount, uint8_t steps)
{
    engine.jobSteps = steps;
    const bool handOver = threaded && channelCount >= 2 && jobSlot;
    if (handOver) postChainJob(jobSlot, engine.jobCode);
    for (int32_t c = 0; c < (handOver ? 1 : channelCount); ++c) engine.channelJob(c);
    if (handOver) waitChainJob(jobSlot);
}

void DeclipperStage::process(const BlockContext& context) noexcept
{
    int32_t channelCount = 0;
    if (!beginFrame(context, channelCount)) return;
    // All four scratch buffers or none: without them the frame passes.
    ScratchClaim<4> scratch(context.info->scratchPool);
    if (!scratch.ok()) return;
    float* const buffers[4] = {scratch[0], scratch[1], scratch[2], scratch[3]};
    held.pool = nullptr;  // the claim returns them
    setUpFrame(context, channelCount, buffers, *this);
    runChannelJobs(*boundEngine, context.worker, threaded, channelCount, Declipper::kAllSteps);
    takeAnalysisRows(*boundEngine);
    writeRestoration();
    finish(*this);
}

bool DeclipperStage::analyse(const BlockContext& context, DeclipperStage& lane) noexcept
{
    if (!lane.boundEngine || &lane == this) return false;
    int32_t channelCount = 0;
    if (!beginFrame(context, channelCount)) return false;
    // All four scratch buffers or none, as process claims them; the lane
    // returns them after its restoration.
    ScratchPool* pool = context.info->scratchPool;
    float* buffers[4] = {};
    for (int32_t i = 0; i < 4; ++i) {
        buffers[i] = claim_ss(pool);
        if (buffers[i]) continue;
        for (int32_t k = i - 1; k >= 0; --k) release_ss(pool, buffers[k]);
        return false;
    }
    lane.held.pool = pool;
    lane.alternateWindow = alternateWindow;
    setUpFrame(context, channelCount, buffers, lane);
    Declipper& engine = *boundEngine;
    runChannelJobs(engine, context.worker, threaded, channelCount, Declipper::kAnalysisSteps);
    lane.takeAnalysisRows(engine);
    Declipper& restoration = *lane.boundEngine;
    for (int32_t c = 0; c < channelCount; ++c)
        std::memcpy(restoration.channels[c].mask, engine.channels[c].mask,
                    static_cast<size_t>(lane.held.length));
    engine.frame = nullptr;  // the next job finds no frame until the next call
    return true;
}

void DeclipperStage::restore() noexcept
{
    if (!held.frame || !held.pool) return;
    runChannelJobs(*boundEngine, boundEngine->jobSlot, threaded, held.channels, Declipper::kRestorationStep);
    writeRestoration();
    for (int32_t i = 3; i >= 0; --i) release_ss(held.pool, held.scratch[i]);
    held.pool = nullptr;
}

void DeclipperStage::finish(DeclipperStage& lane) noexcept
{
    if (!lane.finishPending || !lane.boundEngine) return;
    lane.finishPending = 0;
    Declipper& engine = *boundEngine;
    const int32_t channelCount = lane.held.channels;
    if (&lane != this) {
        displayCount = lane.displayCount;
        for (int32_t row = 0; row < kDisplayRows; ++row)
            std::memcpy(display[row], lane.display[row], sizeof(float) * static_cast<size_t>(displayCount));
        const Declipper& restoration = *lane.boundEngine;
        for (int32_t c = 0; c < channelCount; ++c) {
            std::memcpy(engine.flags[c], restoration.flags[c], static_cast<size_t>(lane.held.length));
            engine.channels[c].frameValues[0] = restoration.channels[c].frameValues[0];
            engine.channels[c].frameValues[1] = restoration.channels[c].frameValues[1];
        }
    }

    // Display maxima: input peaks, then output peaks.
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t c = (k & 1) < channelCount ? (k & 1) : 0;
        const float value = engine.channels[c].frameValues[k >> 1];
        displayMaxima[k] = restartMaxima ? value : libraryFmax(displayMaxima[k], value);
    }
    restartMaxima = 0;
    updated = 1;
    std::memset(newData, 1, sizeof newData);
}

bool DeclipperStage::beginFrame(const BlockContext& context, int32_t& channelCount)
{
    if (!boundEngine || !context.info || !context.work || !context.secondWork) return false;
    threaded = context.worker != nullptr;
    const AnalysisTableSpec& layout = *context.info;
    channelCount = context.channels;
    if (!restorationFrameUsable(layout, channelCount)) return false;
    // The engine and its channels follow the stage's order (a change clears
    // the clip-level history).
    Declipper& engine = *boundEngine;
    if (stageFollowsLayout(*this, layout, *context.work, engine.fftOrder())) engine.resetChannels(fftOrder());
    engine.setSampleRate(layout.sampleRate);
    setSampleRate(layout.sampleRate);
    return true;
}

void DeclipperStage::setUpFrame(const BlockContext& context, int32_t channelCount, float* const* scratch,
                                DeclipperStage& lane)
{
    const AnalysisTableSpec& layout = *context.info;
    const int32_t length = layout.frameLength;
    float* frame = context.block;
    Declipper& engine = *boundEngine;
    Declipper& restoration = *lane.boundEngine;
    float* dry = scratch[0];

    // Weight tables.
    const FrameWeights tables = frameWeightsOf(*layout.tables);
    const float* weight = alternateWindow ? tables.alternateWindow : tables.frameWindow;
    const float* reciprocal = alternateWindow ? tables.alternateReciprocal : tables.frameReciprocal;
    if (adaptiveWindow) {
        const float m = adaptiveFloor(frame, length, channelCount);
        for (int32_t i = 0; i < length; ++i) {
            lane.adaptiveWeight[i] = weight[i] * (1.0f - m) + m;
            lane.adaptiveReciprocal[i] = 1.0f / libraryFmax(lane.adaptiveWeight[i], 1e-10f);
        }
        weight = lane.adaptiveWeight;
        reciprocal = lane.adaptiveReciprocal;
    }

    copyPlanar(dry, frame, length, channelCount);
    if (alternateWindow) multiplyChannels(frame, tables.toAlternateWindow, length, channelCount);

    // The analysis runs on this stage's engine, the restoration on the
    // lane's (the same engine when the lane is this stage).
    for (Declipper* e : {&engine, &restoration}) {
        e->weight = weight;
        e->reciprocal = reciprocal;
        e->edgeFree = tables.edgeFreeReciprocal;
        e->threaded = threaded;
        e->jobSlot = context.worker;
        e->cpuLevel = cpuLevel;
        e->channels[0].attachWorkMemory(*context.work);
        e->channels[1].attachWorkMemory(*context.secondWork);
        e->attachWorkMemory(*context.work);
        e->frame = frame;
        e->accumulationLength = layout.overlap;
        e->overlap = layout.overlap;
    }
    restoration.dryCopy = dry;
    restoration.copyBuffer = scratch[2];
    restoration.workBuffer = scratch[3];
    lane.threaded = threaded;
    lane.held.frame = frame;
    for (int32_t i = 0; i < 4; ++i) lane.held.scratch[i] = scratch[i];
    lane.held.toFrameWindow = tables.toFrameWindow;
    lane.held.length = length;
    lane.held.channels = channelCount;
    if (&restoration != &engine) {
        restoration.setFftOrder(engine.fftOrder());
        restoration.setSampleRate(layout.sampleRate);
    }

    // Channel parameters.
    const DeclipperSettings s = engine.settings->read();
    const DeclipperLevelCaps caps = declipperCaps(cpuLevel);
    for (int32_t c = 0; c < channelCount; ++c) {
        DeclipperFrameParameters& p = engine.channels[c].parameters;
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
        engine.channels[c].setSampleRate(layout.sampleRate);
        if (&restoration != &engine) {
            DeclipperChannel& channel = restoration.channels[c];
            channel.parameters = p;
            if (channel.fftOrder() != engine.channels[c].fftOrder())
                channel.setFftOrder(engine.channels[c].fftOrder());
            channel.setSampleRate(layout.sampleRate);
        }
    }

    // Analysis input and the frame as handed on. The raw copies change:
    // no kept input spectrum is offered until the restoration takes it.
    for (DeclipperChannel& channel : restoration.channels) channel.inputSpectrumOrder = 0;
    for (int32_t c = 0; c < channelCount; ++c) {
        const float* x = frame + c * kRepairStride;
        float largest = 0.0f;
        bool unordered = false;
        const int32_t i = wideRestorationLoopsRun()
                              ? inputAndPeakEight(x, reciprocal, restoration.raw[c], engine.input[c], length,
                                                  largest, unordered)
                              : 0;
        for (int32_t k = i; k < length; ++k) {
            restoration.raw[c][k] = x[k];
            engine.input[c][k] = x[k] * reciprocal[k];
            unordered = unordered || std::isnan(engine.input[c][k]);
            largest = libraryFmax(largest, std::fabs(engine.input[c][k]));
        }
        // A NaN after the lanes: the one-sample chain from the start.
        if (unordered && i > 0) {
            largest = 0.0f;
            for (int32_t k = 0; k < length; ++k)
                largest = libraryFmax(largest, std::fabs(engine.input[c][k]));
        }
        engine.peak[c] = largest;
        restoration.gainLimit[c] = 0.0f;
    }
    restoration.iterationCount = declipperIterationCount(s, cpuLevel);
}

void DeclipperStage::takeAnalysisRows(const Declipper& engine)
{
    const int32_t length = held.length;
    displayCount = (length < kDisplayFloats ? length : kDisplayFloats) & ~7;
    const int32_t offset = (length - displayCount) / 2;
    for (int32_t c = 0; c < 2; ++c) {
        const DeclipperChannel& channel = engine.channels[c < held.channels ? c : 0];
        for (int32_t i = 0; i < displayCount; ++i) {
            const int32_t j = offset + i;
            display[2 + c][i] = channel.tilted[j];
            display[4 + c][i] = channel.veilPlus[j];
            display[6 + c][i] = channel.veilMinus[j];
        }
    }
}

void DeclipperStage::writeRestoration()
{
    Declipper& engine = *boundEngine;
    const int32_t length = held.length;
    const int32_t channelCount = held.channels;
    float* frame = held.frame;
    float* output = held.scratch[1];
    const float* reciprocal = engine.reciprocal;
    for (int32_t c = 0; c < channelCount; ++c) {
        std::memcpy(output + c * kRepairStride, engine.restoredFlag[c] ? engine.restored[c] : engine.raw[c],
                    sizeof(float) * length);
        std::memcpy(engine.flags[c], engine.channels[c].mask, static_cast<size_t>(length));
    }

    // Display snapshot: the middle of the frame (rows 2 to 7, the analysis,
    // are taken already).
    const int32_t offset = (length - displayCount) / 2;
    for (int32_t c = 0; c < 2; ++c) {
        const int32_t source = c < channelCount ? c : 0;
        const float* x = frame + source * kRepairStride;
        const float* y = output + source * kRepairStride;
        for (int32_t i = 0; i < displayCount; ++i) {
            const int32_t j = offset + i;
            display[c][i] = x[j] * reciprocal[j];
            display[8 + c][i] = y[j] * reciprocal[j];
            display[10 + c][i] = engine.flags[source][j] == 0 ? 1.0f : 0.0f;
        }
    }

    if (alternateWindow) multiplyChannels(output, held.toFrameWindow, length, channelCount);
    copyPlanar(frame, output, length, channelCount);
    engine.frame = nullptr;  // the next job finds no frame until the next call
    held.frame = nullptr;
    finishPending = 1;
}

}  // namespace velorin
