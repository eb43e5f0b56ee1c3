#include "chain/MainChain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "chain/ChainInstance.h"
#include "chain/EmphasisStep.h"
#include "chain/GainBudget.h"
#include "chain/LongSampleRingModule.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "chain/SampleRingModule.h"
#include "chain/StageTable.h"
#include "dsp/DifferenceTap.h"
#include "dsp/FftProcessor.h"
#include "framework/base/FftSpecs.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

using M = StageModule;
constexpr int32_t kStride = 4224;
constexpr float kNoLowPass = ProcessingChain::kNoLowPassHz;
constexpr float kPi = 3.14159265f;

// ---- Reading the chain, the snapshot and the settings ----

template <class T>
T rd(const T& field)
{
    return readField(field);
}

const ChainControl& ctl(const StageFrame& f)
{
    return *f.controls;
}

const StageControls& sc(const StageFrame& f)
{
    return *f.stageControls;
}

const ChainSnapshot& snap(const StageFrame& f)
{
    return *f.snapshot;
}

ProcessorSettings& cfg(const StageFrame& f)
{
    return *f.settings;
}

// The bandpass block's band-limit record: low-pass and high-pass edges,
// with the second and third low-pass frequencies and their enable values.
const BandLimits& bandpass(const StageFrame& f)
{
    return cfg(f).bandpass.filter[0];
}

float secondLowPassHz(const BandLimits& b)
{
    return b.reserved2;
}

bool secondLowPassOn(const BandLimits& b)
{
    return b.reserved3 != 0;
}

float thirdLowPassHz(const BandLimits& b)
{
    return b.reserved4;
}

bool thirdLowPassOn(const BandLimits& b)
{
    return b.reserved5 != 0;
}

bool highPassDifference(const StageFrame& f)
{
    return cfg(f).bandpass.highPassDifference != 0;
}

bool lowPassDifference(const StageFrame& f)
{
    return cfg(f).bandpass.lowPassDifference != 0;
}

// A module the step would call: in its slot, or stood in for by the observer.
bool hasModule(const StageFrame& f, const void* slot)
{
    return slot != nullptr || f.observer != nullptr;
}

bool mainStagesOn(const StageFrame& f)
{
    return (snap(f).runMode & 1) != 0;
}

float* channel(float* samples, int32_t c)
{
    return samples + c * kStride;
}

// ---- Hear indices ----

int32_t pick(int32_t position, std::initializer_list<int32_t> values, int32_t otherwise)
{
    if (position < 0 || position >= static_cast<int32_t>(values.size()))
        return otherwise;
    return values.begin()[position];
}

int32_t immersiveHear(const StageFrame& f, int32_t)
{
    return immersiveBassHearIndex(rd(cfg(f).hear.immersiveBassSelector));
}

int32_t trueBassHear(const StageFrame& f, int32_t)
{
    return trueBassHearIndex(rd(cfg(f).hear.trueBassSelector));
}

int32_t subBassHear(const StageFrame& f, int32_t)
{
    return subBassBoostHearIndex(rd(cfg(f).hear.trueBassSelector));
}

int32_t bassEqHear(const StageFrame& f, int32_t)
{
    return bassEqHearIndex(rd(cfg(f).hear.bassEqSelector));
}

int32_t bassBoostHear(const StageFrame& f, int32_t)
{
    return bassBoostHearIndex(rd(cfg(f).hear.bassBoostSelector));
}

int32_t bassClipperHear(const StageFrame& f, int32_t)
{
    return bassClipperHearIndex(rd(cfg(f).hear.bassClipperSelector));
}

int32_t mainEqHear(const StageFrame&, int32_t p)
{
    return mainEqualizerHearIndex(p);
}

int32_t crossoverHear(const StageFrame&, int32_t p)
{
    return highsCrossoverHearIndex(p);
}

// ---- Placements ----

// The stage of the main equaliser: 1 (EQ) for a placement of 1 or less.
int32_t mainEqStage(const StageFrame& f)
{
    const int32_t p = rd(cfg(f).mainEqualizer.placement);
    return p <= 1 ? 1 : p;
}

template <int32_t P>
bool eqAt(const StageFrame& f)
{
    return mainEqStage(f) == P;
}

bool bassGroupAt(const StageFrame& f, int32_t p)
{
    return snap(f).trueBassValue == p;
}

// ---- Buffers ----

void addScaled(StageFrame& f, float* destination, const float* source, float g)
{
    for (int32_t c = 0; c < f.channels; ++c) {
        float* d = channel(destination, c);
        const float* s = source + c * kStride;
        for (int32_t i = 0; i < f.length; ++i)
            d[i] += g * s[i];
    }
}

// Filters the planar samples with one of the chain's FFT processors.
void filterWith(StageFrame& f, FftProcessor* fp, float* samples, uint8_t* toggle)
{
    if (!fp || !f.workC || f.fftOrder < 1 || f.fftOrder > 12)
        return;
    fp->filterSubBlocks(*f.workC, samples, f.channels, toggle);
}

void configureFilter(StageFrame& f, FftProcessor* fp)
{
    if (!fp)
        return;
    fp->sampleRate = f.sampleRate;
    fp->configure(f.fftOrder, 0, 8);
}

// =====================================================================
// Entry
// =====================================================================

void entry(StageFrame& f)
{
    const ChainControl& c = ctl(f);
    const BandLimits& s = bandpass(f);
    ProcessingChain& chain = *f.chain;

    if (f.auxReady)
        *f.auxReady = false;

    // Lane output mode.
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
        f.modeThreeClean = !rd(sc(f).mode3Flag);
    }
    f.processingMode = mode;
    chain.bypassMarker = marker;

    // Low-pass frequency of the block.
    const bool lowPassOn = rd(c.runBandpass) != 0;
    f.lowpassHz = lowPassOn ? s.lowPassHz : kNoLowPass;
    bool taken = false;
    auto take = [&](float hz) {
        f.lowpassHz = f.laneOutputMode == 1 ? hz : std::max(f.lowpassHz, hz);
        taken = true;
    };
    if (rd(sc(f).secondLowPass) && secondLowPassOn(s))
        take(secondLowPassHz(s));
    if (rd(sc(f).thirdLowPass) && thirdLowPassOn(s))
        take(thirdLowPassHz(s));
    f.lowpassActive = lowPassOn || taken;

    if (FftProcessor* fp = f.instance->fftProcessors[1])
        fp->bandLimits->lowPassHz = std::min(f.lowpassHz + 100.0f, f.sampleRate * 0.5f);
    chain.currentLowPassHz = f.lowpassHz;

    f.interleaveBuffer = claimScratch(f);

    // The bass side buffer is needed when a band-splitting stage runs ...
    bool split = false;
    if (!f.bypass) {
        split = rd(c.runOldMultiband) || snap(f).multiband1On || snap(f).multiband2On || rd(c.runAutoEq)
                || rd(c.runBassEq) || rd(c.runBassExciter) || rd(c.runBassBoost)
                || (f.lowpassHz < kNoLowPass && f.lowpassActive && rd(sc(f).transitionInverted))
                || (rd(c.runAgc) && cfg(f).agc.bandCount > 1 && f.fftOrder > 10);
        // ... unless the difference output of a bass module is heard.
        const TrueBassSettings& tb = cfg(f).trueBass;
        if ((rd(c.trueBass1On) && tb.stageDifference[0]) || (rd(c.trueBass2On) && tb.stageDifference[1])
            || (rd(c.runBassBoostLegacy) && hasModule(f, chain.bassBoost) && cfg(f).bassBoost.legacyDifference)
            || (rd(c.runBassClipper) && hasModule(f, chain.bassClipper) && cfg(f).bassClipper.difference))
            split = false;
    }
    f.bandSplitActive = split;
    f.bassClipperMode = hasModule(f, chain.bassClipper) ? cfg(f).bassClipper.location : -1;

    f.lpfDifference = f.lowpassHz < kNoLowPass && lowPassDifference(f);
    f.hpfDifferenceAtLowPass = lowPassOn && highPassDifference(f);
    f.lowPassDifferenceAny = f.lpfDifference || f.hpfDifferenceAtLowPass;

    f.preemphasised = snap(f).preemphasised != 0;
    f.runBassEq = rd(c.runBassEq) != 0;
    f.channelOrderToggle = 0;
}

bool mainStagesOff(const StageFrame& f)
{
    return !mainStagesOn(f);
}

// =====================================================================
// II, PR ETC, ST, SD, DL
// =====================================================================

void iiStart(StageFrame& f)
{
    f.tapGain = 1.0f;
    f.inputHighPassHz = 0.0f;
}

const StepRow kInputBandpass = {
    M::InputBandpass, 59, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runInputBandpass) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->bandpass[0] != nullptr; },
    [](const StageFrame& f, int32_t) { return highPassDifference(f) != 0; },
    nullptr,
    [](StageFrame& f, int32_t p) {
        f.inputHighPassHz = bandpass(f).highPassHz;
        standIn(f, M::InputBandpass, p, StageBuffer::Block, f.block);
    },
    kBypassGate};

const StepRow kLowLatencyRotator = {
    M::LowLatencyRotator, 18, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runLowLatencyRotator) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->lowLatencyPhaseRotator != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) { standIn(f, M::LowLatencyRotator, p, StageBuffer::Block, f.block); },
    kBypassGate};

bool lowLatencyRotatorOn(const StageFrame& f)
{
    return rd(ctl(f).runLowLatencyRotator) != 0;
}

bool phaseRotatorOn(const StageFrame& f)
{
    return rd(ctl(f).runPhaseRotator) != 0;
}

void tap22(StageFrame& f)
{
    writeDisplayTap(f, 22, f.block);
}

void tap23(StageFrame& f)
{
    writeDisplayTap(f, 23, f.block);
}

void tap22Unbypassed(StageFrame& f)
{
    if (!f.bypass)
        writeDisplayTap(f, 22, f.block);
}

// Neither rotator: both taps, unless the phase rotator's second flag moves them to LP2 ETC.
bool noRotatorTaps(const StageFrame& f)
{
    return !rd(ctl(f).runLowLatencyRotator) && !rd(ctl(f).runPhaseRotator) && !snap(f).earlyOutputTaps;
}

// Tiny noise against denormal arithmetic: r / 65,536 x 1e-9 for r = rand() & 0xFFFF,
// the same value on every channel. The generator is the lane thread's own.
void noiseFloor(StageFrame& f)
{
    thread_local unsigned int seed = 1;
    for (int32_t i = 0; i < f.length; ++i) {
        const float v = static_cast<float>(rand_r(&seed) & 0xFFFF) * 1.5258789e-14f;
        for (int32_t c = 0; c < f.channels; ++c)
            f.block[c * kStride + i] += v;
        f.channelOrderToggle = 0;
    }
}

const StepRow kPhaseRotator = {
    M::PhaseRotator, 18, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runPhaseRotator) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->phaseRotator != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) { standIn(f, M::PhaseRotator, p, StageBuffer::Block, f.block); },
    kBypassGate};

// Never below 16 kHz.
const StepRow kPreLowPass = {
    M::PreLowPass, 59, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runPreLowPass) != 0; },
    [](const StageFrame& f, int32_t) { return lowPassDifference(f) == 0; },
    [](const StageFrame& f, int32_t) { return f.chain->fftProcessors[0] != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) {
        if (standIn(f, M::PreLowPass, p, StageBuffer::Block, f.block))
            return;
        FftProcessor* fp = f.chain->fftProcessors[0];
        configureFilter(f, fp);
        fp->bandLimits->lowPassHz = f.lowpassHz < 15750.0f ? 16000.0f : f.lowpassHz + 250.0f;
        filterWith(f, fp, f.block, &f.channelOrderToggle);
    },
    kBypassGate};

void pair1(StageFrame& f)
{
    writeDisplayPair(f, 0, f.block);
}

void pair2(StageFrame& f)
{
    writeDisplayPair(f, 1, f.block);
}

void pair3(StageFrame& f)
{
    writeDisplayPair(f, 2, f.block);
}

