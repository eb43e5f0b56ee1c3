// The processor's per-sample entry, the frame hand-over to the framework and
// the per-frame update of the processing geometry.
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
#include "dsp/RfSpectrumMask.h"
#include "dsp/RmsHistory.h"
#include "dsp/TiltFilter.h"
#include "dynamics/MultibandDynamics.h"
#include "engine/CollectMeters.h"
#include "engine/FrameWork.h"
#include "engine/ProcessingThread.h"
#include "fm/RdsGenerator.h"
#include "modules/bs412/LevelHistory.h"
#include "modules/fftdynamics/NoiseGate.h"
#include "modules/fftdynamics/OldMultiband.h"
#include "modules/input/AnalFmDeModule.h"
#include "modules/input/FmHissRemover.h"
#include "modules/phase/PhaseDelay.h"
#include "modules/restoration/Delossifier.h"
#include "modules/stereo/ReverbProtection.h"

namespace velorin {

namespace {

// Inputs at or beyond this magnitude (and NaN) are replaced by the noise value.
constexpr float kInputLimit = 4e19f;
constexpr float kDecimation4Rate = 126000.0f;
constexpr float kDecimation2Rate = 63000.0f;
constexpr int32_t kMaxFramesNotMetered = 1 << 30;
// Lane timing in milliseconds, windows growing by one second.
constexpr float kLaneTimeScale = 1000.0f;
constexpr float kLaneWindowStep = 1000.0f;

int32_t clampLanes(int32_t lanes)
{
    return lanes < 0 ? 0 : (lanes > kMaxLanes ? kMaxLanes : lanes);
}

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

bool isOneOf(int64_t r, std::initializer_list<int64_t> values)
{
    for (int64_t v : values) {
        if (r == v) return true;
    }
    return false;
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
    if (h.inputRaw[channel]) h.inputRaw[channel]->write(displayValue);
    if (readers != DisplayReaders::Viewers) return;
    if (h.inputA[channel]) h.inputA[channel]->write(value);
    if (h.inputB[channel]) h.inputB[channel]->write(value);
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
            if (h && h->entryTilt[2]) h->entryTilt[2]->write(value);
            value = tiltFilters[0]->processSample(0, value);
            if (h && h->entryTilt[0]) h->entryTilt[0]->write(value);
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
                for (DisplayRing* ring : {h.inputRaw[channel], viewers ? h.inputA[channel] : nullptr,
                                          viewers ? h.inputB[channel] : nullptr}) {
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
        readStereoMeters(core ? &core->stereoMeter : nullptr, multiband ? &multiband->stereoMeter : nullptr,
                         &stereoInMeter, &stereoOutMeter);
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
        const float values[kSpeechMeters] = {speech.vowelsMeter,   speech.sibilanceMeter, speech.maximumMeter,
                                             speech.decisionMeter, speech.stereoMeter,    speech.voiceResult};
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
        const uint32_t count = agc->widebandLevelCount;
        if (count != agcWidebandSeen) {
            agcWidebandSeen = count;
            hop.agcWidebandPresent = 1;
            hop.agcWidebandLevel[0] = agc->widebandLevel[0];
            hop.agcWidebandLevel[1] = agc->widebandLevel[1];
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
            for (int c = 0; c < 2; ++c) hop.noiseGateGains[b][c] = readField(gate->displayGain[b + 1][c]);
        }
    }
    m.update(hop);
}

// ---- Per frame ----

void Processor::updateProcessingState(float x)
{
    ProcessorSettings* s = settings;

    // 1. Tilt filters.
    for (TiltFilter* tilt : tiltFilters) {
        if (tilt) {
            tilt->sampleRate = x;
            tilt->updateCoefficients();
        }
    }

    // 2. Block order.
    appliedBlockOrder = sw.blockOrder;
    lowLatency = sw.blockOrder <= 11;

    // 3. Bandwidth target of the rate conversion.
    const bool compositeOut = s && s->fm.enabled && sw.mpxAvailable;
    const float base = compositeOut && !(qualityInt > 3 && qualityByte) ? 19200.0f : 16000.0f;
    float q;
    if (bandwidthSource) {
        const float chainValue = std::trunc(1000.0f + chainBandwidth);
        q = 2.0f * (chainValue > base ? chainValue : base);
    } else {
        q = 2.0f * static_cast<float>(fixedBandwidth);
    }
    if (flags.mpxToCodec && flags.codecComposite) q = (q <= 38400.0f && !rdsKeepsRate) ? 38400.0f : x;
    bandwidthTarget = q;

    // 4. Change detection.
    bool changed = false;
    if (overlapFactor != lastOverlapFactor || sw.blockOrder != lastBlockOrder ||
        channelCount != lastChannelCount || rateConversionOn != lastRateConversion ||
        (rateConversionOn && q != lastBandwidthTarget) || x != lastSampleRate) {
        lastOverlapFactor = overlapFactor;
        lastBlockOrder = sw.blockOrder;
        lastChannelCount = channelCount;
        lastRateConversion = rateConversionOn;
        lastBandwidthTarget = q;
        lastSampleRate = x;
        changed = true;
    }

    // 5. Run flags.
    if (s) {
        StageContext last;
        last.oversampledRate = oversampledRate;
        last.mpxOnLast = mpxOnCopy;
        last.mpxAudioShare = mpxAudioShare;
        deriveStageFlags(*s, sw, last, flags);
        // With the bandpass switch on, the FFT filters' high-pass runs
        // exactly while the block-order decision makes the high-pass phase
        // linear (the recursive high-pass of the chain front takes the
        // other blocks); the flags that follow it are derived again.
        const bool fftHighPass = flags.bandpassRun && flags.blockOrderDecision;
        if (sw.bandpassOn && s->bandpass.filter[0].highPassOn != fftHighPass) {
            s->bandpass.filter[0].highPassOn = fftHighPass;
            deriveStageFlags(*s, sw, last, flags);
        }
    }
    bassAgcAlone = s && s->bassAgc.enabled && !flags.agcRun;
    // The chain filter flag: the bandpass runs and its high-pass is not
    // phase linear.
    const uint8_t nonLinearHighPass = s && flags.bandpassRun && !flags.blockOrderDecision &&
                                      s->bandpass.filter[0].highPassHz > 1.0f;
    for (ProcessingChain* chain : chains) {
        if (chain) publishField(chain->nonLinearHighPass, nonLinearHighPass);
    }
    compositeFlag = s && (s->fm.enabled || sw.amSignal);

    // 6. Quality flag.
    qualityFlag = constructionByte && readField(sw.blockOrder) > 8 && readField(appliedQuality);

    // 7. Oversampling, only with MPX on.
    int32_t factor = 1;
    if (flags.mpxOn && flags.oversamplingAllowed && x > 0.0f && x < kMaxOversampledRate) {
        factor = 2;
        while (factor <= 4 && static_cast<float>(factor) * x < kMaxOversampledRate) factor *= 2;
        if (factor > 4) factor = 1;
    }
    oversampling = factor;
    const float rateOversampled = static_cast<float>(factor) * x;

    // 8. Oversampled rate.
    oversampledRate = rateOversampled;
    flags.compositeClipperActive = sw.runMode == 2 || (s && s->hardLimit.enabled);

    // 9. Decimation.
    if (x >= kDecimation4Rate) {
        decimation = 4;
    } else if (x >= kDecimation2Rate) {
        decimation = 2;
    } else {
        decimation = 1;
    }
    const float u = x > 0.0f ? x / static_cast<float>(decimation) : x;
    internalRate = u;
    if (x > 0.0f) {
        inverseRate = 1.0f / x;
        inverseOversampledRate = 1.0f / rateOversampled;
    }

    // 10. Effective oversampling.
    effectiveOversampling = decimation * factor < 4 ? decimation * factor : 4;
    scaledRate = static_cast<float>(effectiveOversampling) * u;

    // 11. Band limits of the two extra subcarriers.
    for (int k = 0; k < 2; ++k) {
        subcarrierBand[k][0] = subcarrierCentre[k] + (subcarrierHalfWidth + 250.0f);
        subcarrierBand[k][1] = subcarrierCentre[k] - (subcarrierHalfWidth + 250.0f);
    }

    // 12. Rate conversion.
    const int32_t order = sw.blockOrder;
    const int32_t b = order >= 0 && order < 31 ? (1 << order) : 4096;
    if (changed || conversionRate != u || conversionTarget != q || conversionBlock != b ||
        conversionOn != rateConversionOn || conversionCodec != flags.codecComposite) {
        conversionRate = u;
        conversionTarget = q;
        conversionBlock = b;
        conversionOn = rateConversionOn;
        conversionCodec = flags.codecComposite;
        float v = u;
        int32_t t = b;
        if (rateConversionOn && u > 0.0f) {
            const int64_t ui = static_cast<int64_t>(u);
            const int64_t product = ui * b;
            int64_t r = static_cast<int64_t>((2.0f / 3.0f) * u);
            if (static_cast<float>(r) < q) r = static_cast<int64_t>(q);
            if (r < 1) r = 1;
            for (; r <= ui; ++r) {
                if (product % r != 0 || (product / r) % 32 != 0) continue;
                if (flags.codecComposite && !isOneOf(r, {38400, 44100, 48000})) continue;
                break;
            }
            v = static_cast<float>(r) < u ? static_cast<float>(r) : u;
            t = static_cast<int32_t>(std::lround(static_cast<double>(b) * u / v));
        }
        rateV = v;
        inputBlock = t;
    }

    // 13. Rate after conversion.
    const float ratio = u > 0.0f ? rateV / u : 1.0f;
    convertedRate = ratio * rateOversampled;
    if (levelMeters) {
        levelMeters->input.internalRate = u;
        levelMeters->input.decimation = decimation;
    }

    // 14. BS.412 rate of the level history and the RMS history.
    float bs412Rate = rateOversampled;
    if (flags.bs412RateByte) {
        const bool plain = flags.rdsPath || !(s && s->fm.preemphasisOn) ||
                           !(s && (s->outputEmphasis.mode == 0 || s->outputEmphasis.mode == 1));
        const int32_t divider = plain ? 1 : (laneFactor > 0 ? laneFactor : 1);
        bs412Rate = scaledRate / static_cast<float>(divider);
    }
    if (s) std::atomic_ref<float>(s->levelHistory.outputRate).store(bs412Rate, std::memory_order_relaxed);
    if (rmsHistory) rmsHistory->rate.store(bs412Rate, std::memory_order_relaxed);

    // 15. Display ring rates.
    if (displayHistory) {
        displayHistory->setRates(x, rateV, x, rateOversampled, scaledRate, rateV);
        if (displayHistory->rfMask) displayHistory->rfMask->setRate(rateOversampled);
    }

    // 16. Block geometry.
    const int32_t t = inputBlock;
    blockLength = b;
    noResampling = t == b;
    const float of = overlapFactor;
    // Whole 32-frame steps of the block, scaled by the factor.
    // NOLINTNEXTLINE(bugprone-integer-division)
    int32_t o = (of >= 0.0f && of < 2.0f) ? 16 * static_cast<int32_t>(static_cast<float>(b / 32) * of)
                                          : b / 2;
    while (o < b && (static_cast<int64_t>(t) * o) % (8 * static_cast<int64_t>(b)) != 0) o += 16;
    // An overlap that leaves no hop would stop the frame path: half a block.
    if (o >= b) o = b / 2;
    blockOverlap = o;
    blockHop = b - o;
    inputOverlap = static_cast<int32_t>(static_cast<int64_t>(t) * o / b);
    inputHop = t - inputOverlap;
    frameHop = inputHop * channelCount;
    decimatedFrameHop = frameHop * decimation;

    // 17. Low-latency change.
    if (!updatedOnce || changed || lowLatency != storedLowLatency) {
        storedLowLatency = lowLatency;
        if (!flags.clipperPinned) sw.compositeClipperInPath = 0;
    }
    updatedOnce = 1;

    // 18. RDS generator: switches and rate (its carrier tables follow at the
    // carrier synthesis's next block).
    rdsRate = convertedRate;
    rdsInverseRate = convertedRate > 0.0f ? 1.0f / convertedRate : 0.0f;
    if (rdsGenerator) {
        rdsGenerator->setStereo(flags.stereo);
        rdsGenerator->setRdsEnabled(flags.rds);
        rdsGenerator->setPolarStereo(flags.polarStereo);
        const bool quadrature = s && s->fm.rdsQuadrature;
        rdsGenerator->setQuadratureMode(quadrature && !(s && s->codec.enabled), quadrature);
        rdsGenerator->setRate(convertedRate);
    }
    mpxAudioShare = 1.0f;

    // 19. MPX audio share.
    if (flags.mpxOn && s) {
        const bool codec = flags.mpxToCodec;
        float share = 0.0f;
        if (flags.rds && (rateOversampled >= 120000.0f || codec)) share = 0.01f * s->fm.rdsLevel;
        if (flags.stereo && (rateOversampled >= 38000.0f || codec))
            share += sw.pilotOff ? 0.0f : 0.01f * s->fm.pilotLevel;
        if (flags.subcarrier[0] && (rateOversampled >= 150000.0f || codec))
            share += 0.01f * sw.subcarrierLevel[0];
        if (flags.subcarrier[1] && (rateOversampled >= 150000.0f || codec))
            share += 0.01f * sw.subcarrierLevel[1];
        mpxAudioShare = 1.0f - share;
    }

    // 20. Latency.
    computeLatency(&latencyTotal, &latencyBlock, &latencyCopies[0], &latencyCopies[1], decimation, 2 * t,
                   2 * inputHop);

    // 21. Output-path bytes.
    const bool fmEmphasis = s && s->fm.preemphasisOn &&
                            (s->outputEmphasis.mode == 0 || s->outputEmphasis.mode == 1);
    if (flags.mpxOn)
        outputEmphasisByte = fmEmphasis;
    else if (flags.amMode)
        outputEmphasisByte = sw.amPreemphasis;
    else
        outputEmphasisByte = 0;
    const int32_t cpu = flags.cpuMode;
    cpuPathByte = cpu >= 3 && cpu <= 6 && flags.oversamplingAllowed && outputEmphasisByte;
    mpxPathByte = flags.mpxOn || (sw.mpxAvailable && sw.mpxInput);
    mpxOnCopy = flags.mpxOn;
    updateRequest.store(0, std::memory_order_relaxed);
    if (flags.rds && !(flags.stereo && flags.polarStereo))
        highRateRds = rateOversampled >= 120000.0f ? 1 : flags.mpxToCodec;
    else
        highRateRds = 0;
    throughputByte = flags.mpxOn && (flags.stereo || flags.rds) && throughputFactor > 1.01f &&
                     effectiveOversampling == 4;
    fullOversampling = flags.mpxOn && effectiveOversampling == 4;
    cpuLight = cpu < 2;

    // 22. Block-geometry records.
    internalGeometry.frameLength = b;
    internalGeometry.overlap = o;
    internalGeometry.overlapRatio = overlapFactor;
    internalGeometry.fftOrder = order;
    internalGeometry.sampleRate = rateV;
    internalGeometry.refresh(0);
    inputGeometry.frameLength = t;
    inputGeometry.overlap = inputOverlap;
    inputGeometry.overlapRatio = overlapFactor;
    inputGeometry.fftOrder = order;
    inputGeometry.sampleRate = u;
    inputGeometry.refresh(0);

    // 23. Lane factor.
    laneFactor = effectiveOversampling / decimation;
}

void Processor::computeLatency(int32_t* total, int32_t* blockLatency, int32_t* copyA, int32_t* copyB,
                               int32_t decimationFactor, int32_t inputBlock2, int32_t inputHop2)
{
    // Module latencies of the chain's phase rotator, delossifier and phase
    // delay; the modules report none while they are not built. The
    // delossifier delays while its pre-ringing killer is on.
    const int32_t rotatorLatency = 0;
    const Delossifier* delossifier = chains[0] ? chains[0]->delossifier.get() : nullptr;
    const int32_t delossifierLatency = delossifier && settings && settings->delossifier.preRingingKiller
                                           ? delossifier->latency()
                                           : 0;
    const PhaseDelay* phaseDelay = chains[0] ? chains[0]->phaseDelay.get() : nullptr;
    const int32_t phaseDelayLatency = phaseDelay ? phaseDelay->latency() : 0;
    phaseDelayLatencySeen = phaseDelayLatency;
    const bool phaseDelayOn = settings && sw.groupB && settings->phaseDelay.curve.enabled;

    int32_t latency = inputBlock2;
    if (flags.phaseRotationRun && sw.blockOrder <= 10) latency += rotatorLatency;
    if (settings && settings->delossifier.enabled && sw.blockOrder > 11) {
        if (!bypass) {
            latency += 2 * delossifierLatency;
            if (phaseDelayOn) latency += 2 * phaseDelayLatency;
        }
    } else if (phaseDelayOn && !bypass) {
        latency += 2 * phaseDelayLatency;
    }
    int32_t block = latency;
    const int32_t lanes = clampLanes(readField(appliedLaneCount[0]));
    int32_t sum = latency + ((lanes > 1 ? lanes : 1) - 1) * inputHop2;
    if (decimationFactor > 1) {
        block *= decimationFactor;
        sum *= decimationFactor;
    }
    *blockLatency = block > 2 ? block : 2;
    *copyA = *blockLatency;
    *copyB = *blockLatency;
    *total = sum > 2 ? sum : 2;
}

void Processor::publishBlockParameters(float sampleRate)
{
    inverseDecimation = decimation == 4 ? 1 : (decimation == 2 ? 2 : 4);
    startupGainWindow.store(0, std::memory_order_relaxed);
    if (!framework) return;
    FrameWork& fw = *framework;
    BlockParameters p;
    p.fftOrder = appliedBlockOrder;
    p.ioLength = inputBlock * decimation;
    p.ioOverlap = inputOverlap * decimation;
    p.decimatedLength = inputBlock;
    p.decimatedOverlap = inputOverlap;
    p.processingLength = blockLength;
    p.processingOverlap = blockOverlap;
    p.ioRate = sampleRate;
    p.compositeRate = internalRate * static_cast<float>(effectiveOversampling);
    p.decimatedRate = internalRate;
    p.processingRate = rateV;
    p.ioFactor = decimation;
    p.compositeFactor = effectiveOversampling;
    p.channels = channelCount;
    fw.laneCount = clampLanes(readField(appliedLaneCount[0]));
    fw.blockParams = p;
    if (fw.framesSinceBlock == 0) fw.inFlightParams = p;

    FrameSwitches& f = fw.switches;
    f.compositeGeneration = mpxOnCopy;
    f.compositeOutput = sw.compositeClipperInPath;
    f.compositeFlag = compositeFlag;
    f.stereo = flags.stereo;
    f.rds = highRateRds;
    f.forceEncoder = throughputByte;
    f.pilotOff = sw.pilotOff;
    f.rfLimiter = readField(sw.zezararoze);
    f.encoderOption = flags.clipperInMpx;
    f.analysisFlag = flags.subcarrierResult;
    f.modeNumber = qualityInt;
    f.modeFlag = qualityByte;
    f.compositeGain = sw.compositeClipperInPath ? 1.0f : sw.compositeGain;
    f.calibration = settings && settings->fmCalibration.testSignalOn;
    const float tau = settings && settings->outputEmphasis.mode == 1 ? 75.0f : 50.0f;
    f.emphasisTimeConstantUs[0] = outputEmphasisByte ? tau : 0.0f;
    f.emphasisTimeConstantUs[1] = 0.0f;
    f.emphasis = f.emphasisTimeConstantUs[0] > 0.0f || f.emphasisTimeConstantUs[1] > 0.0f;
    if (settings) f.programmeShare = (settings->fm.rdsLevel + settings->fm.pilotLevel) / 100.0f;

    fw.outputGain = (bypass || sw.runMode == 2) ? 1.0f : readField(postAmp);
    // In priority order; two of the cases give the same mode.
    if (!flags.cpuOverrideOn)
        fw.outputMode = 2;  // NOLINT(bugprone-branch-clone)
    else if (flags.cpuMode == 2)
        fw.outputMode = 0;
    else if (flags.cpuMode >= 3 && flags.cpuMode <= 6)
        fw.outputMode = 2;
    else
        fw.outputMode = 1;
    // What the collect step meters and which histories it feeds.
    MeterSwitches& m = fw.metering;
    m.liveLoudness = flags.compositeMetering != 0;
    m.rfSpectrum = flags.rfSpectrumOn != 0;
    m.rmsHistory = flags.rmsHistoryOn != 0;
    m.levelHistory = flags.levelHistoryOn != 0;
    m.levelHistoryStereo = flags.levelHistoryStereo != 0;
    m.compositeMetering = flags.compositeMetering != 0;
    // The collect step and the lanes read these objects while blocks are in
    // flight: they are stored only when they change (at set-up), never
    // rewritten with the same value every frame.
    auto attach = [](auto& field, auto* value) {
        if (field != value) field = value;
    };
    attach(fw.rmsHistory, rmsHistory);
    attach(fw.processor, this);
    attach(fw.displayHistory, displayHistory);
    attach(fw.displayRecord, displayRecord);
    attach(fw.settings, settings);
}

void Processor::publishChainFlags(ProcessingChain* chain, const AnalysisTableSpec& internal)
{
    sw.compositeClipperInPath = flags.clipperPinned;
    if (!settings) return;
    const StageInputs in = stageInputs();
    const AsymmetryValues asym = asymmetryValues(in, flags);
    for (int k = 0; k < 3; ++k) asymmetryGains[k] = asym.processorGains[k];
    if (!chain) return;
    ChainFlagInputs c;
    c.in = &in;
    c.flags = &flags;
    c.settings = settings;
    c.bypass = bypass;
    c.qualityFlag = qualityFlag;
    c.inputDeemphasis = inputDeemphasis;
    c.inputDeemphasisMode = inputDeemphasisMode;
    c.cpuPathByte = cpuPathByte;
    c.decimation = decimation;
    c.blockOrder = internal.fftOrder >= 0 ? internal.fftOrder : appliedBlockOrder;
    c.internalLength = internal.frameLength;
    c.inputLength = inputBlock;
    c.mpxAudioShare = mpxAudioShare;
    c.framesBelowLimit = framesSinceStart < framesSinceStartLimit;
    publishChainControl(c, *chain);
}

StageInputs Processor::stageInputs() const
{
    StageContext last;
    last.oversampledRate = oversampledRate;
    last.mpxOnLast = mpxOnCopy;
    last.mpxAudioShare = mpxAudioShare;
    if (settings) return gatherStageInputs(*settings, sw, last);
    StageInputs in;
    in.sw = sw;
    in.last = last;
    return in;
}

}  // namespace velorin
