// The processor's per-sample entry, the frame hand-over to the framework and
// the meter hop (the per-frame update is in ProcessorFrameUpdate.cpp).
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "app/LevelMeters.h"
#include "app/Processor.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "dsp/DisplayHistory.h"
#include "dsp/DisplayRecord.h"
#include "dsp/DisplayRing.h"
#include "dsp/RmsHistory.h"
#include "dsp/TiltFilter.h"
#include "dynamics/MultibandDynamics.h"
#include "engine/CollectMeters.h"
#include "engine/FrameWork.h"
#include "engine/ProcessingThread.h"
#include "modules/bs412/LevelHistory.h"
#include "modules/fftdynamics/NoiseGate.h"
#include "modules/fftdynamics/OldMultiband.h"
#include "modules/input/AnalFmDeModule.h"
#include "modules/input/FmHissRemover.h"
#include "modules/phase/PhaseDelay.h"
#include "modules/stereo/ReverbProtection.h"

namespace velorin {

namespace {

// Inputs at or beyond this magnitude (and NaN) are replaced by the noise value.
constexpr float kInputLimit = 4e19f;
constexpr int32_t kMaxFramesNotMetered = 1 << 30;
// Lane timing in milliseconds, windows growing by one second.
constexpr float kLaneTimeScale = 1000.0f;
constexpr float kLaneWindowStep = 1000.0f;

// The input guard on one sample with the noise value n: |x| below the limit
// (as bits: NaN and the infinities lie above it) gets the noise added, the
// rest becomes the noise. Both results are formed and one kept by a mask,
// so that a loop of these vectorises (the comparisons of the plain form
// would be branches); the values are those of the plain form.
inline float guardedInput(float x, float n)
{
    constexpr uint32_t kLimitBits = std::bit_cast<uint32_t>(kInputLimit);
    const uint32_t keep = 0u - static_cast<uint32_t>((std::bit_cast<uint32_t>(x) & 0x7fffffffu) < kLimitBits);
    return std::bit_cast<float>((std::bit_cast<uint32_t>(x + n) & keep) |
                                (std::bit_cast<uint32_t>(n) & ~keep));
}

// The input guard over a run of frames, frame k with noise[k]; the samples
// and the table do not overlap.
void guardRun(float* __restrict samples, const float* __restrict noise, int32_t frames)
{
    for (int32_t k = 0; k < frames; ++k) {
        const float n = noise[k];
        samples[2 * k] = guardedInput(samples[2 * k], n);
        samples[2 * k + 1] = guardedInput(samples[2 * k + 1], n);
    }
}

// The input guard over frames two-channel frames, each frame with the next
// value of the noise table (index advanced): NaN, infinities and absurd
// values become the noise value, the rest get it added. Returns the last
// frame's noise value (the frames must be at least one).
float guardFrames(float* samples, int32_t frames, const float* noise, int32_t& index)
{
    int32_t f = 0;
    float last = 0.0f;
    while (f < frames) {
        // A stretch within the table, so the loop has no wrap in it.
        const int32_t run = std::min(frames - f, kTinyNoiseSize - index);
        guardRun(samples + 2 * f, noise + index, run);
        last = noise[index + run - 1];
        index = (index + run) & (kTinyNoiseSize - 1);
        f += run;
    }
    return last;
}

}  // namespace

// ---- Per sample ----

void Processor::processSample(float& sample, int32_t channel, float sampleRate)
{
    processSampleForcing(sample, false, channel, sampleRate);
}

DisplayReaders Processor::displayReaders() const
{
    return framework ? framework->displayReaders : DisplayReaders::Viewers;
}

void Processor::writeInputDisplays(int32_t channel, float displayValue, float value)
{
    const DisplayReaders readers = displayReaders();
    if (!displayHistory || channel < 0 || channel > 1 || readers == DisplayReaders::None) return;
    DisplayHistory& h = *displayHistory;
    if (h.rings().inputRaw[channel]) h.rings().inputRaw[channel]->write(displayValue);
    if (readers != DisplayReaders::Viewers) return;
    if (h.rings().inputA[channel]) h.rings().inputA[channel]->write(value);
    if (h.rings().inputB[channel]) h.rings().inputB[channel]->write(value);
}

bool Processor::updateDue(bool force) const
{
    const PhaseDelay* phaseDelay = chains[0] ? chains[0]->phaseDelay.get() : nullptr;
    const bool delayMoved = phaseDelay && phaseDelay->latency() != phaseDelayLatencySeen;
    return updateRequest.load(std::memory_order_relaxed) || force || delayMoved;
}

void Processor::processSampleForcing(float& sample, bool force, int32_t channel, float sampleRate)
{
    if (channel < 0 || channel >= kFrameRowFloats) return;
    if (channel == 0) {
        noiseValue = tinyNoise[tinyNoiseIndex];
        tinyNoiseIndex = (tinyNoiseIndex + 1) & (kTinyNoiseSize - 1);
        if (updateDue(force)) {
            updateProcessingState(sampleRate);
            publishBlockParameters(sampleRate);
            publishChainFlags(chains[0], internalGeometry);
        }
    }

    // Input guard: NaN, infinities and absurd values become the noise value.
    const float x = sample;
    float value = (x > -kInputLimit && !(x >= kInputLimit)) ? x + noiseValue : noiseValue;

    float displayValue = value;
    const int32_t mode = sw.runMode;
    if (mode != 2 && (mode & 1) && inputTilt && !inputDeemphasis && tiltFilters[0]) {
        if (channel == 0) {
            DisplayHistory* h = displayReaders() == DisplayReaders::Viewers ? displayHistory : nullptr;
            if (h && h->rings().entryTilt[2]) h->rings().entryTilt[2]->write(value);
            value = tiltFilters[0]->processSample(0, value);
            if (h && h->rings().entryTilt[0]) h->rings().entryTilt[0]->write(value);
        } else {
            value = tiltFilters[0]->processSample(1, value);
        }
    }
    writeInputDisplays(channel, displayValue, value);

    const float out = frame[1][channel];
    frame[0][channel] = value;
    frame[2][channel] = 0.0f;
    sample = out;

    if (channel != channelCount - 1) return;
    if (framework) {
        framework->processFrame(frame[0], frame[2]);
    }
    frame[1][0] = frame[0][0];
    frame[1][1] = frame[0][1];
    countFrames(1);
}

void Processor::countFrames(int32_t frames)
{
    // Both counters stop at their limits.
    framesSinceStart = std::min(framesSinceStart + frames, std::max(framesSinceStart, framesSinceStartLimit));
    framesNotMetered = std::min(framesNotMetered + frames, std::max(framesNotMetered, kMaxFramesNotMetered));

    if (!framework) return;
    const int32_t last = framework->lastLane.load(std::memory_order_relaxed);
    ProcessingThread* lane = last >= 0 && last < kMaxLanes ? framework->lanes[last] : nullptr;
    if (!lane || !lane->processed.exchange(false)) return;
    // The meter hops read the display rings and feed only displays.
    if (displayReaders() == DisplayReaders::None) {
        framesNotMetered = 0;
        return;
    }
    const int32_t h = decimation * inputHop > 1 ? decimation * inputHop : 1;
    while (framesNotMetered >= h) {
        meterHop(h);
        framesNotMetered -= h;
    }
}

void Processor::handFrames(float* staged, int32_t frames)
{
    if (frames <= 0) return;
    const DisplayReaders readers = displayReaders();
    if (displayHistory && readers != DisplayReaders::None) {
        // The input displays get the block's values as the per-sample entry
        // would, one ring write per channel and piece (the raw input ring
        // alone when only the console's meters read).
        DisplayHistory& h = *displayHistory;
        const bool viewers = readers == DisplayReaders::Viewers;
        constexpr int32_t kPiece = 512;
        float values[kPiece];
        for (int32_t start = 0; start < frames; start += kPiece) {
            const int32_t count = std::min(kPiece, frames - start);
            for (int32_t channel = 0; channel < 2; ++channel) {
                for (int32_t k = 0; k < count; ++k) values[k] = staged[2 * (start + k) + channel];
                for (DisplayRing* ring :
                     {h.rings().inputRaw[channel], viewers ? h.rings().inputA[channel] : nullptr,
                      viewers ? h.rings().inputB[channel] : nullptr}) {
                    if (ring) ring->write(values, count, -1);
                }
            }
        }
    }
    if (framework) framework->processFrames(staged, frames);
    countFrames(frames);
}

void Processor::processFrames(float* samples, int32_t frames, bool forceFirst, float sampleRate)
{
    auto tiltActive = [this] {
        const int32_t mode = sw.runMode;
        return mode != 2 && (mode & 1) && inputTilt && !inputDeemphasis && tiltFilters[0];
    };
    // Output of the frame before the piece: each frame hands back the
    // framework's output of the frame before it.
    float previous[2] = {frame[1][0], frame[1][1]};
    int32_t pieceStart = 0;
    auto flush = [&](int32_t end) {
        const int32_t count = end - pieceStart;
        if (count <= 0) return;
        float* piece = samples + 2 * pieceStart;
        handFrames(piece, count);
        const float last[2] = {piece[2 * count - 2], piece[2 * count - 1]};
        std::memmove(piece + 2, piece, static_cast<size_t>(count - 1) * 2 * sizeof(float));
        piece[0] = previous[0];
        piece[1] = previous[1];
        previous[0] = frame[1][0] = frame[0][0] = last[0];
        previous[1] = frame[1][1] = frame[0][1] = last[1];
        pieceStart = end;
    };

    auto perSampleEntry = [&] { return channelCount != 2 || tiltActive(); };
    int32_t f = 0;
    while (f < frames) {
        const bool force = forceFirst && f == 0;
        if (perSampleEntry()) {
            // The per-sample entry (tilt filters, other channel counts).
            flush(f);
            processSampleForcing(samples[2 * f], force, 0, sampleRate);
            processSampleForcing(samples[2 * f + 1], false, 1, sampleRate);
            previous[0] = frame[1][0];
            previous[1] = frame[1][1];
            pieceStart = f + 1;
            ++f;
            continue;
        }
        // The first frame of a piece: the update is taken here. Within the
        // piece this thread changes nothing the update looks at (the
        // framework runs a block, and an inline chain may move the phase
        // delay, only at the hand-over that ends it), so the frames after
        // it need only the noise and the input guard; a request from
        // another thread is taken at the next piece.
        noiseValue = tinyNoise[tinyNoiseIndex];
        tinyNoiseIndex = (tinyNoiseIndex + 1) & (kTinyNoiseSize - 1);
        int32_t end = frames;
        if (updateDue(force)) {
            flush(f);
            updateProcessingState(sampleRate);
            publishBlockParameters(sampleRate);
            publishChainFlags(chains[0], internalGeometry);
            // The update could turn the per-sample entry on for the next frame.
            if (perSampleEntry()) end = f + 1;
        }
        // A piece ends where the framework hands a block over, so that the
        // displays and meters see the block as the per-sample entry shows it.
        const int32_t handOverEnd = framework ? pieceStart + framework->framesToHandOver() : frames;
        end = std::min(end, handOverEnd);
        for (int32_t c = 0; c < 2; ++c) {
            const float x = samples[2 * f + c];
            samples[2 * f + c] = (x > -kInputLimit && !(x >= kInputLimit)) ? x + noiseValue : noiseValue;
        }
        if (end > f + 1)
            noiseValue = guardFrames(samples + 2 * (f + 1), end - (f + 1), tinyNoise, tinyNoiseIndex);
        f = end;
        if (framework && end == handOverEnd) flush(end);
    }
    flush(frames);
}

void Processor::meterHop(int32_t hopFrames)
{
    // The stereo meters of the two places the Stereo Boost runs in.
    if (ProcessingChain* chain = chains[0]) {
        StereoBoostCore* core = chain->reverbProtection ? chain->reverbProtection->boostCore() : nullptr;
        OldMultiband* multiband = chain->oldMultiband.get();
        // A new reading is the stage meter's block: the meter shows no
        // level once the Stereo Boost has stopped.
        if (readStereoMeters(core ? &core->stereoMeterSums() : nullptr,
                             multiband ? &multiband->stereoMeterSums() : nullptr, &stereoInMeter,
                             &stereoOutMeter)) {
            auto bar = [](float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; };
            chain->stageMeters.publish(StageMeter::StereoBoost, bar(stereoInMeter), bar(stereoOutMeter));
        }
    }
    if (!levelMeters) return;
    LevelMeters& m = *levelMeters;
    m.input.decimation = decimation;
    m.input.mpxOn = flags.mpxOn;
    m.input.fmPreemphasis = outputEmphasisByte;
    m.input.externalSync = flags.syncByte;
    m.input.mpxOption = sw.mpxByte;
    m.input.widebandAgcStyle = readField(sw.widebandAgcStyle);
    if (rmsHistory) m.input.mpxPower = rmsHistory->read(&m.input.mpxFill);
    if (displayHistory) {
        DisplayRecordRings links{};
        displayHistory->copyRingLinks(&links);
        DisplayRing* const ordered[kMeterRings] = {
            links.inputRaw[0],       links.inputRaw[1],        links.inputA[0],
            links.inputA[1],         links.inputB[0],          links.inputB[1],
            links.inputScopeRing,    links.compositeRing[0],   links.compositeRing[1],
            links.inputViewRing[0],  links.inputViewRing[1],   links.outputViewRing[0],
            links.outputViewRing[1], links.compositeScopeRing,
        };
        for (int k = 0; k < kMeterRings; ++k) m.input.rings[k] = ordered[k];
    }

    MeterHop hop;
    hop.hopFrames = hopFrames;
    hop.channels = channelCount;
    // The speech detection meters show nothing while the detection is off.
    if (ProcessingChain* chain = chains[0];
        chain && chain->analFmDe && settings && readField(settings->analFmDe.on) != 0) {
        const AnalFmDeModule& speech = *chain->analFmDe;
        const float values[kSpeechMeters] = {speech.vowelsMeter(),  speech.sibilanceMeter(),
                                             speech.maximumMeter(), speech.decisionMeter(),
                                             speech.stereoMeter(),  speech.voiceResult()};
        std::copy(values, values + kSpeechMeters, hop.speech);
    }
    if (framework) {
        for (int32_t i = 0; i < kMeterLanes; ++i) {
            const ProcessingThread* lane = framework->lanes[i];
            if (!lane) continue;
            static_assert(kLaneActivityEntries == kTimingHistory);
            float processingTimes[kTimingHistory];
            float idleTimes[kTimingHistory];
            LaneActivity activity;
            activity.step = kLaneWindowStep;
            activity.scale = kLaneTimeScale;
            activity.writeIndex = lane->timings.copy(processingTimes, idleTimes);
            activity.ringA = processingTimes;
            activity.ringB = idleTimes;
            const LaneRatios r = laneRatioAnalysis(activity);
            hop.laneRatioFirst[i] = r.first;
            hop.laneRatioSecond[i] = r.second;
            hop.laneLoads[i] = r.first;
            hop.maxRatioFirst = r.first > hop.maxRatioFirst ? r.first : hop.maxRatioFirst;
            hop.maxRatioSecond = r.second > hop.maxRatioSecond ? r.second : hop.maxRatioSecond;
            hop.laneCount = i + 1;
        }
    }
    // The live loudness meter's values while it measures (LUFS).
    if (const LiveLoudnessMeter* live = framework ? framework->loudnessMeter : nullptr;
        live && readField(liveLoudness)) {
        auto lufs = [](float level) { return level > 0.0f ? 20.0f * std::log10(level) : -1e30f; };
        const float integrated = live->integratedLufs;
        hop.loudnessPresent = 1;
        hop.loudness = integrated > -200.0f ? integrated : -99.0f;
        hop.loudnessA = lufs(live->windowLevels[0]);
        hop.loudnessB = lufs(live->windowLevels[1]);
        hop.loudnessC = lufs(live->windowLevels[2]);
        hop.loudnessD = lufs(live->windowLevels[3]);
    }
    hop.bs412Option = flags.fmOptionByte;
    // The level history is built with the chain; its meters count while the
    // BS.412 option runs it.
    const LevelHistory* bs412 = chains[0] && hop.bs412Option ? chains[0]->levelHistory.get() : nullptr;
    if (bs412) {
        static_assert(kBs412Intervals == LevelHistory::kWindows);
        hop.bs412Present = 1;
        hop.bs412Gain = bs412->powerGain();
        for (int k = 0; k < kBs412Intervals; ++k) {
            hop.bs412Levels[k] = bs412->windowLevel(k);
            hop.bs412WeightedLevels[k] = bs412->weightedWindowLevel(k);
        }
        hop.bs412WeightedPeak = bs412->weightedPeak();
        hop.bs412WeightedPeakOut = bs412->weightedPeakOut();
    }
    // The AGC's wideband level, when its container wrote a new one.
    if (const MultibandDynamics* agc = chains[0] ? chains[0]->multiband110.get() : nullptr) {
        const uint32_t count = agc->widebandLevelWrites();
        if (count != agcWidebandSeen) {
            agcWidebandSeen = count;
            hop.agcWidebandPresent = 1;
            hop.agcWidebandLevel[0] = agc->widebandLevelOf(0);
            hop.agcWidebandLevel[1] = agc->widebandLevelOf(1);
        }
    }
    if (const ProcessingChain* chain = chains[0];
        chain && chain->fmHissRemover && readField(chain->control.runFmHissRemover)) {
        hop.fmHissPresent = 1;
        hop.fmHissRemoved = chain->fmHissRemover->removedSum();
        hop.fmHissInput = chain->fmHissRemover->inputSum();
    }
    if (const ProcessingChain* chain = chains[0]) {
        for (int k = 0; k < kStageMeterCount; ++k) {
            const StageMeterSlot& slot = chain->stageMeters.slot(k);
            hop.stageMeterBlocks[k] = slot.blocks.load();
            hop.stageMeterValues[k][0] = slot.value[0].load();
            hop.stageMeterValues[k][1] = slot.value[1].load();
        }
    }
    if (const NoiseGate* gate = chains[0] ? chains[0]->noiseGate1.get() : nullptr) {
        hop.noiseGatePresent = 1;
        for (int b = 0; b < kNoiseGateBands; ++b) {
            for (int c = 0; c < 2; ++c) hop.noiseGateGains[b][c] = gate->displayedGain(b + 1, c);
        }
    }
    m.update(hop);
}

}  // namespace velorin