const StepRow kPhaseRepair = {
    M::PhaseRepair, 6, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runPhaseRepair) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->stereoProcessors[0] != nullptr; },
    [](const StageFrame& f, int32_t) { return cfg(f).stereo[0].difference != 0; },
    nullptr,
    [](StageFrame& f, int32_t p) {
        if (f.channels >= 2)
            standIn(f, M::PhaseRepair, p, StageBuffer::Block, f.block);
    },
    kBypassGate};

const StepRow kReverbProtection = {
    M::ReverbProtection, 8, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runReverbProtection) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->reverbProtection != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) {
        if (f.channels >= 2)
            standIn(f, M::ReverbProtection, p, StageBuffer::Block, f.block);
    },
    kBypassGate | kClearToggle};

const StepRow kStereoImage = {
    M::StereoImage, 9, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runStereoImage) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->stereoProcessors[1] != nullptr; },
    [](const StageFrame& f, int32_t) { return cfg(f).stereo[1].difference != 0; },
    nullptr,
    [](StageFrame& f, int32_t p) {
        if (f.channels >= 2)
            standIn(f, M::StereoImage, p, StageBuffer::Block, f.block);
    },
    kBypassGate};

// L-R effects: the side signal turned by the phase (half turns) and scaled by the width.
void lrEffects(StageFrame& f, int32_t)
{
    if (f.channels < 2)
        return;
    const StereoProcessorSettings& s = cfg(f).stereo[1];
    const float phase = s.lminRPhase;
    const float width = s.lminRBoost;
    float* left = f.block;
    float* right = channel(f.block, 1);
    float* side = f.instance->staticBuffer;
    if (!side)
        return;
    for (int32_t i = 0; i < f.length; ++i)
        side[i] = left[i] - right[i];
    const int32_t order = f.fftOrder;
    const int32_t n = 1 << order;
    if (std::fabs(phase) > 0.05f && order >= 1 && order <= 14 && f.workA && f.workA->fftBuffer) {
        for (int32_t i = f.length; i < n; ++i)
            side[i] = 0.0f;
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

const StepRow kLrEffects = {
    M::LrEffects, 9, nullptr,
    [](const StageFrame& f, int32_t) {
        const StereoProcessorSettings& s = cfg(f).stereo[1];
        if (!s.lminREnabled)
            return false;
        return rd(ctl(f).runStereoImage) || std::fabs(s.lminRPhase) > 0.005f || std::fabs(s.lminRBoost - 1.0f) > 0.005f;
    },
    nullptr, nullptr,
    [](const StageFrame& f, int32_t) { return cfg(f).stereo[1].lminRSpare != 0; },
    nullptr, lrEffects, kBypassGate};

const StepRow kStereoDelay = {
    M::StereoDelay, 11, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runStereoDelay) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->stereoDelay != nullptr; },
    [](const StageFrame& f, int32_t) { return cfg(f).stereoDelay.difference != 0; },
    nullptr,
    [](StageFrame& f, int32_t p) {
        if (f.channels >= 2)
            standIn(f, M::StereoDelay, p, StageBuffer::Block, f.block);
    },
    kBypassGate};

// The reverb of the side signal, added to the left and taken from the right channel.
const StepRow kStereoReverb = {
    M::StereoReverb, 12, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runStereoReverb) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->stereoReverb != nullptr; },
    [](const StageFrame& f, int32_t) { return cfg(f).stereoReverb.difference != 0; },
    nullptr,
    [](StageFrame& f, int32_t p) {
        if (f.channels < 2)
            return;
        float* s = claimScratch(f);
        if (!s) {
            dropTap(f);
            return;
        }
        float* left = f.block;
        float* right = channel(f.block, 1);
        for (int32_t i = 0; i < f.length; ++i)
            s[i] = left[i] - right[i];
        standIn(f, M::StereoReverb, p, StageBuffer::Output, s, 1);
        const float w = cfg(f).stereoReverb.amount;
        for (int32_t i = 0; i < f.length; ++i) {
            left[i] += w * s[i];
            right[i] -= w * s[i];
        }
        releaseScratch(f, s);
    },
    kBypassGate};

// Fake stereo: one channel delayed through the sample ring.
void fakeStereo(StageFrame& f, int32_t p)
{
    if (f.channels < 2)
        return;
    if (standIn(f, M::FakeStereo, p, StageBuffer::Block, f.block))
        return;
    SampleRingModule* m = f.chain->sampleRing;
    const float* v = analysisWindow(f, 5);
    const float* w = analysisWindow(f, 6);
    const float* wb = analysisWindow(f, 4);
    if (!m || !v || !w || !wb)
        return;
    m->sampleRate = f.sampleRate;
    const float delay = m->settings ? m->settings->delaySeconds : 0.0f;
    int32_t d = static_cast<int32_t>(std::fabs(delay) * f.sampleRate);
    if (d > 12287)
        d = 12288;
    if (d == 0)
        return;
    float* x = delay > 0.0f ? channel(f.block, 1) : f.block;
    const int32_t l = f.length;
    const int32_t o = f.overlap;
    const int32_t a = l - o;
    float* k = m->block;
    float* ring = m->ring;
    constexpr int32_t kMask = SampleRingModule::kRingFloats - 1;
    if (a != m->lastAdvance) {
        m->lastAdvance = a;
        std::memset(k, 0, sizeof(float) * static_cast<size_t>(l));
    }
    const int32_t start = m->writePosition;
    int32_t pos = start;
    const int32_t head = std::max(o, a);
    for (int32_t i = 0; i < l; ++i) {
        if (f.overlapOverHalf) {
            float t = v[i] * x[i];
            if (i < head)
                t += k[a + i];
            k[i] = t;
            ring[pos] = t * w[i];
        } else if (i < o) {
            ring[pos] = v[i] * x[i] + k[a + i];
        } else {
            k[i] = v[i] * x[i];
            ring[pos] = x[i] * w[i];
        }
        x[i] = ring[(pos - d) & kMask] * wb[i];
        pos = (pos + 1) & kMask;
    }
    m->writePosition = (start + a) & kMask;
}

const StepRow kFakeStereo = {
    M::FakeStereo, 13, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runFakeStereo) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->sampleRing != nullptr; },
    nullptr, nullptr, fakeStereo, kBypassGate};

// The low-cut values of the dynamics modules.
void moduleLowCut(StageFrame& f)
{
    f.moduleLowCut = 0.0f;
    f.moduleLowCut2 = 0.0f;
    if (!(rd(sc(f).lowCutCorrection[0]) && rd(sc(f).lowCutCorrection[1]) && rd(sc(f).lowCutCorrection[2])
          && rd(sc(f).lowCutCorrection[3])) || f.length <= 0)
        return;
    const float h = static_cast<float>(f.length - f.overlap) / static_cast<float>(f.length);
    const float g = h <= 0.5f ? 2.0f * h : 1.0f;
    const float fhp = bandpass(f).highPassHz;
    f.moduleLowCut = std::max(0.0f, fhp - g * g * rd(sc(f).lowCutA));
    f.moduleLowCut2 = std::max(0.0f, fhp - g * rd(sc(f).lowCutB));
}

// =====================================================================
// ND, PE, AG
// =====================================================================

const StepRow kNaturalDynamics = {
    M::NaturalDynamics, 15, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runNaturalDynamics) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->naturalDynamics != nullptr; },
    [](const StageFrame& f, int32_t) { return cfg(f).naturalDynamics.difference != 0; },
    nullptr,
    [](StageFrame& f, int32_t p) { standIn(f, M::NaturalDynamics, p, StageBuffer::Block, f.block); },
    kBypassGate | kClearToggle};

void tap4(StageFrame& f)
{
    writeDisplayTap(f, 4, f.block);
}

void readImmersivePlacement(StageFrame& f)
{
    f.immersivePlacement = rd(cfg(f).immersiveBass.placement);
}

// Immersive Bass: one point of the chain by its placement. At placements 0
// to 2 the block alone (mode 3); at 3 to 5 the block (mode 2) and the bass
// side buffer (mode 1). The presence test is the one each placement makes:
// the legacy Bass Boost at 0 and 3 to 5, the second instance at 1 and 2.
const StepRow kImmersiveBass = {
    M::ImmersiveBass, -1, immersiveHear,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runImmersiveBass) != 0; },
    [](const StageFrame& f, int32_t p) { return f.immersivePlacement == p; },
    [](const StageFrame& f, int32_t p) {
        const ProcessingChain& c = *f.chain;
        return (p == 1 || p == 2) ? c.immersiveBass[1] != nullptr : c.legacyBassBoost[0] != nullptr;
    },
    [](const StageFrame& f, int32_t) { return cfg(f).immersiveBass.difference != 0; },
    nullptr,
    [](StageFrame& f, int32_t p) {
        standIn(f, M::ImmersiveBass, p, StageBuffer::Block, f.block);
        if (p >= 3 && f.sideBuffer)
            standIn(f, M::ImmersiveBass, p, StageBuffer::Side, f.sideBuffer);
    },
    kBypassGate};

const StepRow kPhaseDelay = {
    M::PhaseDelay, 19, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runPhaseDelay) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->phaseDelay != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) { standIn(f, M::PhaseDelay, p, StageBuffer::Block, f.block); },
    kBypassGate};

const StepRow kAutoEq = {
    M::AutoEq, 20, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runAutoEq) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->autoEq != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) { standIn(f, M::AutoEq, p, StageBuffer::Block, f.block); },
    kBypassGate | kClearToggle};

const StepRow kLowLevelBoost = {
    M::LowLevelBoost, 22, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runLowLevelBoost) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) {
        return f.chain->lowLevelBoost[0] != nullptr && f.chain->lowLevelBoost[1] != nullptr;
    },
    [](const StageFrame& f, int32_t) { return cfg(f).lowLevelBoostSub.difference != 0; },
    nullptr,
    [](StageFrame& f, int32_t p) { standIn(f, M::LowLevelBoost, p, StageBuffer::Block, f.block); },
    kBypassGate};

// The pre-AGC: its gate uses the hear index of the AGC (24), not 23.
const StepRow kPreAgc = {
    M::PreAgc, 24, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runPreAgc) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->multiband110 != nullptr; },
    [](const StageFrame& f, int32_t) {
        const AgcEngineSubSettings* band = cfg(f).agcMultiband.bandEngine[1];
        return band && band->difference;
    },
    nullptr,
    [](StageFrame& f, int32_t p) { standIn(f, M::PreAgc, p, StageBuffer::Block, f.block); },
    kBypassGate};

void interleaveForAgc(StageFrame& f)
{
    if (f.interleaveBuffer)
        interleaveBlock(f, f.block, f.interleaveBuffer);
}

// The main AGC, from the interleave buffer into a fresh buffer that ICN1 adopts.
const StepRow kMainAgc = {
    M::MainAgc, 25, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runAgc) != 0; },
    [](const StageFrame& f, int32_t) { return f.interleaveBuffer != nullptr; },
    [](const StageFrame& f, int32_t) { return f.chain->agc != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) {
        float* out = claimScratch(f);
        if (!out)
            return;
        std::memcpy(out, f.interleaveBuffer, sizeof(float) * 2 * static_cast<size_t>(f.length));
        standIn(f, M::MainAgc, p, StageBuffer::Interleaved, out);
        f.agcOutput = out;
        f.agcRan = true;
    },
    kBypassGate | kClearToggle};

// =====================================================================
// ICN1, AG2
// =====================================================================

float curveMaxGain(const ParametricEq& eq)
{
    const int32_t n = std::clamp(eq.pointCount, 0, static_cast<int32_t>(sizeof eq.curve / sizeof eq.curve[0]));
    float top = 0.0f;
    for (int32_t i = 0; i < n; ++i)
        top = std::max(top, eq.curve[i]);
    return std::pow(10.0f, 0.05f * top);
}

float subFactors(const AgcEngineSubSettings* s, bool third)
{
    if (!s)
        return 1.0f;
    return s->levelScale * s->bandOutputLevel * (third ? s->outputTrim : 1.0f);
}

