#include "chain/steps/InputStereoSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "chain/SampleRingModule.h"
#include "chain/StageMeters.h"
#include "chain/steps/NoiseFloorValues.h"
#include "chain/steps/StepRules.h"
#include "core/FftSpecs.h"
#include "dsp/FftProcessor.h"
#include "dsp/PhaseRotator.h"
#include "modules/phase/LowLatencyPhaseRotator.h"
#include "modules/restoration/Bandpass.h"
#include "modules/spectral/FftStereoProcessor.h"
#include "modules/stereo/ReverbProtection.h"
#include "modules/stereo/StereoDelay.h"
#include "modules/stereo/StereoReverb.h"
#include "platform/FftKit.h"

namespace velorin::steps {

namespace {

constexpr float kPi = 3.14159265f;

bool highPassDifference(const StageFrame& f)
{
    return cfg(f).bandpass.highPassDifference != 0;
}

bool lowPassDifference(const StageFrame& f)
{
    return cfg(f).bandpass.lowPassDifference != 0;
}

// Lane output mode and processing mode of the block.
void outputMode(StageFrame& f)
{
    int32_t mode = rd(sc(f).processingMode);
    uint8_t marker = 0;
    f.laneOutputMode = 1;
    if (f.bypass || mode == 6) {
        f.laneOutputMode = 2;
        mode = 6;
        marker = 1;
        f.modeSixOutput = true;
    } else if (mode == 4 || mode == 5) {
        if (rd(sc(f).laneLowPassOverride)) {
            marker = 1;
            f.laneOutputMode = 2;
        }
        f.mode5 = mode == 5;
    } else if (mode == 3) {
        // The clean copy of mode 3: END makes it unless endSelect1 picks another path.
        f.modeThreeClean = !rd(sc(f).endSelect1);
    }
    f.processingMode = mode;
    f.chain->bypassMarker = marker;
}

// The bass side buffer is needed when a band-splitting stage runs, unless
// the difference output of a bass module is heard.
bool bandSplit(const StageFrame& f)
{
    if (f.bypass) return false;
    const ChainControl& c = ctl(f);
    const ProcessingChain& chain = *f.chain;
    const bool split = rd(c.runOldMultiband) || snap(f).multiband1On || snap(f).multiband2On ||
                       rd(c.runAutoEq) || rd(c.runBassEq) || rd(c.runBassExciter) || rd(c.runBassBoost) ||
                       (f.lowpassHz < kNoLowPass && f.lowpassActive && rd(sc(f).transitionInverted)) ||
                       (rd(c.runAgc) && cfg(f).agc.bandCount > 1 && f.fftOrder > 10);
    const TrueBassSettings& tb = cfg(f).trueBass;
    if ((rd(c.trueBass1On) && tb.bands[0].difference) || (rd(c.trueBass2On) && tb.bands[1].difference) ||
        (rd(c.runBassBoostLegacy) && hasModule(f, chain.bassBoost) && cfg(f).bassBoost.legacyDifference) ||
        (rd(c.runBassClipper) && hasModule(f, chain.bassClipper) && cfg(f).bassClipper.difference))
        return false;
    return split;
}

}  // namespace

void mainEntry(StageFrame& f)
{
    const ChainControl& c = ctl(f);
    const BandLimits& s = bandpass(f);
    ProcessingChain& chain = *f.chain;

    if (f.auxReady) *f.auxReady = false;
    outputMode(f);

    // Low-pass frequency of the block.
    const bool lowPassOn = rd(c.runBandpass) != 0;
    f.lowpassHz = lowPassOn ? s.lowPassHz : kNoLowPass;
    bool taken = false;
    auto take = [&](float hz) {
        f.lowpassHz = f.laneOutputMode == 1 ? hz : std::max(f.lowpassHz, hz);
        taken = true;
    };
    if (rd(sc(f).secondLowPass) && s.secondLowPassOn) take(s.secondLowPassHz);
    if (rd(sc(f).thirdLowPass) && s.thirdLowPassOn) take(s.thirdLowPassHz);
    f.lowpassActive = lowPassOn || taken;

    if (FftProcessor* fp = slotObject(f.instance->fftProcessors[1]))
        fp->bandLimits()->lowPassHz = std::min(f.lowpassHz + 100.0f, f.sampleRate * 0.5f);
    chain.currentLowPassHz = f.lowpassHz;

    f.interleaveBuffer = claimScratch(f);
    f.bandSplitActive = bandSplit(f);
    f.bassClipperMode = hasModule(f, chain.bassClipper) ? cfg(f).bassClipper.location : -1;

    f.lpfDifference = f.lowpassHz < kNoLowPass && lowPassDifference(f);
    f.hpfDifferenceAtLowPass = lowPassOn && highPassDifference(f);
    f.lowPassDifferenceAny = f.lpfDifference || f.hpfDifferenceAtLowPass;

    f.preemphasised = snap(f).preemphasised != 0;
    f.runBassEq = rd(c.runBassEq) != 0;
    f.channelOrderToggle = 0;
}

// =====================================================================
// II, PR ETC
// =====================================================================

void inputStart(StageFrame& f)
{
    f.tapGain = 1.0f;
    f.inputHighPassHz = 0.0f;
    // The pre-amplifier ("Pre amplifier"): the first gain of the main chain,
    // after the repair stages, which work on the signal as it came in. The
    // AGC's gate and start-up gain and the Immersive Bass meters take the
    // same factor into account.
    const float gain = rd(ctl(f).preAmp);
    if (gain == 1.0f || f.block == nullptr) return;
    for (int32_t c = 0; c < f.channels; ++c) {
        float* x = f.block + c * kStride;
        for (int32_t i = 0; i < f.length; ++i) x[i] *= gain;
    }
}

namespace {

bool highPassDifferenceByte(const StageFrame& f, int32_t)
{
    return highPassDifference(f);
}

void inputBandpass(StageFrame& f, int32_t p)
{
    f.inputHighPassHz = bandpass(f).highPassHz;
    if (standIn(f, M::InputBandpass, p, StageBuffer::Block, f.block)) return;
    Bandpass* bp = slotObject(f.chain->bandpass[0]);
    bp->setCutoff(f.inputHighPassHz);
    uint8_t toggle = 0;  // 0 at every call
    BlockContext c = blockContext(f);
    c.traversal = &toggle;
    bp->process(c);
}

void lowLatencyRotator(StageFrame& f, int32_t p)
{
    if (standIn(f, M::LowLatencyRotator, p, StageBuffer::Block, f.block)) return;
    LowLatencyPhaseRotator* rotator = slotObject(f.chain->lowLatencyPhaseRotator);
    rotator->follow(slotObject(f.chain->phaseRotator));
    BlockContext c = blockContext(f);
    c.work = f.workC;
    rotator->process(c);
}

bool rotatorPresent(const StageFrame& f, int32_t)
{
    return f.chain->lowLatencyPhaseRotator != nullptr && f.chain->phaseRotator != nullptr;
}

}  // namespace

const StepRow kInputBandpass = {
    .module = M::InputBandpass,
    .hear = 59,
    .run = runFlag<&ChainControl::runInputBandpass>,
    .present = present<&ProcessingChain::bandpass, 0>,
    .difference = highPassDifferenceByte,
    .body = inputBandpass,
    .flags = kBypassGate,
};

const StepRow kLowLatencyRotator = {
    .module = M::LowLatencyRotator,
    .hear = 18,
    .run = runFlag<&ChainControl::runLowLatencyRotator>,
    .present = rotatorPresent,
    .body = lowLatencyRotator,
    .flags = kBypassGate,
};

void tap22Unbypassed(StageFrame& f)
{
    if (!f.bypass) writeDisplayTap(f, 22, f.block);
}

bool noRotatorTaps(const StageFrame& f)
{
    return !rd(ctl(f).runLowLatencyRotator) && !rd(ctl(f).runPhaseRotator) && !snap(f).earlyOutputTaps;
}

// Tiny noise against denormal arithmetic: r / 65,536 x 1e-9 for r = rand_r() & 0xFFFF,
// the same value on every channel.
void noiseFloor(StageFrame& f)
{
    // Seeded by the block's number (modulo 8, its progress row), so that
    // every lane layout adds the same noise to the same block.
    uint32_t seed = static_cast<uint32_t>(f.progressRow) * 2654435761u + 1u;
    constexpr int32_t kPiece = 256;
    alignas(16) float noise[kPiece];
    for (int32_t from = 0; from < f.length; from += kPiece) {
        const int32_t count = std::min(kPiece, f.length - from);
        noiseFloorValues(seed, noise, count);
        for (int32_t c = 0; c < f.channels; ++c) {
            float* x = f.block + c * kStride + from;
            for (int32_t i = 0; i < count; ++i) x[i] += noise[i];
        }
    }
    if (f.length > 0) f.channelOrderToggle = 0;
}

namespace {

// The rotator at the block's rate and order.
void phaseRotator(StageFrame& f, int32_t p)
{
    if (standIn(f, M::PhaseRotator, p, StageBuffer::Block, f.block)) return;
    PhaseRotator* r = slotObject(f.chain->phaseRotator);
    BlockContext c = blockContext(f);
    c.work = f.workC;
    r->process(c);
}

}  // namespace

const StepRow kPhaseRotator = {
    .module = M::PhaseRotator,
    .hear = 18,
    .run = runFlag<&ChainControl::runPhaseRotator>,
    .present = present<&ProcessingChain::phaseRotator>,
    .body = phaseRotator,
    .flags = kBypassGate,
};

const StepRow kLatePhaseRotator = {
    .module = M::PhaseRotator,
    .hear = 18,
    .run = runFlag<&ChainSnapshot::earlyOutputTaps>,
    .present = present<&ProcessingChain::phaseRotator>,
    .body = phaseRotator,
    .flags = kBypassGate,
};

namespace {

bool noLowPassDifference(const StageFrame& f, int32_t)
{
    return !lowPassDifference(f);
}

// Never below 16 kHz.
void preLowPass(StageFrame& f, int32_t p)
{
    if (standIn(f, M::PreLowPass, p, StageBuffer::Block, f.block)) return;
    FftProcessor* fp = slotObject(f.chain->fftProcessors[0]);
    configureFilter(f, fp);
    fp->bandLimits()->lowPassHz = f.lowpassHz < 15750.0f ? 16000.0f : f.lowpassHz + 250.0f;
    filterWith(f, fp, f.block, &f.channelOrderToggle);
}

}  // namespace

const StepRow kPreLowPass = {
    .module = M::PreLowPass,
    .hear = 59,
    .run = runFlag<&ChainControl::runPreLowPass>,
    .placed = noLowPassDifference,
    .present = present<&ProcessingChain::fftProcessors, 0>,
    .body = preLowPass,
    .flags = kBypassGate,
};

// =====================================================================
// ST, SD
// =====================================================================

namespace {

// The phase issues of the repair page: the first processor analyses alone,
// or, with limit phase on, runs its whole path with the narrow envelope.
void phaseRepair(StageFrame& f, int32_t p)
{
    if (f.channels < 2 || standIn(f, M::PhaseRepair, p, StageBuffer::Block, f.block)) return;
    FftStereoProcessor* sp = slotObject(f.chain->stereoProcessors[0]);
    sp->setAnalysisOnly(!cfg(f).stereo[0].phaseLimitEnabled);
    BlockContext c = blockContext(f);
    c.work = f.workC;
    sp->process(c);
}

// The stereo boost: the record follows the old multiband block (also for a
// one-channel block), then the core and, with the switch on, the protection.
void reverbProtection(StageFrame& f, int32_t p)
{
    ReverbProtection* rp = slotObject(f.chain->reverbProtection);
    if (!f.observer) rp->refreshFrom(cfg(f).oldMultiband);
    if (f.channels < 2 || standIn(f, M::ReverbProtection, p, StageBuffer::Block, f.block)) return;
    BlockContext c = blockContext(f);
    c.work = f.workC;
    rp->process(c);
}

// A stereo measurement on the meters' 0 .. 1 bar (0 for a value that is
// not a number).
float onUnitBar(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

void stereoImage(StageFrame& f, int32_t p)
{
    if (f.channels < 2 || standIn(f, M::StereoImage, p, StageBuffer::Block, f.block)) return;
    BlockContext c = blockContext(f);
    c.work = f.workC;
    FftStereoProcessor* image = slotObject(f.chain->stereoProcessors[1]);
    image->process(c);
    StageMeters& meters = f.chain->stageMeters;
    meters.publish(StageMeter::StereoImagePhase, onUnitBar(image->inputPhaseMeter()),
                   onUnitBar(image->outputPhaseMeter()));
    meters.publish(StageMeter::StereoImageWidth, onUnitBar(image->inputWidthMeter()),
                   onUnitBar(image->outputWidthMeter()));
}

}  // namespace

const StepRow kPhaseRepair = {
    .module = M::PhaseRepair,
    .hear = 6,
    .run = runFlag<&ChainControl::runPhaseRepair>,
    .present = present<&ProcessingChain::stereoProcessors, 0>,
    .difference = differenceOf<&ProcessorSettings::stereo, 0>,
    .body = phaseRepair,
    .flags = kBypassGate,
};

const StepRow kReverbProtection = {
    .module = M::ReverbProtection,
    .hear = 8,
    .run = runFlag<&ChainControl::runReverbProtection>,
    .present = present<&ProcessingChain::reverbProtection>,
    .body = reverbProtection,
    .flags = kBypassGate | kClearToggle,
};

const StepRow kStereoImage = {
    .module = M::StereoImage,
    .hear = 9,
    .run = runFlag<&ChainControl::runStereoImage>,
    .present = present<&ProcessingChain::stereoProcessors, 1>,
    .difference = differenceOf<&ProcessorSettings::stereo, 1>,
    .body = stereoImage,
    .flags = kBypassGate,
};

namespace {

bool lrEffectsOn(const StageFrame& f, int32_t)
{
    const StereoProcessorSettings& s = cfg(f).stereo[1];
    if (!s.lminREnabled) return false;
    return rd(ctl(f).runStereoImage) || std::fabs(s.lminRPhase) > 0.005f ||
           std::fabs(s.lminRBoost - 1.0f) > 0.005f;
}

bool lrEffectsDifference(const StageFrame& f, int32_t)
{
    return cfg(f).stereo[1].lminRDifference != 0;
}

// L-R effects: the side signal turned by the phase (half turns) and scaled by the width.
void lrEffects(StageFrame& f, int32_t)
{
    if (f.channels < 2) return;
    const StereoProcessorSettings& s = cfg(f).stereo[1];
    const float phase = s.lminRPhase;
    const float width = s.lminRBoost;
    float* left = f.block;
    float* right = channel(f.block, 1);
    float* side = f.instance->staticBuffer;
    if (!side) return;
    for (int32_t i = 0; i < f.length; ++i) side[i] = left[i] - right[i];
    const int32_t order = f.fftOrder;
    const int32_t n = 1 << order;
    if (std::fabs(phase) > 0.05f && order >= 1 && order <= 14 && f.workA && f.workA->fftBuffer) {
        for (int32_t i = f.length; i < n; ++i) side[i] = 0.0f;
        const FkFftSpec32* spec = fftSpec(order);
        fkFftFwdRToPerm32(side, side, spec, f.workA->fftBuffer);
        const float cr = std::cos(kPi * phase);
        const float ci = -std::sin(kPi * phase);
        const int32_t pairs = std::min(f.length / 2, n / 2);
        for (int32_t k = 0; k < pairs; ++k) {
            const float re = side[2 * k];
            const float im = side[2 * k + 1];
            side[2 * k] = re * cr - im * ci;
            side[2 * k + 1] = re * ci + im * cr;
        }
        fkFftInvPermToR32(side, side, spec, f.workA->fftBuffer);
    }
    const float half = width * 0.5f;
    for (int32_t i = 0; i < f.length; ++i) {
        const float m = (left[i] + right[i]) * 0.5f;
        left[i] = m + side[i] * half;
        right[i] = m - side[i] * half;
    }
}

}  // namespace

const StepRow kLrEffects = {
    .module = M::LrEffects,
    .hear = 9,
    .run = lrEffectsOn,
    .difference = lrEffectsDifference,
    .body = lrEffects,
    .flags = kBypassGate,
};

namespace {

void stereoDelay(StageFrame& f, int32_t p)
{
    if (f.channels < 2 || standIn(f, M::StereoDelay, p, StageBuffer::Block, f.block)) return;
    StereoDelay* delay = slotObject(f.chain->stereoDelay);
    delay->process(blockContext(f));
    f.chain->stageMeters.publish(StageMeter::StereoDelay, onUnitBar(delay->inputWidthMeter()),
                                 onUnitBar(delay->extraStereoMeter()));
}

}  // namespace

const StepRow kStereoDelay = {
    .module = M::StereoDelay,
    .hear = 11,
    .run = runFlag<&ChainControl::runStereoDelay>,
    .present = present<&ProcessingChain::stereoDelay>,
    .difference = differenceOf<&ProcessorSettings::stereoDelay>,
    .body = stereoDelay,
    .flags = kBypassGate,
};

namespace {

// The reverb of the side signal, added to the left and taken from the right channel.
void stereoReverb(StageFrame& f, int32_t p)
{
    if (f.channels < 2) return;
    float* s = claimScratch(f);
    if (!s) {
        dropTap(f);
        return;
    }
    float* left = f.block;
    float* right = channel(f.block, 1);
    for (int32_t i = 0; i < f.length; ++i) s[i] = left[i] - right[i];
    if (!standIn(f, M::StereoReverb, p, StageBuffer::Output, s, 1)) {
        BlockContext c = blockContext(f);
        c.block = s;
        c.channels = 1;  // the side signal
        slotObject(f.chain->stereoReverb)->process(c);
    }
    addStereoReverb(left, right, s, f.length, stereoReverbWet(cfg(f).stereoReverb));
    releaseScratch(f, s);
}

}  // namespace

const StepRow kStereoReverb = {
    .module = M::StereoReverb,
    .hear = 12,
    .run = runFlag<&ChainControl::runStereoReverb>,
    .present = present<&ProcessingChain::stereoReverb>,
    .difference = differenceOf<&ProcessorSettings::stereoReverb>,
    .body = stereoReverb,
    .flags = kBypassGate,
};

// =====================================================================
// DL
// =====================================================================

namespace {

// Fake stereo: one channel delayed through the sample ring.
void fakeStereo(StageFrame& f, int32_t p)
{
    if (f.channels < 2) return;
    if (standIn(f, M::FakeStereo, p, StageBuffer::Block, f.block)) return;
    SampleRingModule* m = slotObject(f.chain->sampleRing);
    if (!m || !f.blockInfo) return;
    const RingContext ring(f);
    m->process(ring.context);
}

}  // namespace

const StepRow kFakeStereo = {
    .module = M::FakeStereo,
    .hear = 13,
    .run = runFlag<&ChainControl::runFakeStereo>,
    .present = present<&ProcessingChain::sampleRing>,
    .body = fakeStereo,
    .flags = kBypassGate,
};

// The low-cut values of the dynamics modules.
void moduleLowCut(StageFrame& f)
{
    f.moduleLowCut = 0.0f;
    f.moduleLowCut2 = 0.0f;
    if (!(rd(sc(f).lowCutCorrection[0]) && rd(sc(f).lowCutCorrection[1]) && rd(sc(f).lowCutCorrection[2]) &&
          rd(sc(f).lowCutCorrection[3])) ||
        f.length <= 0)
        return;
    const float h = static_cast<float>(f.length - f.overlap) / static_cast<float>(f.length);
    const float g = h <= 0.5f ? 2.0f * h : 1.0f;
    const float fhp = bandpass(f).highPassHz;
    f.moduleLowCut = std::max(0.0f, fhp - g * g * rd(sc(f).lowCutA));
    f.moduleLowCut2 = std::max(0.0f, fhp - g * rd(sc(f).lowCutB));
}

// =====================================================================
// LP ETC, LP2 ETC
// =====================================================================

namespace {

bool lowPassEarlyOn(const StageFrame& f, int32_t)
{
    return f.lowpassActive && f.lowpassHz < kNoLowPass;
}

bool lowPassDifferenceAny(const StageFrame& f, int32_t)
{
    return f.lowPassDifferenceAny;
}

void lowPassEarly(StageFrame& f, int32_t p)
{
    if (standIn(f, M::LowPassEarly, p, StageBuffer::Block, f.block)) return;
    FftProcessor* fp = slotObject(f.chain->fftProcessors[1]);
    configureFilter(f, fp);
    const BandLimits& s = bandpass(f);
    BandLimits& bl = *fp->bandLimits();
    bl.highPassHz = s.highPassHz;
    bl.highPassExact = rd(sc(f).exactHighPass) != 0;
    const bool lowPassOn = rd(ctl(f).runBandpass) != 0;
    const bool highPassOn = rd(ctl(f).bandpassHighPassOn) != 0;
    if (!f.lowPassDifferenceAny || f.lpfDifference) {
        bl.lowPassHz = f.lowpassHz;
        bl.highPassOn = lowPassOn && (f.hpfDifferenceAtLowPass || !f.lowPassDifferenceAny) && highPassOn;
    } else {
        bl.lowPassHz = kNoLowPass;
        bl.highPassOn = lowPassOn && highPassOn;
    }
    filterWith(f, fp, f.block, &f.channelOrderToggle);
}

// The late passes' band limits: the edge 500 Hz above the block's low-pass
// frequency with the automatic ramp below it.
void lateBandLimits(StageFrame& f, FftProcessor* fp, bool highPassOn)
{
    configureFilter(f, fp);
    BandLimits& bl = *fp->bandLimits();
    bl.lowPassHz = f.lowpassHz + 500.0f;
    bl.highPassHz = bandpass(f).highPassHz;
    bl.highPassOn = highPassOn;
    bl.highPassExact = rd(sc(f).exactHighPass) != 0;
    bl.lowPassRampStartHz = -1.0f;
    bl.lowPassBrickWall = rd(sc(f).brickWall) != 0;
}

bool latePassEnabled(const StageFrame& f, int32_t)
{
    return rd(sc(f).latePassEnable[0]) && rd(sc(f).latePassEnable[1]);
}

// The second pass runs here when the wideband section runs and nothing defers it.
void lowPassLate(StageFrame& f, int32_t p)
{
    const ChainControl& c = ctl(f);
    if (!rd(c.runWidebandCompressor) || rd(sc(f).deferLatePass)) {
        f.latePassPending = true;
        return;
    }
    f.latePassPending = false;
    if (standIn(f, M::LowPassLate, p, StageBuffer::Block, f.block)) {
        if (f.sideBuffer) standIn(f, M::LowPassLate, p, StageBuffer::Side, f.sideBuffer);
        return;
    }
    FftProcessor* fp = slotObject(f.chain->lowPassFftLate);
    lateBandLimits(f, fp, true);
    filterWith(f, fp, f.block, &f.channelOrderToggle);
    if (f.sideBuffer) {
        uint8_t toggle = 0;
        filterWith(f, fp, f.sideBuffer, &toggle);
    }
}

bool deferredPassDue(const StageFrame& f, int32_t)
{
    return !f.lowPassDifferenceAny && f.latePassPending;
}

void deferredLowPass(StageFrame& f, int32_t p)
{
    if (standIn(f, M::DeferredLowPass, p, StageBuffer::Block, f.block)) return;
    FftProcessor* fp = slotObject(f.chain->lowPassFftDeferred);
    lateBandLimits(f, fp, rd(sc(f).lateLowPass) && rd(sc(f).lateHighPassEnable));
    filterWith(f, fp, f.block, &f.channelOrderToggle);
}

}  // namespace

const StepRow kLowPassEarly = {
    .module = M::LowPassEarly,
    .hear = 59,
    .run = lowPassEarlyOn,
    .present = present<&ProcessingChain::fftProcessors, 1>,
    .difference = lowPassDifferenceAny,
    .body = lowPassEarly,
    .flags = kBypassGate,
};

const StepRow kLowPassLate = {
    .module = M::LowPassLate,
    .hear = 59,
    .run = latePassEnabled,
    .present = present<&ProcessingChain::lowPassFftLate>,
    .body = lowPassLate,
    .flags = kBypassGate,
};

const StepRow kDeferredLowPass = {
    .module = M::DeferredLowPass,
    .hear = 59,
    .run = deferredPassDue,
    .present = present<&ProcessingChain::lowPassFftDeferred>,
    .body = deferredLowPass,
    .flags = kBypassGate,
};

}  // namespace velorin::steps
