// The processor's per-frame update: the processing geometry and rates from
// the settings, the latency, and the publication of the block parameters
// and of the chain's flags.
#include <atomic>
#include <cmath>
#include <initializer_list>

#include "app/LevelMeters.h"
#include "app/Processor.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "dsp/DisplayHistory.h"
#include "dsp/DisplayRecord.h"
#include "dsp/RfSpectrumMask.h"
#include "dsp/RmsHistory.h"
#include "dsp/TiltFilter.h"
#include "dsp/TruePeakLimiter.h"
#include "engine/CollectMeters.h"
#include "engine/FrameWork.h"
#include "engine/ProcessingThread.h"
#include "fm/RdsGenerator.h"
#include "modules/bs412/LevelHistory.h"
#include "modules/phase/PhaseDelay.h"
#include "modules/restoration/Delossifier.h"
#include "modules/stereo/ReverbProtection.h"

namespace velorin {

namespace {

constexpr float kDecimation4Rate = 126000.0f;
constexpr float kDecimation2Rate = 63000.0f;

int32_t clampLanes(int32_t lanes)
{
    return lanes < 0 ? 0 : (lanes > kMaxLanes ? kMaxLanes : lanes);
}

bool isOneOf(int64_t r, std::initializer_list<int64_t> values)
{
    for (int64_t v : values) {
        if (r == v) return true;
    }
    return false;
}

}  // namespace

int32_t multiplexOversamplingAt(float x)
{
    int32_t factor = 1;
    if (x > 0.0f && x < Processor::kMaxOversampledRate) {
        factor = 2;
        while (factor <= 4 && static_cast<float>(factor) * x < Processor::kMaxOversampledRate) factor *= 2;
        if (factor > 4) factor = 1;
    }
    const int32_t decimation = x >= kDecimation4Rate ? 4 : (x >= kDecimation2Rate ? 2 : 1);
    return decimation * factor < 4 ? decimation * factor : 4;
}

// The values the steps of one per-frame update share.
struct Processor::FrameUpdate {
    ProcessorSettings* s = nullptr;
    float x = 0.0f;                // the sample rate
    float q = 0.0f;                // the bandwidth target of the rate conversion
    bool changed = false;          // the geometry or the rates changed
    int32_t factor = 1;            // the oversampling
    float rateOversampled = 0.0f;  // the oversampled rate
    float u = 0.0f;                // the internal (decimated) rate
    int32_t order = 0;             // the block order
    int32_t b = 0;                 // the block length
    int32_t t = 0;                 // the input block length
    int32_t o = 0;                 // the block overlap
};

void Processor::updateProcessingState(float x)
{
    FrameUpdate update;
    update.s = settings;
    update.x = x;
    updateTiltFilters(x);
    updateBandwidthTarget(update);
    detectGeometryChange(update);
    updateRunFlags(update);
    updateRates(update);
    updateRateConversion(update);
    updateConvertedRates(update);
    updateBlockGeometry(update);
    updateRdsAndAudioShare(update);
    updateLatencyAndPaths(update);
    recordBlockGeometry(update);
}

void Processor::updateTiltFilters(float x)
{
    // 1. Tilt filters.
    for (TiltFilter* tilt : tiltFilters) {
        if (tilt) {
            tilt->setSampleRate(x);
            tilt->updateCoefficients();
        }
    }
}

void Processor::updateBandwidthTarget(FrameUpdate& update)
{
    ProcessorSettings* s = update.s;
    const float x = update.x;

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
    update.q = q;
}

void Processor::detectGeometryChange(FrameUpdate& update)
{
    const float x = update.x;
    const float q = update.q;

    // 4. Change detection.
    if (overlapFactor != lastOverlapFactor || sw.blockOrder != lastBlockOrder ||
        channelCount != lastChannelCount || rateConversionOn != lastRateConversion ||
        (rateConversionOn && q != lastBandwidthTarget) || x != lastSampleRate) {
        lastOverlapFactor = overlapFactor;
        lastBlockOrder = sw.blockOrder;
        lastChannelCount = channelCount;
        lastRateConversion = rateConversionOn;
        lastBandwidthTarget = q;
        lastSampleRate = x;
        update.changed = true;
    }
}

void Processor::updateRunFlags(FrameUpdate& update)
{
    ProcessorSettings* s = update.s;

    // 5. Run flags.
    if (s) {
        StageContext last;
        last.oversampledRate = oversampledRate;
        last.mpxOnLast = mpxOnCopy;
        last.mpxAudioShare = mpxAudioShare;
        last.fftHighPass = fftHighPass;
        takeLevelHistoryBudget(deriveStageFlags(*s, sw, last, flags));
        // With the bandpass switch on, the FFT filters' high-pass runs
        // exactly while the block-order decision makes the high-pass phase
        // linear (the recursive high-pass of the chain front takes the
        // other blocks); the flags that follow it are derived again.
        const uint8_t highPass = flags.bandpassRun && flags.blockOrderDecision;
        if (sw.bandpassOn && fftHighPass != highPass) {
            fftHighPass = highPass;
            last.fftHighPass = highPass;
            takeLevelHistoryBudget(deriveStageFlags(*s, sw, last, flags));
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
}

void Processor::updateRates(FrameUpdate& update)
{
    ProcessorSettings* s = update.s;
    const float x = update.x;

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

    // 9. Decimation (the status page's GPS texts read it from the web
    // server's thread).
    publishField(decimation, x >= kDecimation4Rate ? 4 : (x >= kDecimation2Rate ? 2 : 1));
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
    update.factor = factor;
    update.rateOversampled = rateOversampled;
    update.u = u;
}

void Processor::updateRateConversion(FrameUpdate& update)
{
    const float u = update.u;
    const float q = update.q;

    // 12. Rate conversion.
    const int32_t order = sw.blockOrder;
    const int32_t b = order >= 0 && order < 31 ? (1 << order) : 4096;
    update.order = order;
    update.b = b;
    if (update.changed || conversionRate != u || conversionTarget != q || conversionBlock != b ||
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
}

void Processor::takeLevelHistoryBudget(const Bs412Budget& b)
{
    LevelHistoryRunValues& run = levelHistoryRun;
    run.autoGainFactor = b.autoGainFactor;
    run.referenceLevel = b.referenceLevel;
    run.outputLimit = b.outputLimit;
    run.dynamicsLimit = b.dynamicsLimit;
    run.hfLimitRatio = b.hfRatio;
    run.lfLimitRatio = b.lfRatio;
    run.programmePowerLimit = b.programmePowerLimit;
    run.carrierPower = b.carrierPower;
    handLevelHistoryRun();
}

void Processor::handLevelHistoryRun()
{
    for (ProcessingChain* chain : chains) {
        if (chain && chain->levelHistory) chain->levelHistory->setRunValues(levelHistoryRun);
    }
}

void Processor::updateConvertedRates(FrameUpdate& update)
{
    ProcessorSettings* s = update.s;
    const float x = update.x;
    const float u = update.u;
    const float rateOversampled = update.rateOversampled;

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
    if (s) {
        levelHistoryRun.outputRate = bs412Rate;
        handLevelHistoryRun();
    }
    if (rmsHistory) rmsHistory->setRate(bs412Rate);

    // 15. Display ring rates.
    if (displayHistory) {
        displayHistory->setRates(rateV, x, rateOversampled, scaledRate);
        if (displayHistory->rfMask()) displayHistory->rfMask()->setRate(rateOversampled);
    }
}

void Processor::updateBlockGeometry(FrameUpdate& update)
{
    const int32_t b = update.b;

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
    update.t = t;
    update.o = o;

    // 17. Low-latency change.
    if (!updatedOnce || update.changed || lowLatency != storedLowLatency) {
        storedLowLatency = lowLatency;
        if (!flags.clipperPinned) sw.compositeClipperInPath = 0;
    }
    updatedOnce = 1;
}

void Processor::updateRdsAndAudioShare(FrameUpdate& update)
{
    ProcessorSettings* s = update.s;
    const float rateOversampled = update.rateOversampled;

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
        // Polar stereo sends its subcarrier's carrier instead of the pilot.
        if (flags.stereo && flags.polarStereo && (rateOversampled >= 120000.0f || codec))
            share += 0.01f * RdsGenerator::kPolarCarrierPercent;
        else if (flags.stereo && (rateOversampled >= 38000.0f || codec))
            share += sw.pilotOff ? 0.0f : 0.01f * s->fm.pilotLevel;
        if (flags.subcarrier[0] && (rateOversampled >= 150000.0f || codec))
            share += 0.01f * sw.subcarrierLevel[0];
        if (flags.subcarrier[1] && (rateOversampled >= 150000.0f || codec))
            share += 0.01f * sw.subcarrierLevel[1];
        mpxAudioShare = 1.0f - share;
    }
}

void Processor::updateLatencyAndPaths(FrameUpdate& update)
{
    ProcessorSettings* s = update.s;
    const float x = update.x;
    const float rateOversampled = update.rateOversampled;
    const int32_t t = update.t;

    // 20. Latency.
    computeLatency(&latencyTotal, &latencyBlock, &latencyCopies[0], &latencyCopies[1], decimation, 2 * t,
                   2 * inputHop);
    // The output's true-peak limit delays the programme output at the I/O rate.
    if (truePeakLimitRuns()) latencyTotal += 2 * TruePeakLimiter::latencyFor(x);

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
}

void Processor::recordBlockGeometry(FrameUpdate& update)
{
    // 22. Block-geometry records.
    internalGeometry.frameLength = update.b;
    internalGeometry.overlap = update.o;
    internalGeometry.overlapRatio = overlapFactor;
    internalGeometry.fftOrder = update.order;
    internalGeometry.sampleRate = rateV;
    internalGeometry.refresh(0);
    inputGeometry.frameLength = update.t;
    inputGeometry.overlap = inputOverlap;
    inputGeometry.overlapRatio = overlapFactor;
    inputGeometry.fftOrder = update.order;
    inputGeometry.sampleRate = update.u;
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

bool Processor::truePeakLimitRuns() const
{
    return settings && !bypass && readField(settings->truePeakLimit.enabled) != 0;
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
    fw.outputRate = sampleRate;
    fw.truePeakLimitOn = truePeakLimitRuns();
    if (settings) fw.truePeakCeilingDb = readSettings(settings->truePeakLimit, kTruePeakLimitRows).ceilingDb;
    // The DC blocker: the advanced clipper's forced DC removal, or the output
    // filter's post filter ("Post filter to avoid DC offset"), whose form
    // that reduces its artefacts takes the corner an octave lower.
    const bool clipperDc = sw.removeDc && sw.clipperOn;
    const bool postFilter = settings && flags.bandpassRun && readField(settings->bandpass.postFilter);
    fw.outputDcRemoval = !bypass && (clipperDc || postFilter);
    fw.outputDcCornerHz = !clipperDc && postFilter && readField(settings->bandpass.postFilterAvoidArtifacts)
                              ? 1.5f
                              : 3.0f;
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
    last.fftHighPass = fftHighPass;
    if (settings) return gatherStageInputs(*settings, sw, last);
    StageInputs in;
    in.sw = sw;
    in.last = last;
    return in;
}

}  // namespace velorin