GainBudgetInputs gatherGainBudget(const StageFrame& f)
{
    const ChainControl& c = ctl(f);
    const ProcessorSettings& s = cfg(f);
    const ProcessingChain& chain = *f.chain;
    GainBudgetInputs in;
    in.bassGroupPlacement = snap(f).trueBassValue;

    // Values held by modules (the AGC's gain pairs, the multiband engines'
    // output factors, the level history's gain) count once their modules run.
    in.bassBoostOn = rd(c.runBassBoost) && chain.bassBoost;
    in.bassBoostAmount = s.bassBoost.amount;
    in.bassBoostPlacement = s.bassBoost.location;
    in.oldMultibandEqOn = rd(c.runOldMultiband) && s.oldMultiband.equalizerEnabled;
    float eqMax = 0.0f;
    for (int32_t b = 1; b <= 10; ++b)
        eqMax = std::max(eqMax, s.oldMultiband.equalizerPosition[b]);
    in.oldMultibandEqMax = eqMax;
    in.equalizerOn = rd(c.runEqualizer) != 0;
    in.equalizerMaxGain = curveMaxGain(s.mainEqualizer.eq);
    in.equalizerPlacement = s.mainEqualizer.placement;
    in.bassEqOn = rd(c.runBassEq) != 0;
    in.bassEqBandCount = s.bassEq.bandCount;
    in.bassEqPlacement = s.bassEq.placement;
    float bandMax = 0.0f;
    for (int32_t b = 0; b < std::min(s.bassEq.bandCount, kMultibandMaxBands); ++b) {
        const AgcEngineSubSettings* band = s.bassEq.bandEngine[b];
        float v = band ? band->bandOutputLevel : 1.0f;
        if (s.bassEq.bandOffsetOn[b])
            v *= std::pow(10.0f, 0.05f * s.bassEq.bandOffsetDb[b]);
        bandMax = std::max(bandMax, v);
    }
    in.bassEqMaxBand = bandMax;
    in.bassGroupEqOn = rd(c.subBassBoostOn) != 0;
    in.bassGroupEqMaxGain = curveMaxGain(s.subBassBoostEq.eq);
    in.cleanupAgcOn = rd(c.runWidebandEngine2) != 0;
    in.cleanupAgcFactor = subFactors(&s.widebandAgcSub, true);

    in.bandEngineOn = rd(c.runAgcBandEngine) != 0;
    in.bandEngineFactor = subFactors(&s.postAgcSub, false);
    in.postAgcOn = rd(c.runPostAgcCompressor) != 0;
    in.postAgcFactor = subFactors(s.postAgcCompressor.subSettings, false);
    in.stftLimiterOn = rd(c.runWidebandCompressor) && rd(c.widebandAgcStyle) && !rd(sc(f).stftLimiterBypass);
    in.widebandCompressorFactor = s.widebandCompressor.maximumVolume;
    in.bassExciterOn = mainStagesOn(f) && rd(c.runBassExciter);
    in.bassExciterDrive = s.bassExciter.drive;
    in.bassExciterAmount = s.bassExciter.amount;
    in.trueBassScale = s.trueBass.scaleFlag != 0;
    return in;
}

void icn1(StageFrame& f)
{
    f.trueBassScale = cfg(f).trueBass.scaleFlag != 0;
    f.bassMixGain = 1.0f;
    if (f.bandSplitActive) {
        const GainBudget budget = computeGainBudget(gatherGainBudget(f));
        f.gainBudget = budget.gainBudget;
        f.bassMixGain = budget.bassMixGain;
        f.sideBuffer = claimScratch(f);
        if (f.sideBuffer && f.interleaveBuffer) {
            const float g = budget.sideScale;
            float* left = f.sideBuffer;
            float* right = channel(f.sideBuffer, 1);
            for (int32_t i = 0; i < f.length; ++i) {
                left[i] = f.interleaveBuffer[2 * i] * g;
                right[i] = f.interleaveBuffer[2 * i + 1] * g;
            }
        } else {
            releaseScratch(f, f.sideBuffer);
        }
    }
    f.channelOrderToggle = 0;
    if (f.agcRan && f.agcOutput) {
        releaseScratch(f, f.interleaveBuffer);
        f.interleaveBuffer = f.agcOutput;
        f.agcOutput = nullptr;
    }
}

const StepRow kBassAgc = {
    M::BassAgc, 25, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runBassAgc) != 0; },
    [](const StageFrame& f, int32_t) { return f.interleaveBuffer != nullptr; },
    [](const StageFrame& f, int32_t) { return f.chain->bassAgc != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) { standIn(f, M::BassAgc, p, StageBuffer::Interleaved, f.interleaveBuffer); },
    kBypassGate | kClearToggle};

void writeBackInterleaved(StageFrame& f)
{
    if (f.interleaveBuffer)
        deinterleaveBlock(f, f.interleaveBuffer, f.block);
}

// =====================================================================
// AG-C, AG-C2, EQ and the placed modules
// =====================================================================

const StepRow kAgcBandEngine = {
    M::AgcBandEngine, 26, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runAgcBandEngine) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->bandEngine1 != nullptr; },
    [](const StageFrame& f, int32_t) { return cfg(f).postAgcSub.difference != 0; },
    [](const StageFrame& f, int32_t) { return subFactors(&cfg(f).postAgcSub, false); },
    [](StageFrame& f, int32_t p) { standIn(f, M::AgcBandEngine, p, StageBuffer::Block, f.block); },
    kBypassGate};

const StepRow kPostAgcCompressor = {
    M::PostAgcCompressor, 26, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runPostAgcCompressor) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->postAgcCompressor != nullptr; },
    [](const StageFrame& f, int32_t) {
        const AgcEngineSubSettings* s = cfg(f).postAgcCompressor.subSettings;
        return s && s->difference;
    },
    [](const StageFrame& f, int32_t) { return subFactors(cfg(f).postAgcCompressor.subSettings, false); },
    [](StageFrame& f, int32_t p) { standIn(f, M::PostAgcCompressor, p, StageBuffer::Block, f.block); },
    kBypassGate};

void tap0(StageFrame& f)
{
    writeDisplayTap(f, 0, f.block);
}

void tap2(StageFrame& f)
{
    writeDisplayTap(f, 2, f.block);
}

// The main equaliser at placement p (the instance of that stage).
const StepRow kMainEqualizer = {
    M::MainEqualizer, -1, mainEqHear,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runEqualizer) != 0; },
    [](const StageFrame& f, int32_t p) { return mainEqStage(f) == p; },
    [](const StageFrame& f, int32_t p) { return p >= 1 && p <= 4 && f.chain->mainEq[p - 1] != nullptr; },
    [](const StageFrame& f, int32_t) { return cfg(f).mainEqualizer.difference != 0; },
    nullptr,
    [](StageFrame& f, int32_t p) { standIn(f, M::MainEqualizer, p, StageBuffer::Block, f.block); },
    kBypassGate};

// A closed hear gate keeps the Bass EQ from running anywhere in this block.
void bassEqHearCheck(StageFrame& f)
{
    if (!hearOpen(f, bassEqHear(f, 0)))
        f.runBassEq = false;
}

const StepRow kBassEq = {
    M::BassEq, -1, bassEqHear,
    [](const StageFrame& f, int32_t) { return f.runBassEq; },
    [](const StageFrame& f, int32_t p) { return rd(cfg(f).bassEq.placement) == p; },
    [](const StageFrame& f, int32_t) { return f.chain->bassEq != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) {
        standIn(f, M::BassEq, p, StageBuffer::Block, f.block);
        if (p == 0)
            f.channelOrderToggle = 0;
    },
    kBypassGate};

// ---- Bass group ----

bool bassGroupEntry(const StageFrame& f, int32_t p)
{
    return bassGroupAt(f, p) && f.fftOrder > 8 && f.chain->instance(f.lane) != nullptr;
}

void generatedBass(StageFrame& f, int32_t p)
{
    const ChainControl& c = ctl(f);
    const bool on[2] = {rd(c.trueBass1On) != 0, rd(c.trueBass2On) != 0};
    float* t[2] = {nullptr, nullptr};
    for (int32_t s = 0; s < 2; ++s) {
        if (!on[s])
            continue;
        t[s] = claimScratch(f);
        if (!t[s])
            continue;
        for (int32_t ch = 0; ch < f.channels; ++ch)
            std::memset(channel(t[s], ch), 0, sizeof(float) * static_cast<size_t>(f.length));
        standIn(f, M::TrueBass, p, StageBuffer::Output, t[s], -1, f.block);
    }
    float* sum = t[0] ? t[0] : t[1];
    if (!sum)
        dropTap(f);
    if (sum) {
        if (t[0] && t[1])
            addScaled(f, t[0], t[1], 1.0f);
        const float hp = f.inputHighPassHz;
        if (hp > 0.0f && f.fftOrder > 10 && !f.observer) {
            FftProcessor* fp = f.chain->fftProcessors[2 + p];
            if (fp) {
                configureFilter(f, fp);
                BandLimits& bl = *fp->bandLimits;
                bl.highPassOn = true;
                bl.lowPassHz = kNoLowPass;
                bl.highPassHz = hp * cfg(f).trueBass.highPassFactor;
                bl.highPassExact = rd(sc(f).exactHighPass) != 0;
                uint8_t toggle = 0;
                filterWith(f, fp, sum, &toggle);
            }
        }
        const float g = f.bassMixGain;
        addScaled(f, f.block, sum, f.trueBassScale ? g : 1.0f);
        if (f.sideBuffer)
            addScaled(f, f.sideBuffer, sum, g);
    }
    releaseScratch(f, t[1]);
    releaseScratch(f, t[0]);
    f.chain->trueBassHighPassHz = f.inputHighPassHz;
}

const StepRow kTrueBass = {
    M::TrueBass, -1, trueBassHear,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).trueBass1On) || rd(ctl(f).trueBass2On); },
    bassGroupEntry,
    [](const StageFrame& f, int32_t p) { return f.chain->trueBass[p] != nullptr; },
    [](const StageFrame& f, int32_t) {
        const TrueBassSettings& tb = cfg(f).trueBass;
        return (rd(ctl(f).trueBass1On) && tb.stageDifference[0]) || (rd(ctl(f).trueBass2On) && tb.stageDifference[1]);
    },
    [](const StageFrame&, int32_t) { return 1.0f; },
    generatedBass, kBypassGate};

// Sub Bass Boost: the equaliser's change D, boosted at least by the fixed
// share a x D and otherwise following the AGC of D scaled by G.
void subBassBoost(StageFrame& f, int32_t p)
{
    const EqualizerSettings& eq = cfg(f).subBassBoostEq;
    const float a = std::min(eq.scale[0], 0.99f);
    const float b = eq.scale[1];
    const float cf = eq.scale[2];
    const float d = cfg(f).trueBass.level;
    const float m = f.instance->analFmDeResult;
    float* x = claimScratch(f);
    float* y = claimScratch(f);
    if (!x || !y) {
        releaseScratch(f, y);
        releaseScratch(f, x);
        dropTap(f);
        return;
    }
    copyChannels(f, x, f.block);
    standIn(f, M::SubBassBoost, p, StageBuffer::Block, f.block);
    const int32_t mid = f.length / 2;
    float middle[2] = {0.0f, 0.0f};
    for (int32_t ch = 0; ch < f.channels; ++ch) {
        float* blk = channel(f.block, ch);
        const float* xc = x + ch * kStride;
        float* yc = channel(y, ch);
        for (int32_t i = 0; i < f.length; ++i) {
            blk[i] = blk[i] - xc[i];
            yc[i] = a * blk[i];
        }
        if (ch < 2)
            middle[ch] = blk[mid];
    }
    standIn(f, M::SubBassAgc, p, StageBuffer::Block, f.block);
    f.chain->subBassPlacementRan = p;
    const float g = (1.0f - d * m) * ((b - 1.0f) * cf + a);
    for (int32_t ch = 0; ch < f.channels; ++ch) {
        float* blk = channel(f.block, ch);
        const float* xc = x + ch * kStride;
        const float* yc = y + ch * kStride;
        if (ch < 2) {
            const float v = blk[mid];
            const float t = yc[mid];
            const float r = v < 0.0f ? std::min(g * v, t) : std::max(g * v, t);
            const float dm = middle[ch];
            const float value = dm == 0.0f ? 1.0f : (dm - t + r) / dm;
            if (f.chain->subBassMeterFlags[ch]) {
                f.chain->subBassMeterFlags[ch] = 0;
                f.chain->subBassMeter[ch] = 1.0f;
            }
            f.chain->subBassMeter[ch] = std::max(f.chain->subBassMeter[ch], value);
        }
        for (int32_t i = 0; i < f.length; ++i) {
            const float v = blk[i];
            const float t = yc[i];
            const float r = v < 0.0f ? std::min(t, g * v) : std::max(g * v, t);
            blk[i] = xc[i] - t + r;
        }
    }
    releaseScratch(f, y);
    releaseScratch(f, x);
}

const StepRow kSubBassBoost = {
    M::SubBassBoost, -1, subBassHear,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).subBassBoostOn) != 0; },
    [](const StageFrame& f, int32_t p) { return bassGroupEntry(f, p) && hearOpen(f, trueBassHear(f, p)); },
    [](const StageFrame& f, int32_t p) { return f.chain->subBassEq[p] && f.chain->subBassAgc[p]; },
    [](const StageFrame& f, int32_t) { return cfg(f).subBassBoostAgcSub.difference != 0; },
    [](const StageFrame&, int32_t) { return 1.0f; },
    subBassBoost, kBypassGate};

template <int32_t P>
void bassGroupEnd(StageFrame& f)
{
    if (!bassGroupEntry(f, P) || !hearOpen(f, trueBassHear(f, P)) || f.bypass)
        return;
    if (!rd(ctl(f).trueBass1On) && !rd(ctl(f).trueBass2On))
        f.chain->trueBassHighPassHz = 0.0f;
    f.chain->currentTrueBass = f.chain->trueBass[P];
}

// ---- Highs group, crossover, stereo clips ----

const StepRow kHighsGroup = {
    M::HighsGroup, 35, nullptr, nullptr,
    [](const StageFrame& f, int32_t p) { return snap(f).spectralWorkerValue == p; },
    [](const StageFrame& f, int32_t p) { return f.chain->spectralWorkers[p] != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) {
        standIn(f, M::HighsGroup, p, StageBuffer::Block, f.block);
        if (f.sideBuffer)
            standIn(f, M::HighsGroup, p, StageBuffer::Side, f.sideBuffer);
    },
    kBypassGate};

// Block and, while it exists, the bass side buffer.
template <StageModule Id>
void blockAndSide(StageFrame& f, int32_t p)
{
    standIn(f, Id, p, StageBuffer::Block, f.block);
    if (f.sideBuffer)
        standIn(f, Id, p, StageBuffer::Side, f.sideBuffer);
}

const StepRow kHighsCrossover = {
    M::HighsCrossover, -1, crossoverHear,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runHighsCrossover) != 0; },
    [](const StageFrame& f, int32_t p) { return snap(f).crossoverValue == p; },
    [](const StageFrame& f, int32_t) { return f.chain->highsCrossover != nullptr; },
    [](const StageFrame& f, int32_t) { return cfg(f).highsCrossover.difference != 0; },
    nullptr, blockAndSide<M::HighsCrossover>, kBypassGate};

const StepRow kStereoClip1 = {
    M::StereoClip1, 38, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runStereoClip1) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->stereoClip[0] != nullptr; },
    [](const StageFrame& f, int32_t) { return cfg(f).stereoClip[0].difference != 0; },
    nullptr, blockAndSide<M::StereoClip1>, kBypassGate};

const StepRow kStereoClip2 = {
    M::StereoClip2, 39, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runStereoClip2) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->stereoClip[1] != nullptr; },
    [](const StageFrame& f, int32_t) { return cfg(f).stereoClip[1].difference != 0; },
    nullptr, blockAndSide<M::StereoClip2>, kBypassGate};

// ---- Multibands ----

template <int32_t Which>
void multibandBody(StageFrame& f, int32_t p)
{
    const MultibandSettings& s = Which == 1 ? cfg(f).multiband1 : cfg(f).multiband2;
    if (Which == 2)
        f.multiband2Ran = true;
    if (standIn(f, Which == 1 ? M::Multiband1 : M::Multiband2, p, StageBuffer::Block, f.block))
        return;
    // The container itself plugs in here; its emphasis passes wrap it.
    const float tau = s.emphasisTau;
    const bool shared = snap(f).multibandSharedEmphasis != 0;
    ProcessingChain& c = *f.chain;
    if (tau > 0.0f && !(Which == 2 && shared))
        applyEmphasisPass(f, emphasisOf(Which == 1 ? c.mb1EmphasisIn : c.mb2EmphasisIn), tau, s.emphasisUpper, f.block);
    if (tau > 0.0f && !(Which == 1 && shared))
        applyEmphasisPass(f, emphasisOf(Which == 1 ? c.mb1EmphasisOut : c.mb2EmphasisOut), tau, s.emphasisUpper,
                          f.block);
}

const StepRow kOldMultiband = {
    M::OldMultiband, 42, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runOldMultiband) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->oldMultiband != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) { standIn(f, M::OldMultiband, p, StageBuffer::Block, f.block); },
    kBypassGate | kClearToggle};

const StepRow kMultiband1 = {
    M::Multiband1, 41, nullptr,
    [](const StageFrame& f, int32_t) { return snap(f).multiband1On != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->multiband1 != nullptr; },
    nullptr, nullptr, multibandBody<1>, kBypassGate};

// Placement 0: parallel to Multiband 1 in MB3 (its hear gate, 41);
// placement 1: after it, in EQ 3 (hear 52).
const StepRow kMultiband2 = {
    M::Multiband2, -1,
    [](const StageFrame&, int32_t p) { return p == 0 ? 41 : 52; },
    [](const StageFrame& f, int32_t) { return snap(f).multiband2On != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->multiband2 != nullptr; },
    nullptr, nullptr, multibandBody<2>, kBypassGate};

bool parallelMode(const StageFrame& f)
{
    return snap(f).multibandParallel != 0;
}

bool parallelWithCopy(const StageFrame& f)
{
    return parallelMode(f) && f.dryCopy != nullptr;
}

bool serialMode(const StageFrame& f)
{
    return !parallelMode(f);
}

void mb3Start(StageFrame& f)
{
    f.multiband2Ran = false;
    if (parallelMode(f)) {
        // Without the dry copy the parallel path is skipped for this block.
        f.dryCopy = claimScratch(f);
        if (f.dryCopy)
            copyChannels(f, f.dryCopy, f.block);
    }
}

void tap10(StageFrame& f)
{
    writeDisplayTap(f, 10, f.block);
}

void tap12(StageFrame& f)
{
    writeDisplayTap(f, 12, f.block);
}

void tap14(StageFrame& f)
{
    writeDisplayTap(f, 14, f.block);
}

void tap16(StageFrame& f)
{
    writeDisplayTap(f, 16, f.block);
}

// The block takes the unprocessed input back; the dry copy keeps Multiband 1's output.
void mb3Swap(StageFrame& f)
{
    const bool descending = f.channelOrderToggle != 0;
    f.channelOrderToggle = descending ? 0 : 1;
    for (int32_t k = 0; k < f.channels; ++k) {
        const int32_t c = descending ? f.channels - 1 - k : k;
        float* a = channel(f.block, c);
        float* b = channel(f.dryCopy, c);
        for (int32_t i = 0; i < f.length; ++i)
            std::swap(a[i], b[i]);
    }
}

void mb3Mix(StageFrame& f)
{
    if (f.multiband2Ran) {
        const float m = cfg(f).multiband2.parallelMix;
        for (int32_t c = 0; c < f.channels; ++c) {
            float* a = channel(f.block, c);
            const float* b = f.dryCopy + c * kStride;
            for (int32_t i = 0; i < f.length; ++i)
                a[i] = a[i] * m + b[i] * (1.0f - m);
        }
    }
    releaseScratch(f, f.dryCopy);
}

// ---- Bass Boost, legacy Bass Boost, lane spectral worker ----

const StepRow kBassBoost = {
    M::BassBoost, -1, bassBoostHear,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runBassBoost) != 0; },
    [](const StageFrame& f, int32_t p) { return cfg(f).bassBoost.location == p && f.interleaveBuffer; },
    [](const StageFrame& f, int32_t) { return f.chain->bassBoost != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) {
        interleaveBlock(f, f.block, f.interleaveBuffer);
        standIn(f, M::BassBoost, p, StageBuffer::Interleaved, f.interleaveBuffer);
        deinterleaveBlock(f, f.interleaveBuffer, f.block);
    },
    kBypassGate};

const StepRow kLegacyBassBoost = {
    M::LegacyBassBoost, -1, bassBoostHear,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runBassBoostLegacy) != 0; },
    [](const StageFrame& f, int32_t p) { return cfg(f).bassBoost.location == p; },
    [](const StageFrame& f, int32_t) { return f.chain->legacyBassBoost[0] != nullptr; },
    [](const StageFrame& f, int32_t) { return cfg(f).bassBoost.legacyDifference != 0; },
    nullptr, blockAndSide<M::LegacyBassBoost>, kBypassGate};

// The lane's spectral worker (bass exciter); with its channel swap byte or a
// side buffer it runs beside a dry copy of the block.
void laneSpectralWorker(StageFrame& f, int32_t p)
{
    const SpectralWorkerSettings& s = cfg(f).bassExciterWorker;
    const bool swap = s.swap_channels != 0;
    float* dry = nullptr;
    if (swap || f.sideBuffer) {
        dry = claimScratch(f);
        if (!dry)
            return;
        copyChannels(f, dry, f.block);
    }
    standIn(f, M::LaneSpectralWorker, p, StageBuffer::Block, f.block);
    if (dry) {
        if (swap && f.channels > 1) {
            float* l = f.block;
            float* r = channel(f.block, 1);
            const float* dl = dry;
            const float* dr = dry + kStride;
            if (s.diff && f.tap && f.tap->enabled) {
                for (int32_t i = 0; i < f.length; ++i)
                    std::swap(l[i], r[i]);
            } else {
                for (int32_t i = 0; i < f.length; ++i) {
                    const float out0 = l[i];
                    const float out1 = r[i];
                    l[i] = dl[i] + (out1 - dr[i]);
                    r[i] = dr[i] + (out0 - dl[i]);
                }
            }
        }
        if (f.sideBuffer) {
            for (int32_t c = 0; c < f.channels; ++c) {
                float* sd = channel(f.sideBuffer, c);
                const float* bl = f.block + c * kStride;
                const float* dc = dry + c * kStride;
                for (int32_t i = 0; i < f.length; ++i)
                    sd[i] += bl[i] - dc[i];
            }
        }
        releaseScratch(f, dry);
    }
}

const StepRow kLaneSpectralWorker = {
    M::LaneSpectralWorker, 58, nullptr,
    [](const StageFrame& f, int32_t) { return cfg(f).bassExciterWorker.on != 0; },
    [](const StageFrame& f, int32_t) { return f.fftOrder >= 10; },
    [](const StageFrame& f, int32_t) { return f.instance->worker120 != nullptr; },
    nullptr, nullptr, laneSpectralWorker, kBypassGate};

// =====================================================================
// LP ETC, SB1, SB2, ICN2
// =====================================================================

const StepRow kLowPassEarly = {
    M::LowPassEarly, 59, nullptr,
    [](const StageFrame& f, int32_t) { return f.lowpassActive && f.lowpassHz < kNoLowPass; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->fftProcessors[1] != nullptr; },
    [](const StageFrame& f, int32_t) { return f.lowPassDifferenceAny; },
    nullptr,
    [](StageFrame& f, int32_t p) {
        if (standIn(f, M::LowPassEarly, p, StageBuffer::Block, f.block))
            return;
        FftProcessor* fp = f.chain->fftProcessors[1];
        configureFilter(f, fp);
        const BandLimits& s = bandpass(f);
        BandLimits& bl = *fp->bandLimits;
        bl.highPassHz = s.highPassHz;
        bl.highPassExact = rd(sc(f).exactHighPass) != 0;
        const bool lowPassOn = rd(ctl(f).runBandpass) != 0;
        if (!f.lowPassDifferenceAny || f.lpfDifference) {
            bl.lowPassHz = f.lowpassHz;
            bl.highPassOn = lowPassOn && (f.hpfDifferenceAtLowPass || !f.lowPassDifferenceAny) && s.highPassOn;
        } else {
            bl.lowPassHz = kNoLowPass;
            bl.highPassOn = lowPassOn && s.highPassOn;
        }
        filterWith(f, fp, f.block, &f.channelOrderToggle);
    },
    kBypassGate};

// The second pass runs here when the wideband section runs and nothing defers it.
const StepRow kLowPassLate = {
    M::LowPassLate, 59, nullptr,
    [](const StageFrame& f, int32_t) { return rd(sc(f).latePassEnable[0]) && rd(sc(f).latePassEnable[1]); },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->lowPassFftLate != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) {
        const ChainControl& c = ctl(f);
        if (!rd(c.runWidebandCompressor) || rd(sc(f).deferLatePass)) {
            f.latePassPending = true;
            return;
        }
        f.latePassPending = false;
        if (standIn(f, M::LowPassLate, p, StageBuffer::Block, f.block)) {
            if (f.sideBuffer)
                standIn(f, M::LowPassLate, p, StageBuffer::Side, f.sideBuffer);
            return;
        }
        FftProcessor* fp = f.chain->lowPassFftLate;
        configureFilter(f, fp);
        BandLimits& bl = *fp->bandLimits;
        bl.lowPassHz = f.lowpassHz + 500.0f;
        bl.highPassHz = bandpass(f).highPassHz;
        bl.highPassOn = true;
        bl.highPassExact = rd(sc(f).exactHighPass) != 0;
        bl.lowPassRampStartHz = -1.0f;  // the automatic ramp below the edge
        bl.lowPassBrickWall = rd(sc(f).brickWall) != 0;
        filterWith(f, fp, f.block, &f.channelOrderToggle);
        if (f.sideBuffer) {
            uint8_t toggle = 0;
            filterWith(f, fp, f.sideBuffer, &toggle);
        }
    },
    kBypassGate};

// Placement 1 in LP ETC; placement 0 (its late location) in LP2 ETC, only
// while the main stages run.
const StepRow kBassClipper = {
    M::BassClipper, -1, bassClipperHear,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runBassClipper) != 0; },
    [](const StageFrame& f, int32_t p) {
        return f.bassClipperMode == p && f.fftOrder > 7 && (p != 0 || mainStagesOn(f));
    },
    [](const StageFrame& f, int32_t) { return f.chain->bassClipper != nullptr; },
    [](const StageFrame& f, int32_t) { return cfg(f).bassClipper.difference != 0; },
    nullptr,
    [](StageFrame& f, int32_t p) { standIn(f, M::BassClipper, p, StageBuffer::Block, f.block); },
    kBypassGate};

const StepRow kWidebandLimiter = {
    M::WidebandLimiter, 62, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runWidebandCompressor) != 0; },
    [](const StageFrame& f, int32_t) { return f.interleaveBuffer != nullptr; },
    [](const StageFrame& f, int32_t) {
        return rd(ctl(f).widebandAgcStyle) ? f.chain->stftLimiterModule != nullptr
                                            : f.chain->widebandCompressor != nullptr;
    },
    [](const StageFrame& f, int32_t) { return cfg(f).widebandCompressor.difference != 0; },
    nullptr,
    [](StageFrame& f, int32_t p) {
        interleaveBlock(f, f.block, f.interleaveBuffer);
        standIn(f, M::WidebandLimiter, p, StageBuffer::Interleaved, f.interleaveBuffer);
        f.channelOrderToggle = 0;
        deinterleaveBlock(f, f.interleaveBuffer, f.block);
    },
    kBypassGate};

const StepRow kWidebandBandEngine = {
    M::WidebandBandEngine, 62, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runWidebandEngine1) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->widebandBandEngine != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) { standIn(f, M::WidebandBandEngine, p, StageBuffer::Block, f.block); },
    kBypassGate};

// The block's short-time spectrum limited against the bass side buffer.
const StepRow kCleanupClip = {
    M::CleanupClip, 64, nullptr, nullptr,
    [](const StageFrame& f, int32_t) { return f.sideBuffer != nullptr; },
    [](const StageFrame& f, int32_t) { return f.chain->laneClippers[2] != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) { standIn(f, M::CleanupClip, p, StageBuffer::Block, f.block, -1, f.sideBuffer); },
    kBypassGate | kClearToggle};

void releaseSide(StageFrame& f)
{
    releaseScratch(f, f.sideBuffer);
}

const StepRow kWidebandAgc = {
    M::WidebandAgc, 62, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runWidebandEngine2) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->widebandAgc != nullptr; },
    [](const StageFrame& f, int32_t) { return cfg(f).widebandAgcSub.difference != 0; },
    nullptr,
    [](StageFrame& f, int32_t p) { standIn(f, M::WidebandAgc, p, StageBuffer::Block, f.block); },
    kBypassGate};

// =====================================================================
// 412-1, ILDP, LP2 ETC, ES, FC, 412-1B, C/L
// =====================================================================

void levelHistoryCall(StageFrame& f, int32_t p)
{
    interleaveBlock(f, f.block, f.interleaveBuffer);
    standIn(f, M::LevelHistory, p, StageBuffer::Interleaved, f.interleaveBuffer);
    deinterleaveBlock(f, f.interleaveBuffer, f.block);
}

// Placement 0 before the final stages; any other value after them, with the
// block de-emphasised around it when the later stages work pre-emphasised.
const StepRow kLevelHistory = {
    M::LevelHistory, -1, nullptr,
    [](const StageFrame& f, int32_t) { return snap(f).bs412On != 0; },
    [](const StageFrame& f, int32_t p) {
        return f.interleaveBuffer && ((snap(f).bs412Placement == 0) == (p == 0));
    },
    [](const StageFrame& f, int32_t) { return f.chain->levelHistory != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) {
        if (p == 0) {
            levelHistoryCall(f, p);
            return;
        }
        f.levelHistoryLate = true;
        if (f.preemphasised)
            applyEmphasis(f, emphasisOf(f.chain->limiterDeemphasis), &f.emphasis[kLimiterDeemphasis], f.block,
                          f.channels);
        levelHistoryCall(f, p);
        if (f.preemphasised)
            applyEmphasis(f, emphasisOf(f.chain->limiterPreemphasis), &f.emphasis[kLimiterPreemphasis], f.block,
                          f.channels);
    },
    0};

const StepRow kBassExciter = {
    M::BassExciter, 66, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runBassExciter) != 0; },
    [](const StageFrame& f, int32_t) { return f.interleaveBuffer != nullptr; },
    [](const StageFrame& f, int32_t) { return f.chain->bassExciter != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) {
        float* out = claimScratch(f);
        if (!out)
            return;
        interleaveBlock(f, f.block, f.interleaveBuffer);
        std::memcpy(out, f.interleaveBuffer, sizeof(float) * 2 * static_cast<size_t>(f.length));
        standIn(f, M::BassExciter, p, StageBuffer::Interleaved, out);
        f.channelOrderToggle = 0;
        deinterleaveBlock(f, out, f.block);
        releaseScratch(f, f.interleaveBuffer);
        f.interleaveBuffer = out;
    },
    kBypassGate};

const StepRow kDeferredLowPass = {
    M::DeferredLowPass, 59, nullptr,
    [](const StageFrame& f, int32_t) { return !f.lowPassDifferenceAny && f.latePassPending; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->lowPassFftDeferred != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) {
        if (standIn(f, M::DeferredLowPass, p, StageBuffer::Block, f.block))
            return;
        FftProcessor* fp = f.chain->lowPassFftDeferred;
        configureFilter(f, fp);
        BandLimits& bl = *fp->bandLimits;
        bl.lowPassHz = f.lowpassHz + 500.0f;
        bl.highPassHz = bandpass(f).highPassHz;
        bl.highPassOn = rd(sc(f).lateLowPass) && rd(sc(f).lateHighPassEnable);
        bl.highPassExact = rd(sc(f).exactHighPass) != 0;
        bl.lowPassRampStartHz = -1.0f;  // the automatic ramp below the edge
        bl.lowPassBrickWall = rd(sc(f).brickWall) != 0;
        filterWith(f, fp, f.block, &f.channelOrderToggle);
    },
    kBypassGate};

bool earlyOutputTaps(const StageFrame& f)
{
    return snap(f).earlyOutputTaps != 0;
}

void taps22and23(StageFrame& f)
{
    writeDisplayTapPair(f, 22, f.block);
}

const StepRow kAmMonoStereo = {
    M::AmMonoStereo, -1, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).amMonoOutput) != 0; },
    [](const StageFrame& f, int32_t) { return f.channels == 2; },
    [](const StageFrame& f, int32_t) { return f.instance->laneStereoProcessor != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) { standIn(f, M::AmMonoStereo, p, StageBuffer::Block, f.block); },
    0};

bool outputRequested(const StageFrame& f)
{
    return rd(sc(f).outputRequests[0]) || rd(sc(f).outputRequests[1]) || rd(sc(f).outputRequests[2]);
}

void outputsWanted(StageFrame& f)
{
    f.outputsWanted = outputRequested(f);
}

// The per-block set-up of the final stages' emphasis filters.
void emphasisSetup(StageFrame& f)
{
    const ChainControl& c = ctl(f);
    const bool fm = snap(f).fmPreemphasisActive != 0;
    const bool am = snap(f).amPreemphasisActive != 0;
    EmphasisSetup* e = f.emphasis;
    if (!fm && !am) {
        const bool custom = rd(c.customEmphasisFlag) != 0;
        const float tau = rd(c.customEmphasisTau);
        for (int32_t slot : {kLimiterPreemphasis, kEndEmphasis1, kLhDeemphasis, kAuxDeemphasis, kEsDeemphasis}) {
            e[slot].flat = false;
            e[slot].useCustomTau = custom;
        }
        for (int32_t slot : {kLimiterPreemphasis, kEndEmphasis1, kAuxDeemphasis, kEsDeemphasis})
            e[slot].customTau = tau;
        e[kEndEmphasis1].nonLinearPhase = false;
        e[kEndEmphasis2].nonLinearPhase = false;
    } else {
        for (int32_t slot :
             {kLimiterPreemphasis, kLhPreemphasis, kEndEmphasis1, kLhDeemphasis, kAuxDeemphasis, kEsDeemphasis}) {
            e[slot].useCustomTau = false;
            e[slot].flat = am;
        }
        cfg(f).emphasisB.mode = cfg(f).outputEmphasis.mode;
        for (int32_t slot : {kAuxPreemphasis, kEndEmphasis2}) {
            e[slot].useCustomTau = rd(c.customEmphasisOn) != 0;
            e[slot].customTau = rd(c.customEmphasisTau);
        }
        const bool nonLinear = fm && rd(c.nonLinearDeemphasis);
        e[kEndEmphasis1].nonLinearPhase = nonLinear;
        e[kEndEmphasis2].nonLinearPhase = nonLinear;
    }
    e[kLimiterDeemphasis].flat = e[kLimiterPreemphasis].flat;
    e[kLimiterDeemphasis].useCustomTau = e[kLimiterPreemphasis].useCustomTau;
}

const StepRow kPreemphasis = {
    M::Preemphasis, -1, nullptr,
    [](const StageFrame& f, int32_t) { return f.preemphasised; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->limiterPreemphasis != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) {
        if (standIn(f, M::Preemphasis, p, StageBuffer::Block, f.block))
            return;
        applyEmphasis(f, emphasisOf(f.chain->limiterPreemphasis), &f.emphasis[kLimiterPreemphasis], f.block,
                      f.channels);
    },
    0};

bool fmPreemphasis(const StageFrame& f)
{
    return snap(f).fmPreemphasisActive != 0;
}

struct LimitContext {
    StageFrame* frame;
};

void limitHighs(float* highs, void* context)
{
    StageFrame& f = *static_cast<LimitContext*>(context)->frame;
    standIn(f, M::LimiterStage, -1, StageBuffer::Interleaved, highs);
}

// ES: the pre-emphasis limiter, or the limiter stage inline. No bypass gate.
const StepRow kPreemphasisLimiter = {
    M::PreemphasisLimiter, 66, nullptr,
    [](const StageFrame& f, int32_t) { return rd(ctl(f).runPreemphasisLimiting) != 0; },
    [](const StageFrame& f, int32_t) {
        return cfg(f).limiterStage.frequency < 199998.0f && f.interleaveBuffer != nullptr;
    },
    [](const StageFrame& f, int32_t) {
        return fmPreemphasis(f) ? f.chain->preemphasisLimiter != nullptr : f.chain->limiterStage != nullptr;
    },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) {
        interleaveBlock(f, f.block, f.interleaveBuffer);
        if (fmPreemphasis(f)) {
            standIn(f, M::PreemphasisLimiter, p, StageBuffer::Interleaved, f.interleaveBuffer);
        } else {
            float* lows = claimScratch(f);
            if (lows) {
                const int32_t count = 2 * f.length;
                standIn(f, M::LimiterStageSplit, p, StageBuffer::Output, lows, 2, f.interleaveBuffer);
                LimitContext context{&f};
                recombineLimitedHighs(f.interleaveBuffer, lows, count, limitHighs, &context);
                releaseScratch(f, f.interleaveBuffer);
                f.interleaveBuffer = lows;
            }
        }
        f.channelOrderToggle = 0;
        deinterleaveBlock(f, f.interleaveBuffer, f.block);
    },
    0};

const StepRow kFinalLimiter = {
    M::FinalLimiter, 66, nullptr,
    [](const StageFrame& f, int32_t) { return cfg(f).finalLimiter.enabled != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.chain->finalLimiter != nullptr; },
    [](const StageFrame& f, int32_t) { return cfg(f).finalLimiter.difference != 0; },
    nullptr,
    [](StageFrame& f, int32_t p) {
        standIn(f, M::FinalLimiter, p, StageBuffer::Block, f.block);
        if (!rd(ctl(f).runPreemphasisLimiting) && hasModule(f, f.instance->clipper40))
            standIn(f, M::LaneClipperFc, p, StageBuffer::Block, f.block);
    },
    kBypassGate};

bool outputMode2(const StageFrame& f)
{
    return f.laneOutputMode == 2;
}

void cleanCopy(StageFrame& f)
{
    if (f.auxBlockA)
        copyChannels(f, f.auxBlockA, f.block);
}

bool cleanCopyStage(const StageFrame& f)
{
    return f.levelHistoryLate || f.laneOutputMode == 2;
}

void cleanCopyStart(StageFrame& f)
{
    f.chain->auxCopyMarker = f.laneOutputMode == 2 ? 1 : 0;
    if (f.reportByte)
        *f.reportByte = f.chain->bypassMarker != 0;
    f.auxEndEmphasis = false;
}

bool cleanCopyEmphasis(const StageFrame& f)
{
    return f.preemphasised && f.modeSixOutput && f.auxBlockA;
}

void cleanCopyEmphasisStep(StageFrame& f)
{
    if (!standIn(f, M::AuxEmphasis, 0, StageBuffer::Aux, f.auxBlockA))
        applyEmphasis(f, emphasisOf(f.chain->auxDeemphasis), &f.emphasis[kAuxDeemphasis], f.auxBlockA, f.channels);
    f.auxEndEmphasis = f.emphasis[kAuxPreemphasis].useCustomTau;
    if (f.auxEndEmphasis && !standIn(f, M::AuxEmphasis, 1, StageBuffer::Aux, f.auxBlockA))
        applyEmphasis(f, emphasisOf(f.chain->auxPreemphasis), &f.emphasis[kAuxPreemphasis], f.auxBlockA,
                      f.channels);
}

// =====================================================================
// 412-2
// =====================================================================

const StepRow kLevelReadout = {
    M::LevelReadout, -1, nullptr,
    [](const StageFrame& f, int32_t) { return snap(f).bs412On != 0; },
    [](const StageFrame& f, int32_t) { return f.interleaveBuffer != nullptr; },
    [](const StageFrame& f, int32_t) { return f.chain->levelHistory != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) {
        interleaveBlock(f, f.block, f.interleaveBuffer);
        standIn(f, M::LevelReadout, p, StageBuffer::Interleaved, f.interleaveBuffer);
        f.channelOrderToggle = 0;
        deinterleaveBlock(f, f.interleaveBuffer, f.block);
    },
    0};

void laneOrder31(StageFrame& f)
{
    if (f.chain->progress31Wait)
        waitProgress(f, 31, 31);
    else
        postProgress(f, 31);
    f.clipGain = 1.0f;
    f.chain->progress31Wait = 0;
}

bool clippingHeard(const StageFrame& f)
{
    return hearOpen(f, 66);
}

void outputSetup(StageFrame& f)
{
    const ChainControl& c = ctl(f);
    const BandLimits& s = bandpass(f);
    f.bs412Clip = snap(f).bs412On != 0;
    f.amStereoOnBlock = rd(c.amStereoOn) && f.channels == 2;
    f.amStereoNotMonoBlock = rd(c.amStereoNotMono) && f.channels == 2;
    if (rd(sc(f).fmPath)) {
        f.outputLowPassLimit = secondLowPassOn(s) ? secondLowPassHz(s) : kNoLowPass;
        f.broadcastSelector = true;
    } else {
        f.outputLowPassLimit = rd(c.runBandpass) ? s.lowPassHz : kNoLowPass;
        f.broadcastSelector = rd(sc(f).amPath) != 0;
    }
}

// The FM path's delay line through the long sample ring.
void ringDelay(StageFrame& f, int32_t p)
{
    if (standIn(f, M::RingDelay, p, StageBuffer::Block, f.block))
        return;
    LongSampleRingModule* m = f.chain->longSampleRing;
    // The accumulation, block and display windows.
    const float* wa = analysisWindow(f, 5);
    const float* wb = analysisWindow(f, 4);
    const float* wc = analysisWindow(f, 6);
    if (!m || !m->settings || !wa || !wb || !wc)
        return;
    m->sampleRate = f.sampleRate;
    const int32_t l = f.length;
    const int32_t a = f.advance;
    const int32_t o = f.overlapOverHalf ? std::max(f.overlap, a) : f.overlap;
    if (a != m->lastAdvance || a != m->marker) {
        m->lastAdvance = m->marker = a;
        std::memset(m->block, 0, sizeof m->block);
    }
    // The module holds one ring for both channels: half of it each, so the
    // delay is kept below half the ring less a block.
    constexpr int32_t kRing = LongSampleRingModule::kRingFloats / 2;
    constexpr int32_t kMask = kRing - 1;
    const int32_t delay = std::min({1044480, kRing - 2 * kStride,
                                    static_cast<int32_t>(std::fabs(m->settings->delaySeconds) * f.sampleRate)});
    const int32_t start = m->writePosition;
    for (int32_t c = 0; c < std::min(f.channels, 2); ++c) {
        float* x = channel(f.block, c);
        float* ring = m->ring + c * kRing;
        float* tail = m->block + c * kStride;
        for (int32_t i = 0; i < l; ++i) {
            const int32_t at = (start + i) & kMask;
            if (i < o) {
                ring[at] = x[i] * wa[i] + tail[a + i];
            } else {
                tail[i] = x[i] * wa[i];
                ring[at] = x[i] * wc[i];
            }
            x[i] = ring[(start + i - delay) & kMask] * wb[i];
        }
    }
    m->writePosition = (start + a) & kMask;
}

const StepRow kRingDelay = {
    M::RingDelay, -1, nullptr, nullptr,
    [](const StageFrame& f, int32_t) { return rd(sc(f).fmPath) && cfg(f).longSampleRing.enabled; },
    [](const StageFrame& f, int32_t) { return f.chain->longSampleRing != nullptr; },
    nullptr, nullptr, ringDelay, 0};

// The lane's first FFT processor cuts what lies above the output limit L0.
const StepRow kOutputLowPassLimit = {
    M::OutputLowPassLimit, -1, nullptr, nullptr,
    [](const StageFrame& f, int32_t) { return f.lowpassHz > f.outputLowPassLimit; },
    [](const StageFrame& f, int32_t) { return f.instance->fftProcessors[0] != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) {
        if (standIn(f, M::OutputLowPassLimit, p, StageBuffer::Block, f.block))
            return;
        FftProcessor* fp = f.instance->fftProcessors[0];
        configureFilter(f, fp);
        fp->bandLimits->lowPassHz = f.outputLowPassLimit;
        fp->bandLimits->highPassHz = -1.0f;
        fp->bandLimits->highPassOn = false;
        filterWith(f, fp, f.block, &f.channelOrderToggle);
    },
    0};

bool amMonoBeforeClipping(const StageFrame& f)
{
    return !f.outputsWanted;
}

// The lane's two output de-emphasis filters, each with its custom time constant set.
void outputDeemphasis(StageFrame& f, float* samples, StageBuffer kind)
{
    for (int32_t k = 0; k < 2; ++k) {
        EmphasisSetup setup;
        setup.useCustomTau = rd(sc(f).outputDeemphasisCustom[k]) != 0;
        setup.customTau = rd(sc(f).outputDeemphasisTau[k]);
        if (!setup.useCustomTau)
            continue;
        if (!standIn(f, M::OutputDeemphasis, k, kind, samples))
            applyEmphasis(f, emphasisOf(f.instance->deemphasisFilters[k]), &setup, samples, f.channels);
    }
}

const StepRow kOutputDeemphasis = {
    M::OutputDeemphasis, -1, nullptr, nullptr,
    [](const StageFrame& f, int32_t) { return !rd(sc(f).fmPath) && !rd(sc(f).amPath); },
    [](const StageFrame& f, int32_t) { return f.instance->deemphasisFilters[0] != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t) { outputDeemphasis(f, f.block, StageBuffer::Block); },
    0};

// The clip emphasis pair around the clippers (pre-emphasis before, de-emphasis after).
template <StageModule Id, int32_t Filter>
void clipEmphasis(StageFrame& f, int32_t p)
{
    if (standIn(f, Id, p, StageBuffer::Block, f.block))
        return;
    EmphasisSetup setup;
    setup.useCustomTau = true;
    setup.customTau = rd(sc(f).clipEmphasisTau);
    applyEmphasis(f, emphasisOf(f.instance->sharedEmphasisFilters[Filter]), &setup, f.block, f.channels);
}

bool clipEmphasisOn(const StageFrame& f, int32_t)
{
    return f.broadcastSelector && rd(sc(f).clipEmphasisOn);
}

const StepRow kClipEmphasis = {
    M::ClipEmphasis, -1, nullptr, nullptr, clipEmphasisOn,
    [](const StageFrame& f, int32_t) { return f.instance->sharedEmphasisFilters[0] != nullptr; },
    nullptr, nullptr, clipEmphasis<M::ClipEmphasis, 0>, 0};

const StepRow kClipDeemphasis = {
    M::ClipDeemphasis, -1, nullptr, nullptr, clipEmphasisOn,
    [](const StageFrame& f, int32_t) { return f.instance->sharedEmphasisFilters[1] != nullptr; },
    nullptr, nullptr, clipEmphasis<M::ClipDeemphasis, 1>, 0};

bool clipperStage(const StageFrame& f)
{
    return rd(ctl(f).runPreemphasisLimiting) && !f.bypass;
}

bool multipathPath(const StageFrame& f)
{
    return clippingHeard(f) && clipperStage(f) && f.broadcastSelector;
}

bool streamingPath(const StageFrame& f)
{
    return clippingHeard(f) && clipperStage(f) && !f.broadcastSelector;
}

bool noClipperPath(const StageFrame& f)
{
    return clippingHeard(f) && !clipperStage(f);
}

// Multipath Stereo on the broadcast path, Streaming Stereo on the other: the
// lane's first and second stereo processors. A mono block passes through
// the difference tap only.
const StepRow kMultipathStereo = {
    M::MultipathStereo, -1, nullptr,
    [](const StageFrame& f, int32_t) { return rd(sc(f).runMultipathStereo) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.instance->stereoProcessors[0] != nullptr; },
    [](const StageFrame& f, int32_t) { return cfg(f).stereo[3].difference != 0; },
    nullptr,
    [](StageFrame& f, int32_t p) {
        if (f.channels > 1)
            standIn(f, M::MultipathStereo, p, StageBuffer::Block, f.block);
    },
    0};

const StepRow kStreamingStereo = {
    M::StreamingStereo, -1, nullptr,
    [](const StageFrame& f, int32_t) { return rd(sc(f).runStreamingStereo) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.instance->stereoProcessors[1] != nullptr; },
    [](const StageFrame& f, int32_t) { return cfg(f).stereo[2].difference != 0; },
    nullptr,
    [](StageFrame& f, int32_t p) {
        if (f.channels > 1)
            standIn(f, M::StreamingStereo, p, StageBuffer::Block, f.block);
    },
    0};

void sumAndDifference(StageFrame& f)
{
    float* l = f.block;
    float* r = channel(f.block, 1);
    for (int32_t i = 0; i < f.length; ++i) {
        const float a = l[i];
        const float b = r[i];
        l[i] = a + b;
        r[i] = a - b;
    }
}

bool useFinalClipper(const StageFrame& f)
{
    return !f.broadcastSelector && cfg(f).laneClipper.streamingUsesFinalClipper;
}

// The clipper lanes: entry scaling, the AM pass, the lane clipper or the
// final clipper (in block order across the lanes), and the scaling undone.
// Without the clipper the block passes unchanged.
void clipperLanes(StageFrame& f)
{
    const ChainControl& c = ctl(f);
    const bool final = useFinalClipper(f);
    if (!hasModule(f, final ? static_cast<const void*>(f.chain->finalClipper)
                            : static_cast<const void*>(f.instance->clipper40)))
        return;
    float* copy = claimScratch(f);
    if (!copy)
        return;

    // 1. Entry scaling.
    float r = 1.0f;
    if (f.bs412Clip) {
        const float d = (75.0f - cfg(f).levelHistory.maxDeviationKhz) * rd(sc(f).inverseOutputLevel);
        r = d <= 74.9999f ? 75.0f / (75.0f - d) : 750000.0f;
        if (r != 1.0f)
            scaleChannels(f, f.block, r);
        f.hpfDifferenceAtLowPass = false;
    } else {
        float g = snap(f).bs412On ? 1.0f : 1.0f + rd(c.finalLimitScale);
        if (f.amStereoNotMonoBlock)
            g *= 0.5f;
        scaleChannels(f, f.block, g);
        f.hpfDifferenceAtLowPass = true;
    }
    f.clipRatio = r;

    // 3. AM pass on a copy; the block leaves it as sum and difference.
    if (f.amStereoNotMonoBlock) {
        float* am = claimScratch(f);
        if (am) {
            copyChannels(f, am, f.block);
            standIn(f, M::AmClipper, 0, StageBuffer::Block, am);
            f.channelOrderToggle = 1;
            copyChannels(f, f.block, am);
            releaseScratch(f, am);
            sumAndDifference(f);
            f.amPassRan = true;
        }
    }

    // 4.-7. The clipper on the scratch copy.
    copyChannels(f, copy, f.block);
    const bool composite = rd(sc(f).keepLevel) && rd(sc(f).compositeGate) && rd(c.zezararozeOn)
                           && hasModule(f, f.chain->compositeClipper);
    if (!final) {
        standIn(f, M::LaneClipper, 0, StageBuffer::Block, copy);
        f.bs412Clip = false;
        f.outputsWanted = composite;
    } else {
        f.outputsWanted = composite;
        f.chain->progress31Wait = 1;
        waitProgress(f, 40, 37);
        standIn(f, M::FinalClipper, 0, StageBuffer::Block, copy);
        const float scale = cfg(f).laneClipper.outputFactor;
        if (scale < 1.0f)
            scaleChannels(f, copy, scale);
        postProgress(f, 41);
        f.bs412Clip = true;
        f.channelOrderToggle = 1;
    }
    f.compositeByte = f.outputsWanted;

    // 8., 9.
    copyChannels(f, f.block, copy);
    releaseScratch(f, copy);
    if (r != 1.0f)
        scaleChannels(f, f.block, std::min(1.0f, 1.0f / r));
}

void noClipper(StageFrame& f)
{
    f.outputsWanted = false;
    f.bs412Clip = false;
    f.hpfDifferenceAtLowPass = false;
}

bool amSumDifferenceNeeded(const StageFrame& f)
{
    return clippingHeard(f) && f.amStereoNotMonoBlock && !f.amPassRan;
}

// The output low-pass with the lane's second FFT processor; T is its lower
// transition frequency.
bool outputLowPassRuns(const StageFrame& f, float* t)
{
    const ChainControl& c = ctl(f);
    if (rd(c.bandpassSwitch) == 1 && !f.lowPassDifferenceAny) {
        if (f.bypass && !f.broadcastSelector)
            return false;
        const FftProcessor* fp = f.instance->fftProcessors[1];
        *t = f.broadcastSelector ? f.outputLowPassLimit : (fp ? fp->bandLimits->lowPassHz : f.lowpassHz);
        return true;
    }
    if (f.broadcastSelector && f.lowpassHz >= f.outputLowPassLimit) {
        *t = f.outputLowPassLimit;
        return true;
    }
    return false;
}

void outputLowPass(StageFrame& f, float* samples, StageBuffer kind)
{
    float t = 0.0f;
    if (!outputLowPassRuns(f, &t))
        return;
    if (standIn(f, M::OutputLowPass, kind == StageBuffer::Aux ? 1 : 0, kind, samples))
        return;
    FftProcessor* fp = f.instance->fftProcessors[1];
    if (!fp)
        return;
    configureFilter(f, fp);
    fp->bandLimits->lowPassRampStartHz = t;
    filterWith(f, fp, samples, &f.channelOrderToggle);
}

void outputLowPassBlock(StageFrame& f)
{
    outputLowPass(f, f.block, StageBuffer::Block);
}

// The hard limiter gain g and the return of the AM block to left and right.
void hardLimiterGain(StageFrame& f)
{
    const bool keep = rd(sc(f).keepLevel) != 0;
    const float g = keep ? 1.0f : 1.0f - rd(sc(f).hardLimiterLevel);
    bool backToStereo = false;
    if (!rd(sc(f).runHardLimit) || f.amStereoNotMonoBlock) {
        f.chain->stageControls.amStereoGain = g;
        backToStereo = f.amStereoNotMonoBlock;
    } else if (!keep && rd(sc(f).usePreGain) && rd(sc(f).drive) != 1.0f && g != 0.0f) {
        scaleChannels(f, f.block, rd(sc(f).drive) * g);
        f.clipGain = 1.0f / g;
    }
    if (backToStereo) {
        float* l = f.block;
        float* r = channel(f.block, 1);
        for (int32_t i = 0; i < f.length; ++i) {
            const float a = l[i];
            const float b = r[i];
            l[i] = (a + b) * 0.5f;
            r[i] = (a - b) * 0.5f;
        }
    }
}

const StepRow kHardLimiter = {
    M::HardLimiter, -1, nullptr,
    [](const StageFrame& f, int32_t) { return rd(sc(f).runHardLimit) != 0; },
    nullptr,
    [](const StageFrame& f, int32_t) { return f.instance->hardLimiters[2] != nullptr; },
    [](const StageFrame& f, int32_t) { return cfg(f).hardLimit.difference != 0; },
    nullptr,
    [](StageFrame& f, int32_t p) { standIn(f, M::HardLimiter, p, StageBuffer::Block, f.block); },
    0};

// Not-a-number and values at or beyond +-4e27 become 0; values just above
// -4e27 are held at -3.9e27.
void sampleGuard(StageFrame& f, float* samples)
{
    for (int32_t c = 0; c < f.channels; ++c) {
        float* x = channel(samples, c);
        for (int32_t i = 0; i < f.length; ++i) {
            const float v = x[i];
            if (std::isnan(v) || v <= -4e27f || v >= 4e27f)
                x[i] = 0.0f;
            else if (v < -3.9e27f)
                x[i] = -3.9e27f;
        }
    }
}

void sampleGuardBlock(StageFrame& f)
{
    sampleGuard(f, f.block);
}

const StepRow kCompositeFmPath = {
    M::CompositeFmPath, -1, nullptr, nullptr,
    [](const StageFrame& f, int32_t) { return f.outputsWanted && rd(ctl(f).heavyProcessingLimit) <= 3; },
    [](const StageFrame& f, int32_t) { return f.chain->compositeClipper != nullptr; },
    nullptr, nullptr,
    [](StageFrame& f, int32_t p) {
        waitProgress(f, 34, 34);
        standIn(f, M::CompositeFmPath, p, StageBuffer::Block, f.block);
    },
    0};

// Output mode 2: the clean copy through the same kinds of steps.
void cleanCopyOutput(StageFrame& f)
{
    float* aux = f.auxBlockA;
    if (!aux)
        return;
    if (!rd(sc(f).fmPath) && !rd(sc(f).amPath))
        outputDeemphasis(f, aux, StageBuffer::Aux);
    if (clipperStage(f) && hasModule(f, f.instance->clipper45))
        standIn(f, M::LaneClipper, 1, StageBuffer::Aux, aux);
    outputLowPass(f, aux, StageBuffer::Aux);
    if (rd(sc(f).runHardLimit) && hasModule(f, f.instance->hardLimiters[1])) {
        if (f.tap)
            f.tap->saveInput(aux, cfg(f).hardLimit.difference != 0);
        standIn(f, M::HardLimiter, 1, StageBuffer::Aux, aux);
        if (f.tap)
            f.tap->applyDifference(aux, f.tapGain);
    }
    sampleGuard(f, aux);
}

bool cleanCopyOutputs(const StageFrame& f)
{
    return clippingHeard(f) && f.laneOutputMode == 2;
}

void endOf412(StageFrame& f)
{
    ChainInstance& lane = *f.instance;
    f.chain->currentHardLimiter = lane.hardLimiters[0];
    if (!clippingHeard(f))
        f.chain->currentClipper = lane.clipper40;
    else
        f.chain->currentClipper = f.bs412Clip ? f.chain->finalClipper : lane.clipper40;
}

// =====================================================================
// END
// =====================================================================

void endGains(StageFrame& f)
{
    const float endGain = rd(sc(f).endGain);
    if (endGain != 1.0f)
        scaleChannels(f, f.block, endGain);
    if (f.clipGain != 1.0f)
        scaleChannels(f, f.block, f.clipGain);
}

void taps18and19(StageFrame& f)
{
    writeDisplayTapPair(f, 18, f.block);
}

void endEmphasis(StageFrame& f, int32_t which, float* samples, StageBuffer kind)
{
    if (!samples || standIn(f, M::EndEmphasis, which, kind, samples))
        return;
    applyEmphasis(f, emphasisOf(f.chain->endEmphasis[which]), &f.emphasis[kEndEmphasis1 + which], samples,
                  f.channels);
}

void copyInto(StageFrame& f, float* destination)
{
    if (destination)
        copyChannels(f, destination, f.block);
}

void setReport(StageFrame& f, bool value)
{
    if (f.reportByte)
        *f.reportByte = value;
}

void setAuxReady(StageFrame& f)
{
    if (f.auxReady)
        *f.auxReady = true;
}

void endPath(StageFrame& f)
{
    const bool select1 = rd(sc(f).endSelect1) != 0;
    const bool select2 = rd(sc(f).endSelect2) != 0;
    if (select1) {
        if (f.modeSixOutput) {
            setReport(f, true);
            if (select2) {
                setAuxReady(f);
                copyInto(f, f.auxBlockB);
            }
            endEmphasis(f, 0, f.block, StageBuffer::Block);
        } else if (f.processingMode == 4) {
            setAuxReady(f);
            copyInto(f, f.auxBlockA);
            copyInto(f, f.auxBlockB);
            setReport(f, true);
            endEmphasis(f, 0, f.block, StageBuffer::Block);
        } else {
            setReport(f, !select2);
            if (select2) {
                setAuxReady(f);
                copyInto(f, f.auxBlockB);
                endEmphasis(f, 0, f.block, StageBuffer::Block);
            } else {
                endEmphasis(f, 0, f.auxBlockA, StageBuffer::Aux);
            }
        }
    }
    if (f.auxEndEmphasis)
        endEmphasis(f, 1, f.auxBlockA, StageBuffer::Aux);
    if (f.modeThreeClean && !select1) {
        if (f.reportByte && !*f.reportByte) {
            copyInto(f, f.auxBlockA);
            *f.reportByte = true;
        }
        if (snap(f).fmPreemphasisActive || snap(f).amPreemphasisActive)
            endEmphasis(f, 0, f.auxBlockA, StageBuffer::Aux);
    }
}

void releaseInterleave(StageFrame& f)
{
    releaseScratch(f, f.interleaveBuffer);
    releaseScratch(f, f.agcOutput);
    releaseScratch(f, f.sideBuffer);
    releaseScratch(f, f.dryCopy);
}

// =====================================================================
// The stage table
// =====================================================================

#define STAGE(name) stageOp("Chain_HQ PC " name)

const StageOp kMainOps[] = {
    actionOp(entry),
    jumpOp("Chain_HQ PC 412-1", mainStagesOff),

    STAGE("II"),
    actionOp(iiStart),
    stepOp(kInputBandpass),
    actionOp(tap22Unbypassed, lowLatencyRotatorOn),
    stepOp(kLowLatencyRotator),
    actionOp(tap23, lowLatencyRotatorOn),
    actionOp(tap22Unbypassed, noRotatorTaps),
    actionOp(tap23, noRotatorTaps),
    actionOp(noiseFloor),
    waitOp(14),

    STAGE("PR ETC"),
    actionOp(tap22, phaseRotatorOn),
    stepOp(kPhaseRotator),
    actionOp(tap23, phaseRotatorOn),
    stepOp(kPreLowPass),
    actionOp(pair1),

    STAGE("ST"),
    stepOp(kPhaseRepair),
    actionOp(pair2),
    stepOp(kReverbProtection),
    stepOp(kStereoImage),
    stepOp(kLrEffects),

    STAGE("SD"),
    stepOp(kStereoDelay),
    stepOp(kStereoReverb),

    STAGE("DL"),
    stepOp(kFakeStereo),
    actionOp(pair3),
    waitOp(15),
    actionOp(moduleLowCut),

    STAGE("ND"),
    stepOp(kNaturalDynamics),
    actionOp(tap4),
    waitOp(16),
    actionOp(readImmersivePlacement),
    stepOp(kImmersiveBass, 0),

    STAGE("PE"),
    stepOp(kPhaseDelay),
    stepOp(kAutoEq),
    waitOp(17),
    stepOp(kImmersiveBass, 1),
    stepOp(kLowLevelBoost),
    stepOp(kPreAgc),
    actionOp(interleaveForAgc),

    STAGE("AG"),
    stepOp(kMainAgc),

    STAGE("ICN1"),
    actionOp(icn1),

    STAGE("AG2"),
    stepOp(kBassAgc),
    actionOp(writeBackInterleaved),

    STAGE("AG-C"),
    stepOp(kAgcBandEngine),

    STAGE("AG-C2"),
    stepOp(kPostAgcCompressor),
    waitOp(20),
    actionOp(tap0, eqAt<1>),
    stageOp("Chain_HQ PC EQ", eqAt<1>),
    stepOp(kMainEqualizer, 1),
    actionOp(tap2, eqAt<1>),
    actionOp(bassEqHearCheck),
    stepOp(kBassEq, 0),
    stepOp(kImmersiveBass, 2),

    STAGE("BIYF0"),
    stepOp(kTrueBass, 0),
    stepOp(kSubBassBoost, 0),
    actionOp(bassGroupEnd<0>),

    STAGE("HIYF0"),
    stepOp(kHighsGroup, 0),
    stepOp(kHighsCrossover, 0),
    stepOp(kStereoClip1),
    stepOp(kStereoClip2),
    stepOp(kImmersiveBass, 3),
    waitOp(21),

    STAGE("MB2"),
    stepOp(kOldMultiband),

    STAGE("MB3"),
    actionOp(mb3Start),
    actionOp(tap10),
    stepOp(kMultiband1),
    actionOp(tap12),
    waitOp(22),
    actionOp(mb3Swap, parallelWithCopy),
    actionOp(tap14, parallelWithCopy),
    stepOp(kMultiband2, 0, parallelWithCopy),
    actionOp(tap16, parallelWithCopy),
    actionOp(mb3Mix, parallelWithCopy),

    waitOp(23),
    STAGE("EQ 2"),
    actionOp(tap0, eqAt<2>),
    stepOp(kMainEqualizer, 2),
    actionOp(tap2, eqAt<2>),
    stepOp(kBassEq, 1),
    stepOp(kImmersiveBass, 4),

    waitOp(24),
    STAGE("BIYF1"),
    stepOp(kTrueBass, 1),
    stepOp(kSubBassBoost, 1),
    actionOp(bassGroupEnd<1>),

    STAGE("HIYF1"),
    stepOp(kHighsGroup, 1),
    stepOp(kHighsCrossover, 1),
    stepOp(kBassBoost, 1),
    stepOp(kLegacyBassBoost, 1),

    STAGE("EQ 3"),
    actionOp(tap0, eqAt<3>),
    stepOp(kMainEqualizer, 3),
    actionOp(tap2, eqAt<3>),
    waitOp(25),
    actionOp(tap14, serialMode),
    stepOp(kMultiband2, 1, serialMode),
    actionOp(tap16, serialMode),
    waitOp(26),
    stepOp(kImmersiveBass, 5),

    STAGE("BIYF2"),
    stepOp(kTrueBass, 2),
    stepOp(kSubBassBoost, 2),
    actionOp(bassGroupEnd<2>),

    STAGE("HIYF2"),
    stepOp(kHighsGroup, 2),
    stepOp(kHighsCrossover, 2),
    stepOp(kBassBoost, 2),
    stepOp(kLegacyBassBoost, 2),
    postOp(27),
    stepOp(kLaneSpectralWorker),

    waitOp(28),
    STAGE("LP ETC"),
    stepOp(kLowPassEarly),
    stepOp(kLowPassLate),
    waitOp(29),
    stepOp(kBassClipper, 1),

    STAGE("SB1"),
    stepOp(kWidebandLimiter),

    STAGE("SB2"),
    stepOp(kWidebandBandEngine),

    STAGE("ICN2"),
    stepOp(kCleanupClip),
    actionOp(releaseSide),
    stepOp(kWidebandAgc),

    STAGE("EQ 4"),
    actionOp(tap0, eqAt<4>),
    stepOp(kMainEqualizer, 4),
    actionOp(tap2, eqAt<4>),

    STAGE("412-1"),
    stepOp(kLevelHistory, 0),

    STAGE("ILDP"),
    stepOp(kBassExciter),

    STAGE("LP2 ETC"),
    stepOp(kDeferredLowPass),
    actionOp(taps22and23, earlyOutputTaps),
    stepOp(kBassClipper, 0),
    waitOp(30),
    stepOp(kAmMonoStereo, 0, outputRequested),
    actionOp(outputsWanted),
    actionOp(emphasisSetup),
    stepOp(kPreemphasis),

    STAGE("ES"),
    stepOp(kPreemphasisLimiter),

    STAGE("FC"),
    stepOp(kFinalLimiter),
    actionOp(cleanCopy, outputMode2),

    STAGE("412-1B"),
    stepOp(kLevelHistory, 1),
    stageOp("Chain_HQ PC C/L", cleanCopyStage),
    actionOp(cleanCopyStart),
    actionOp(cleanCopyEmphasisStep, cleanCopyEmphasis),

    STAGE("412-2"),
    stepOp(kLevelReadout),
    actionOp(laneOrder31),
    actionOp(outputSetup, clippingHeard),
    stepOp(kRingDelay, -1, clippingHeard),
    stepOp(kOutputLowPassLimit, -1, clippingHeard),
    stepOp(kAmMonoStereo, 1, [](const StageFrame& f) { return clippingHeard(f) && amMonoBeforeClipping(f); }),
    stepOp(kOutputDeemphasis, -1, clippingHeard),
    stepOp(kClipEmphasis, -1, clippingHeard),
    stageOp("Multipath Stereo", multipathPath),
    stepOp(kMultipathStereo, -1, multipathPath),
    stageOp("Streaming Stereo", streamingPath),
    stepOp(kStreamingStereo, -1, streamingPath),
    actionOp(clipperLanes, [](const StageFrame& f) { return clippingHeard(f) && clipperStage(f); }),
    actionOp(noClipper, noClipperPath),
    actionOp(sumAndDifference, amSumDifferenceNeeded),
    actionOp(outputLowPassBlock, clippingHeard),
    actionOp(hardLimiterGain, clippingHeard),
    stepOp(kHardLimiter, -1, clippingHeard),
    stepOp(kClipDeemphasis, -1, clippingHeard),
    actionOp(sampleGuardBlock, clippingHeard),
    stepOp(kCompositeFmPath, -1, clippingHeard),
    actionOp(cleanCopyOutput, cleanCopyOutputs),
    actionOp(endOf412),
    waitOp(42),

    STAGE("END"),
    actionOp(endGains),
    actionOp(taps18and19),
    actionOp(endPath),
    actionOp(releaseInterleave),
    waitOp(43),
    postOp(99, 1),
};

#undef STAGE

}  // namespace

int32_t immersiveBassHearIndex(int32_t position)
{
    return pick(position, {17, 21, 30, 40, 45, 53}, 16);
}

int32_t trueBassHearIndex(int32_t position)
{
    return pick(position, {32, 46, 54}, 31);
}

int32_t subBassBoostHearIndex(int32_t position)
{
    return pick(position, {34, 47, 55}, 33);
}

int32_t bassEqHearIndex(int32_t position)
{
    return pick(position, {29, 44}, 28);
}

int32_t bassBoostHearIndex(int32_t position)
{
    return pick(position, {49, 50, 57}, 49);
}

int32_t bassClipperHearIndex(int32_t position)
{
    return pick(position, {65, 61}, 60);
}

int32_t mainEqualizerHearIndex(int32_t placement)
{
    return pick(placement - 1, {27, 43, 51, 63}, 27);
}

int32_t highsCrossoverHearIndex(int32_t placement)
{
    return pick(placement, {37, 48, 56}, 37);
}

void recombineLimitedHighs(float* pairs, float* lows, int32_t count, void (*limit)(float* highs, void* context),
                           void* context)
{
    for (int32_t i = 0; i < count; ++i)
        pairs[i] -= lows[i];
    limit(pairs, context);
    for (int32_t i = 0; i < count; ++i)
        lows[i] += pairs[i];
}

void runMainChain(ProcessingChain* chain, int32_t lane, float* block, float* auxBlockA, bool* reportByte,
                  float* auxBlockB, bool* auxReady, const char** stageSlot)
{
    StageFrame f;
    if (!beginStageFrame(f, chain, lane, block, stageSlot))
        return;
    f.auxBlockA = auxBlockA;
    f.reportByte = reportByte;
    f.auxBlockB = auxBlockB;
    f.auxReady = auxReady;
    runStageOps(f, kMainOps, static_cast<int32_t>(sizeof kMainOps / sizeof kMainOps[0]));
}

}  // namespace velorin
